/*
 * Holds the request counters and latency histograms behind one mutex, while database failures use
 * a separate atomic that can be raised without the lock. Map entries are not removed, so each
 * distinct route adds lines to the output for the object's lifetime.
 */
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zorvi::server {

// Counters for the admin listener's /metrics, in Prometheus' text format.
class Metrics {
public:
    void recordRequest(const std::string& route, unsigned status, double seconds);
    void recordStoreError() { storeErrors_.fetch_add(1, std::memory_order_relaxed); }
    std::string render() const;

private:
    // Upper bounds in seconds, in rising order; the length also sizes Latency::buckets, whose
    // slots match by index.
    static constexpr std::array<double, 11> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, unsigned>, std::uint64_t> requests_;
    std::map<std::string, Latency> latency_;
    std::atomic<std::uint64_t> storeErrors_{0};
};

}  // namespace zorvi::server
