// Mail through a real SMTP server on loopback (aiosmtpd) with STARTTLS.
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorvi::server;
using namespace zorvi::server::test;
namespace fs = std::filesystem;

namespace {

unsigned short freePort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// aiosmtpd storing every message in a maildir; STARTTLS with the test certificate, required.
class SmtpSink {
public:
    SmtpSink() : port_(freePort())
    {
        char pattern[] = "/tmp/zorvi-smtp-XXXXXX";
        folder_ = mkdtemp(pattern);
        pid_ = fork();
        if (pid_ == 0) {
            const std::string listen = "127.0.0.1:" + std::to_string(port_);
            const std::string maildir = (folder_ / "mail").string();
            const std::string cert = testTlsFile("server.pem");
            const std::string key = testTlsFile("server.key");
            execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "--tlscert", cert.c_str(),
                "--tlskey", key.c_str(), "-c", "aiosmtpd.handlers.Mailbox", maildir.c_str(), nullptr);
            _exit(127);
        }
        // Ready when it accepts connections.
        for (int i = 0; i < 100; ++i) {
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
    ~SmtpSink()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        fs::remove_all(folder_);
    }
    unsigned short port() const { return port_; }

    // The messages received so far, waiting up to 10 s for at least `count`.
    std::vector<std::string> messages(std::size_t count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < 100; ++i) {
            out.clear();
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder_ / "mail" / "new", ec)) {
                std::ifstream in(entry.path());
                out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            if (out.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out;
    }

private:
    unsigned short port_;
    fs::path folder_;
    pid_t pid_ = -1;
};

std::vector<std::string> smtpArgs(unsigned short port)
{
    return {"--smtp", "smtp://127.0.0.1:" + std::to_string(port), "--smtp-ca-file", testTlsFile("ca.pem"), "--mail-from",
        "zorvi@localhost"};
}

TEST(Smtp, theCodeArrivesByMailAndVerifiesTheAccount)
{
    SmtpSink sink;
    TestServer server(smtpArgs(sink.port()));
    ASSERT_EQ(server.client().post("/api/auth/register", {{"name", "Eva"}, {"email", "eva@skola.cz"}, {"password", "heslo-na-zkousku"}}).status, 200u);
    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    EXPECT_NE(mail.find("To: eva@skola.cz"), std::string::npos);
    EXPECT_NE(mail.find("From: zorvi@localhost"), std::string::npos);
    EXPECT_NE(mail.find("Subject: =?UTF-8?B?"), std::string::npos);
    std::smatch code;
    ASSERT_TRUE(std::regex_search(mail, code, std::regex("kód je ([0-9]{6})")));
    const Reply verified = server.client().post("/api/auth/verify", {{"email", "eva@skola.cz"}, {"code", code[1].str()}});
    EXPECT_EQ(verified.status, 200u);
    // Nothing of the mail goes to the server's log.
    for (const std::string& line : server.process().lines())
        EXPECT_EQ(line.find(code[1].str()), std::string::npos) << line;
}

TEST(Smtp, aMailServerThatIsDownNeverFailsTheRequest)
{
    TestServer server(smtpArgs(freePort()));
    const Reply reply = server.client().post("/api/auth/register", {{"name", "Eva"}, {"email", "eva@skola.cz"}, {"password", "heslo-na-zkousku"}});
    EXPECT_EQ(reply.status, 200u);
    const std::string failure = server.process().waitForLine(std::regex("mail to eva@skola.cz failed \\(attempt 1\\), will retry: SMTP: "));
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(failure.find("kód"), std::string::npos);
}

}  // namespace
