/*
 * Starts the server binary as a child and watches it through one pipe that carries both its stdout
 * and its stderr. A reader thread splits the pipe into lines under mutex_, and waitForLine sleeps
 * on changed_ until a line fits or the pipe closes. The constructor learns the ports from those
 * lines, so it blocks until they are logged. reaped_ and status_ are not under the mutex, so kill,
 * wait and the destructor belong on one thread. runServerToEnd does without the class and reads
 * the pipe itself.
 */
#include "support/ServerProcess.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvi::server::test {
namespace {

int spawn(const std::vector<std::string>& args, int& readEnd)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        static std::string binary = ZORVI_SERVER_BINARY;
        argv.push_back(binary.data());
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the stdio buffers copied from the test program.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or read() would never report the end of the
    // pipe after the child is gone.
    close(fds[1]);
    readEnd = fds[0];
    return pid;
}

unsigned short portOf(const std::string& line)
{
    return static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args)
{
    // Without the option no admin line is awaited, and adminPort_ stays 0.
    bool admin = false;
    for (const auto& a : args)
        admin = admin || a == "--admin-listen";
    int fd = -1;
    pid_ = spawn(args, fd);
    reader_ = std::thread([this, fd] { readLog(fd); });
    try {
        const std::string api = waitForLine(std::regex(" listening on https?://"), std::chrono::seconds(30));
        if (api.empty()) {
            std::string all;
            for (const auto& l : lines())
                all += l + "\n";
            throw std::runtime_error("zorvi-server did not start:\n" + all);
        }
        port_ = portOf(api);
        if (admin)
            adminPort_ = portOf(waitForLine(std::regex("admin listening on http://")));
    } catch (...) {
        // The reader ends with the process; left running, its thread would
        // end the whole test program instead of this error reaching the test.
        kill();
        reader_.join();
        throw;
    }
}

ServerProcess::~ServerProcess()
{
    if (!reaped_) {
        ::kill(pid_, SIGTERM);
        // -1 also means that the process died from a signal. It is reaped by then, and kill()
        // returns at once.
        if (wait(std::chrono::seconds(10)) == -1)
            kill();
    }
    if (reader_.joinable())
        reader_.join();
}

void ServerProcess::readLog(int fd)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        // One read may end in the middle of a line: after "ab\ncd", "ab" is stored and "cd" waits
        // in pending for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    if (!pending.empty())
        lines_.push_back(pending);
    closed_ = true;
    changed_.notify_all();
}

std::string ServerProcess::waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Kept outside the predicate, so a wake-up looks only at lines added since the last one, while
    // a new call starts again from the first line.
    std::size_t checked = 0;
    std::string found;
    changed_.wait_for(lock, timeout, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (std::regex_search(lines_[checked], pattern)) {
                found = lines_[checked];
                return true;
            }
        }
        // Once the pipe is closed no further line can come, so the wait ends early with an empty
        // result.
        return closed_;
    });
    return found;
}

std::vector<std::string> ServerProcess::lines()
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void ServerProcess::kill()
{
    if (reaped_)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    status_ = -1;
}

int ServerProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // An end by signal has no exit status and is stored as -1, the same value a timeout
            // returns.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

Finished runServerToEnd(const std::vector<std::string>& args)
{
    int fd = -1;
    const int pid = spawn(args, fd);
    // A program that does start is stopped after a while, so this always returns.
    std::thread watchdog([pid] {
        // 150 rounds of 100 ms give the program about 15 s. Signal 0 only asks whether the pid
        // still exists, which holds until waitpid below has reaped it.
        for (int i = 0; i < 150; ++i) {
            if (::kill(pid, 0) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
    });
    std::string output;
    char buffer[4096];
    // Reads to the end before waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    watchdog.join();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace zorvi::server::test
