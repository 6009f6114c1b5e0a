/*
 * Runs aiosmtpd in a child process and reads the mail it stores from a temporary folder. The
 * constructor returns only once the port accepts a connection, so a server started afterwards can
 * deliver at once. messages() polls the maildir, codeFor() searches what it returns, and the
 * destructor stops the child before deleting the folder.
 */
#include "support/SmtpSink.h"

#include "Asio.h"
#include "support/TestClient.h"

#include <csignal>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zorvi::server::test {

// Binding to port 0 lets the system choose the port. The acceptor closes on return, which leaves
// the port for another process to bind.
unsigned short freePort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

SmtpSink::SmtpSink() : port_(freePort())
{
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char pattern[] = "/tmp/zorvi-smtp-XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string maildir = (folder_ / "mail").string();
    const std::string cert = testTlsFile("server.pem");
    const std::string key = testTlsFile("server.key");
    pid_ = fork();
    if (pid_ == 0) {
        execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "--tlscert", cert.c_str(),
            "--tlskey", key.c_str(), "-c", "aiosmtpd.handlers.Mailbox", maildir.c_str(), nullptr);
        _exit(127);
    }
    // Ready when it accepts connections.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 attempts 100 ms apart, about 10 s, each with a new socket.
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
        if (!ec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("aiosmtpd did not start");
}

SmtpSink::~SmtpSink()
{
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::vector<std::string> SmtpSink::serverArgs(unsigned short port)
{
    return {"--smtp", "smtp://127.0.0.1:" + std::to_string(port), "--smtp-ca-file", testTlsFile("ca.pem"), "--mail-from",
        "zorvi@localhost"};
}

std::vector<std::string> SmtpSink::messages(std::size_t count)
{
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    for (int i = 0; i < 100; ++i) {
        // Each round reads the folder anew, so mail seen in the round before is not counted twice.
        found.clear();
        // With an error code, a folder that does not exist yet counts as empty instead of
        // throwing.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_ / "mail" / "new", ec)) {
            std::ifstream in(entry.path());
            found.emplace_back(entry.last_write_time(), std::string(std::istreambuf_iterator<char>(in), {}));
        }
        if (found.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Oldest first by file time; equal times fall back to the order of the text.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [time, text] : found)
        out.push_back(std::move(text));
    return out;
}

std::string SmtpSink::codeFor(const std::string& recipient, std::size_t count)
{
    std::string code;
    for (const std::string& mail : messages(count)) {
        std::smatch m;
        // The line end after the address keeps a longer address with the same beginning from
        // matching.
        const bool toRecipient = mail.find("To: " + recipient + "\n") != std::string::npos
            || mail.find("To: " + recipient + "\r\n") != std::string::npos;
        // A later match overwrites an earlier one, so the newest code remains.
        if (toRecipient && std::regex_search(mail, m, std::regex("kód je ([0-9]{6})")))
            code = m[1];
    }
    return code;
}

}  // namespace zorvi::server::test
