#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace zorvi::server::test {

// A loopback port that was free a moment ago.
unsigned short freePort();

// A real SMTP server on loopback (aiosmtpd) that keeps every message in a
// maildir; STARTTLS with the test certificate, required.
class SmtpSink {
public:
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    unsigned short port() const { return port_; }
    // The zorvi-server options that send mail here (or to another port).
    std::vector<std::string> serverArgs() const { return serverArgs(port_); }
    static std::vector<std::string> serverArgs(unsigned short port);

    // The messages received so far, waiting up to 10 s for at least `count`.
    std::vector<std::string> messages(std::size_t count);
    // The verification code of the latest message to `recipient` among the
    // first `count` messages; "" when none arrived.
    std::string codeFor(const std::string& recipient, std::size_t count = 1);

private:
    unsigned short port_;
    std::filesystem::path folder_;
    int pid_ = -1;
};

}  // namespace zorvi::server::test
