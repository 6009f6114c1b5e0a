// zorvi-server: accounts and synchronisation for Zorvi!, over HTTPS.
#include "Accounts.h"
#include "ApiError.h"
#include "Assistant.h"
#include "Arena.h"
#include "Challenges.h"
#include "Crypto.h"
#include "Friends.h"
#include "HashPool.h"
#include "HttpServer.h"
#include "KnownItems.h"
#include "Log.h"
#include "Mail.h"
#include "Metrics.h"
#include "Options.h"
#include "Rewards.h"
#include "Store.h"
#include "Sync.h"

#include "Clock.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace zorvi::server;

namespace {

std::string readSecretFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("cannot read " + path);
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
        secret.pop_back();
    return secret;
}

std::unique_ptr<MailTransport> mailTransport(const Options& options)
{
    if (options.mailLog) {
        log::warning("--mail-log: mails, with their verification codes, go to this log and are NOT sent. "
                     "For trying the service out on this machine only.");
        return logMailTransport();
    }
    SmtpSettings smtp;
    smtp.url = options.smtpUrl;
    smtp.user = options.smtpUser;
    smtp.from = options.mailFrom;
    smtp.caFile = options.smtpCaFile;
    if (!options.smtpPasswordFile.empty())
        smtp.password = readSecretFile(options.smtpPasswordFile);
    else if (const char* env = std::getenv("ZORVI_SMTP_PASSWORD"))
        smtp.password = env;
    return smtpMailTransport(std::move(smtp));
}

AssistantSettings assistantSettings(const Options& options)
{
    AssistantSettings settings;
    if (options.assistantUrl.empty())
        return settings;
    std::string base = options.assistantUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    settings.url = parseOutgoingUrl(base + "/chat/completions");
    settings.model = options.assistantModel;
    if (!options.assistantKeyFile.empty())
        settings.key = readSecretFile(options.assistantKeyFile);
    else if (const char* env = std::getenv("ZORVI_ASSISTANT_KEY"))
        settings.key = env;
    settings.perHour = options.assistantPerHour;
    settings.timeout = options.assistantTimeout;
    return settings;
}

std::unique_ptr<asio::ssl::context> tlsContext(const Options& options)
{
    if (!options.tls())
        return nullptr;
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
        | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1
        | asio::ssl::context::single_dh_use);
    // An idle keep-alive connection then holds no read and write buffers.
    SSL_CTX_set_mode(context->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    context->use_certificate_chain_file(options.tlsCert);
    context->use_private_key_file(options.tlsKey, asio::ssl::context::pem);
    return context;
}

std::string url(const char* scheme, const asio::ip::tcp::endpoint& endpoint)
{
    const std::string host = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]" : endpoint.address().to_string();
    return std::string(scheme) + "://" + host + ":" + std::to_string(endpoint.port());
}

// The folder of known-items.txt and challenges.json: --data-dir, else the program's own.
std::filesystem::path dataDir(const Options& options)
{
    if (!options.dataDir.empty())
        return options.dataDir;
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw UsageError("cannot find the program's folder; give --data-dir");
    return program.parent_path();
}

