#pragma once
// What the service benchmarks share: timing, and wrk against the server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestClient.h"

namespace zorvi::server::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The --seconds N option of a benchmark's command line (10 when not given).
inline int durationOption(int argc, char** argv)
{
    int duration = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            duration = std::stoi(argv[++i]);
    }
    return duration;
}

struct WrkResult {
    double requestsPerSecond = 0;
    std::string p99;
    long non2xx = 0;
};

// wrk with 4 threads and 64 connections over TLS on loopback, with an optional Lua script.
inline WrkResult wrk(unsigned short port, const std::string& path, const std::string& script, int duration)
{
    std::string command = "wrk -t4 -c64 -d" + std::to_string(duration) + "s --latency";
    if (!script.empty())
        command += " -s " + script;
    command += " https://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
    const std::string out = run(command);
    WrkResult result;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        result.requestsPerSecond = std::stod(m[1]);
    if (std::regex_search(out, m, std::regex("99%\\s+(\\S+)")))
        result.p99 = m[1];
    if (std::regex_search(out, m, std::regex("Non-2xx or 3xx responses: ([0-9]+)")))
        result.non2xx = std::stol(m[1]);
    if (result.requestsPerSecond == 0)
        std::cerr << out;
    return result;
}

// A wrk script sending GET `path`, each request with the next player's token.
inline std::string tokenScript(const std::filesystem::path& file, const std::vector<test::TestAccount>& players, const std::string& path)
{
    std::ofstream lua(file);
    lua << "local tokens = {";
    for (const auto& p : players)
        lua << "\"" << p.token << "\",";
    lua << "}\nlocal n = 0\nrequest = function()\n  n = n + 1\n"
        << "  return wrk.format(\"GET\", \"" << path << "\", {[\"Authorization\"] = \"Bearer \" .. tokens[n % #tokens + 1]})\nend\n";
    return file.string();
}

}  // namespace zorvi::server::bench
