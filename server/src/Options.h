#pragma once
#include "Asio.h"
#include "HttpServer.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvi::server {

struct Options {
    std::vector<asio::ip::tcp::endpoint> listen;
    std::optional<asio::ip::tcp::endpoint> adminListen;
    std::string tlsCert;
    std::string tlsKey;
    std::string database = "sqlite:zorvi-server.db";
    std::vector<asio::ip::address> trustedProxies;
    std::string smtpUrl;  // without the user part, which goes to smtpUser
    std::string smtpUser;
    std::string smtpPasswordFile;
    std::string smtpCaFile;
    std::string mailFrom;
    bool mailLog = false;
    std::string assistantUrl;  // the base; "/chat/completions" is appended
    std::string assistantModel;
    std::string assistantKeyFile;
    unsigned assistantPerHour = 600;
    std::chrono::milliseconds assistantTimeout{80'000};
    // known-items.txt and challenges.json; empty: the folder of the program.
    std::string dataDir;
    unsigned ioThreads = 0;    // 0: min(4, cores)
    unsigned hashWorkers = 0;  // 0: min(4, cores)
    unsigned hashQueue = 64;
    unsigned workThreads = 16;
    HttpLimits limits;

    bool tls() const { return !tlsCert.empty(); }
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks the command line; a UsageError says what is wrong.
Options parseOptions(int argc, const char* const* argv);
std::string usage();

}  // namespace zorvi::server
