/*
 * Chooses a handler by exact path and method and turns its result or exception into a Response.
 * Routes are added first and scanned for each request by dispatch; no lock guards the list, so add
 * must not run alongside dispatch or routeName.
 */
#include "Http.h"

#include "ApiError.h"
#include "Log.h"
#include "Metrics.h"
#include "Store.h"

namespace zorvi::server {

Response jsonResponse(unsigned status, const Json& body)
{
    Response response;
    response.status = status;
    response.body = dumpJson(body);
    return response;
}

Response errorResponse(unsigned status, const char* message)
{
    Json body = Json::object();
    body["error"] = message;
    return jsonResponse(status, body);
}

void Router::add(http::verb method, std::string path, Handler handler)
{
    routes_.push_back({method, std::move(path), std::move(handler)});
}

// The reference points into the route list or at a static string, so it stays valid until the next
// add or the router's end.
const std::string& Router::routeName(const std::string& path) const
{
    static const std::string other = "other";
    for (const Route& route : routes_) {
        if (route.path == path)
            return route.path;
    }
    return other;
}

asio::awaitable<Response> Router::dispatch(const Request& request) const
{
    const Route* match = nullptr;
    std::string allow;
    // The loop does not stop at a match, because allow gathers the methods of the path: with GET
    // and POST registered, a PUT gets 405 and "GET, POST". An empty allow means that no route has
    // the path.
    for (const Route& route : routes_) {
        if (route.path != request.path)
            continue;
        if (route.method == request.method)
            match = &route;
        allow += (allow.empty() ? "" : ", ") + std::string(http::to_string(route.method));
    }
    if (!match) {
        Response response = allow.empty() ? errorResponse(404, errors::kNotFound) : errorResponse(405, errors::kMethodNotAllowed);
        response.allow = allow;
        co_return response;
    }
    try {
        auto handling = match->handler(request);
        Response response = co_await std::move(handling);
        co_return response;
    } catch (const ApiError& e) {
        co_return errorResponse(e.status(), e.what());
    } catch (const StoreError& e) {
        log::error("store error on " + request.path + ": " + e.what());
        if (metrics_)
            metrics_->recordStoreError();
        co_return errorResponse(500, errors::kInternal);
    } catch (const std::exception& e) {
        log::error("unexpected error on " + request.path + ": " + e.what());
        co_return errorResponse(500, errors::kInternal);
    }
}

}  // namespace zorvi::server