int serve(const Options& options)
{
    if (const std::int64_t offset = testClockOffsetMs())
        log::warning("test clock: " + std::to_string(offset) + " ms from the real time");
    crypto::initialize();
    const std::filesystem::path data = dataDir(options);
    const KnownItems knownItems = KnownItems::load(data / KnownItems::kFileName);
    const ChallengeBank challengeBank = ChallengeBank::load(data / ChallengeBank::kFileName);
    auto tls = tlsContext(options);
    auto store = Store::open(options.database);
    Metrics metrics;
    HashPool hashes(options.hashWorkers, options.hashQueue);
    MailWorker mailWorker(*store, mailTransport(options));
    Accounts accounts(*store, hashes, [&] { mailWorker.wake(); });
    Sync sync(*store, accounts, knownItems);
    Arena arena(*store, accounts);
    Friends friends(arena);
    Challenges challenges(arena, challengeBank);
    Assistant assistant(*store, accounts, assistantSettings(options));
    Rewards rewards(*store, accounts, loadDailyQuestions(data / Rewards::kBankFileName), knownItems);
    if (options.assistantModel.empty())
        log::info("AI tutor off (no --assistant-model)");

    Router api(&metrics);
    using http::verb;
    api.add(verb::get, "/healthz", [&](const Request&) -> asio::awaitable<Response> {
        if (!store->healthy())
            co_return errorResponse(503, errors::kInternal);
        co_return jsonResponse(200, Json{{"ok", true}});
    });
    api.add(verb::post, "/api/auth/register", [&](const Request& r) { return accounts.registerAccount(r); });
    api.add(verb::post, "/api/auth/verify", [&](const Request& r) { return accounts.verify(r); });
    api.add(verb::post, "/api/auth/resend", [&](const Request& r) { return accounts.resend(r); });
    api.add(verb::post, "/api/auth/login", [&](const Request& r) { return accounts.login(r); });
    api.add(verb::post, "/api/auth/logout", [&](const Request& r) { return accounts.logout(r); });
    api.add(verb::put, "/api/sync", [&](const Request& r) { return sync.put(r); });
    api.add(verb::post, "/api/assistant/chat", [&](const Request& r) { return assistant.chat(r); });
    api.add(verb::get, "/api/arena/rewards/me", [&](const Request& r) { return rewards.me(r); });
    api.add(verb::post, "/api/arena/rewards/daily/submit", [&](const Request& r) { return rewards.submitDaily(r); });
    api.add(verb::post, "/api/arena/rewards/freeze/buy", [&](const Request& r) { return rewards.buyFreeze(r); });
    api.add(verb::post, "/api/arena/rewards/streak/recover", [&](const Request& r) { return rewards.recover(r); });
    api.add(verb::get, "/api/arena/me", [&](const Request& r) { return arena.me(r); });
    api.add(verb::get, "/api/arena/leaderboard", [&](const Request& r) { return arena.leaderboard(r); });
    api.add(verb::post, "/api/arena/join", [&](const Request& r) { return arena.join(r); });
    api.add(verb::post, "/api/arena/leave", [&](const Request& r) { return arena.leave(r); });
    api.add(verb::get, "/api/arena/friends", [&](const Request& r) { return friends.list(r); });
    api.add(verb::post, "/api/arena/friends/request", [&](const Request& r) { return friends.request(r); });
    api.add(verb::post, "/api/arena/friends/respond", [&](const Request& r) { return friends.respond(r); });
    api.add(verb::post, "/api/arena/friends/remove", [&](const Request& r) { return friends.remove(r); });
    api.add(verb::get, "/api/arena/challenges", [&](const Request& r) { return challenges.list(r); });
    api.add(verb::post, "/api/arena/challenges/submit", [&](const Request& r) { return challenges.submit(r); });

    Router admin;
    admin.add(verb::get, "/healthz", [&](const Request&) -> asio::awaitable<Response> {
        co_return jsonResponse(store->healthy() ? 200 : 503, Json{{"ok", store->healthy()}});
    });
    admin.add(verb::get, "/metrics", [&](const Request&) -> asio::awaitable<Response> {
        Response response;
        response.body = metrics.render();
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        co_return response;
    });

    asio::io_context io(static_cast<int>(options.ioThreads));
    asio::thread_pool work(options.workThreads);
    HttpServer server(io, work.get_executor(), options.limits, options.trustedProxies, &metrics);
    for (const auto& endpoint : options.listen) {
        const auto bound = server.listen(endpoint, api, tls.get());
        log::info("listening on " + url(tls ? "https" : "http", bound));
    }
    if (options.adminListen) {
        const auto bound = server.listen(*options.adminListen, admin, nullptr);
        log::info("admin listening on " + url("http", bound));
    }

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int signal) {
        log::info("signal " + std::to_string(signal) + ": stopping");
        io.stop();
    });
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < options.ioThreads; ++i)
        threads.emplace_back([&] { io.run(); });
    io.run();
    for (auto& thread : threads)
        thread.join();
    work.stop();
    work.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A password hash worker started by HashPool: nothing of the server in it.
    if (argc == 2 && std::string_view(argv[1]) == HashPool::kWorkerFlag)
        return HashPool::workerMain();
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // Large blocks (request bodies, stored states, answers) straight from and
    // back to the system. Left to itself the allocator raises this threshold
    // after the first large block is freed and then keeps every later one in
    // its heaps: a few 4 MB syncs would hold tens of megabytes for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::cout << usage();
            return 0;
        }
    }
    try {
        return serve(parseOptions(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "zorvi-server: " << e.what() << "\n\n" << usage();
        return 2;
    } catch (const std::exception& e) {
        log::error(std::string("cannot start: ") + e.what());
        return 1;
    }
}
