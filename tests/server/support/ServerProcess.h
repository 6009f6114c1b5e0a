#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace zorvi::server::test {

// The real zorvi-server as a child process, with its log read line by line.
// The constructor returns once every listener has reported its port.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return port_; }
    unsigned short adminPort() const { return adminPort_; }
    int pid() const { return pid_; }

    // The first log line (from the start) that matches, waiting up to `timeout`;
    // empty when none came.
    std::string waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> lines();
    // SIGKILL, then reaps the process.
    void kill();
    // Waits for the process to end by itself; its exit status or -1.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void readLog(int fd);

    int pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
    bool reaped_ = false;
    int status_ = -1;
    unsigned short port_ = 0;
    unsigned short adminPort_ = 0;
};

// Runs the program with these arguments to its end (for refused start-ups):
// the exit status and everything it wrote.
struct Finished {
    int status;
    std::string output;
};
Finished runServerToEnd(const std::vector<std::string>& args);

}  // namespace zorvi::server::test
