#pragma once
#include "Asio.h"
#include "Json.h"

#include <functional>
#include <string>
#include <vector>

namespace zorvi::server {

// What a handler sees of a request: never the headers a handler does not need.
struct Request {
    http::verb method = http::verb::get;
    std::string path;
    std::string body;
    std::string bearerToken;
    std::string clientAddress;
};

struct Response {
    unsigned status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::string allow;
};

Response jsonResponse(unsigned status, const Json& body);
Response errorResponse(unsigned status, const char* message);

using Handler = std::function<asio::awaitable<Response>(const Request&)>;

// Paths to handlers. An unknown path answers 404, a known path with another
// method 405; an ApiError becomes its status and text, anything else a 500
// whose detail goes only to the log.
class Metrics;

class Router {
public:
    explicit Router(Metrics* metrics = nullptr) : metrics_(metrics) {}
    void add(http::verb method, std::string path, Handler handler);
    asio::awaitable<Response> dispatch(const Request& request) const;
    // The route's path for metrics, or "other" for unknown paths (which must not
    // grow the number of series).
    const std::string& routeName(const std::string& path) const;

private:
    struct Route {
        http::verb method;
        std::string path;
        Handler handler;
    };
    Metrics* metrics_;
    std::vector<Route> routes_;
};

}  // namespace zorvi::server
