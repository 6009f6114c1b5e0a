/*
 * Counts answered requests by route and status, sums their durations by route, and prints it all
 * as Prometheus text. Recording and rendering take the same lock, so the request totals and the
 * histograms in one output agree.
 */
#include "Metrics.h"

#include <sstream>

namespace zorvi::server {

void Metrics::recordRequest(const std::string& route, unsigned status, double seconds)
{
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    Latency& latency = latency_[route];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        // Buckets are cumulative, as the format requires: 0.03 s raises the bucket for 0.05 and
        // the seven above it. A request of 12 s raises none and shows only in count and sum.
        if (seconds <= kBuckets[i])
            ++latency.buckets[i];
    }
    ++latency.count;
    latency.sum += seconds;
}

std::string Metrics::render() const
{
    std::ostringstream out;
    std::lock_guard lock(mutex_);
    out << "# HELP zorvi_http_requests_total Requests answered, by route and status.\n"
        << "# TYPE zorvi_http_requests_total counter\n";
    for (const auto& [key, count] : requests_)
        out << "zorvi_http_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << count << "\n";
    out << "# HELP zorvi_http_request_duration_seconds Time from a complete request to its answer.\n"
        << "# TYPE zorvi_http_request_duration_seconds histogram\n";
    for (const auto& [route, latency] : latency_) {
        for (std::size_t i = 0; i < kBuckets.size(); ++i)
            out << "zorvi_http_request_duration_seconds_bucket{route=\"" << route << "\",le=\"" << kBuckets[i] << "\"} "
                << latency.buckets[i] << "\n";
        // The +Inf bucket covers every request, so it is printed from count and needs no slot in
        // the array.
        out << "zorvi_http_request_duration_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << latency.count << "\n"
            << "zorvi_http_request_duration_seconds_sum{route=\"" << route << "\"} " << latency.sum << "\n"
            << "zorvi_http_request_duration_seconds_count{route=\"" << route << "\"} " << latency.count << "\n";
    }
    out << "# HELP zorvi_store_errors_total Database failures.\n"
        << "# TYPE zorvi_store_errors_total counter\n"
        << "zorvi_store_errors_total " << storeErrors_.load() << "\n";
    return out.str();
}

}  // namespace zorvi::server
