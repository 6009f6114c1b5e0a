#include "HashPool.h"

#include "ApiError.h"
#include "Crypto.h"
#include "Log.h"

#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace zorvi::server {

namespace {

// A request: kind, the lengths of two fields, the fields. An answer: a length
// and that many bytes, the hash or "1"/"0" for a verify; an empty hash means
// the worker could not hash.
constexpr char kHash = 'h';
constexpr char kVerify = 'v';
// Far above any password or hash the service takes; a longer field means the
// stream is broken.
constexpr std::uint32_t kMaxField = 1 << 20;

std::string frame(char kind, std::string_view first, std::string_view second)
{
    const std::uint32_t lengths[2] = {static_cast<std::uint32_t>(first.size()), static_cast<std::uint32_t>(second.size())};
    std::string out(1 + sizeof lengths, kind);
    std::memcpy(out.data() + 1, lengths, sizeof lengths);
    out.append(first);
    out.append(second);
    return out;
}

void wipe(std::string& secret)
{
    sodium_memzero(secret.data(), secret.size());
}

// Moves all `size` bytes with `step` (read or write), through interrupted calls;
// false when the other end has gone or the call fails.
template <class Byte, class Step>
bool transferAll(int fd, Byte* at, std::size_t size, Step step)
{
    while (size > 0) {
        const ssize_t n = step(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size)
{
    return transferAll(fd, static_cast<char*>(data), size, ::read);
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    return transferAll(fd, static_cast<const char*>(data), size, ::write);
}

}  // namespace

struct HashPool::Waiter {
    asio::steady_timer wake;
    Worker* worker = nullptr;
};

HashPool::HashPool(unsigned workers, unsigned queueLimit)
    : capacity_(workers + queueLimit), dummyHash_(hashNow(crypto::newToken()))
{
    for (unsigned i = 0; i < workers; ++i) {
        workers_.push_back(std::make_unique<Worker>(io_));
        start(*workers_.back());
        idle_.push_back(workers_.back().get());
    }
    thread_ = std::thread([this] { io_.run(); });
}

HashPool::~HashPool()
{
    io_.stop();
    thread_.join();
    // A closed socket is the workers' sign to exit.
    for (auto& worker : workers_) {
        boost::system::error_code ignored;
        worker->socket.close(ignored);
    }
    for (auto& worker : workers_)
        if (worker->pid > 0)
            ::waitpid(worker->pid, nullptr, 0);
}

void HashPool::start(Worker& worker)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::system_error(errno, std::generic_category(), "hash worker socket pair");
    // The child gets its end as stdin and stdout, keeps stderr for the log and
    // nothing else: no listening socket, no database connection.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char name[] = "zorvi-server";
    char flag[sizeof "--hash-worker"];
    std::strcpy(flag, kWorkerFlag);
    char* argv[] = {name, flag, nullptr};
    // No environment either: it may hold the SMTP or database password.
    char* environment[] = {nullptr};
    pid_t pid = -1;
    // The program's own file even if it has been replaced on disk since.
    const int failed = ::posix_spawn(&pid, "/proc/self/exe", &files, &attributes, argv, environment);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        throw std::system_error(failed, std::generic_category(), "cannot start a hash worker");
    }
    worker.socket.assign(asio::local::stream_protocol(), ends[0]);
    worker.pid = pid;
}

void HashPool::stop(Worker& worker)
{
    boost::system::error_code ignored;
    worker.socket.close(ignored);
    if (worker.pid > 0) {
        ::kill(worker.pid, SIGKILL);
        ::waitpid(worker.pid, nullptr, 0);
        worker.pid = -1;
    }
}

asio::awaitable<HashPool::Worker*> HashPool::acquire()
{
    if (!idle_.empty()) {
        Worker* worker = idle_.front();
        idle_.pop_front();
        co_return worker;
    }
    Waiter waiter{asio::steady_timer(io_, asio::steady_timer::time_point::max())};
    waiters_.push_back(&waiter);
    boost::system::error_code woken;
    co_await waiter.wake.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    co_return waiter.worker;
}

void HashPool::release(Worker* worker)
{
    if (waiters_.empty()) {
        idle_.push_back(worker);
        return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->worker = worker;
    next->wake.cancel();
}

asio::awaitable<bool> HashPool::talk(Worker& worker, const std::string& request, std::string& answer)
{
    boost::system::error_code error;
    auto onError = asio::redirect_error(asio::use_awaitable, error);
    co_await asio::async_write(worker.socket, asio::buffer(request), onError);
    std::uint32_t length = 0;
    if (!error)
        co_await asio::async_read(worker.socket, asio::buffer(&length, sizeof length), onError);
    if (!error && length <= kMaxField) {
        answer.resize(length);
        co_await asio::async_read(worker.socket, asio::buffer(answer), onError);
    }
    if (!error && length <= kMaxField)
        co_return true;
    log::warning("hash worker " + std::to_string(worker.pid) + " lost (" + (error ? error.message() : "bad answer")
        + "); starting another");
    stop(worker);
    try {
        start(worker);
    } catch (const std::exception& e) {
        // Tried again by the next request that gets this worker.
        log::error(e.what());
    }
    co_return false;
}

asio::awaitable<std::string> HashPool::exchange(std::string request)
{
    auto acquiring = acquire();
    Worker* worker = co_await std::move(acquiring);
    // Hashing can be repeated: a worker that died while idle costs the request
    // nothing, one that dies on it twice fails it.
    std::string answer;
    bool answered = false;
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        auto talking = talk(*worker, request, answer);
        answered = co_await std::move(talking);
    }
    wipe(request);
    release(worker);
    if (!answered)
        throw std::runtime_error("hash worker lost");
    co_return answer;
}

asio::awaitable<std::string> HashPool::run(std::string request)
{
    if (pending_.fetch_add(1) >= capacity_) {
        pending_.fetch_sub(1);
        wipe(request);
        throw ApiError(503, errors::kOverloaded);
    }
    struct Done {
        std::atomic<unsigned>& pending;
        ~Done() { pending.fetch_sub(1); }
    } done{pending_};
    // Named, not a temporary inside the co_await: GCC 12 mishandles the
    // lifetime of temporaries in co_await expressions.
    auto task = exchange(std::move(request));
    auto answer = co_await asio::co_spawn(io_, std::move(task), asio::use_awaitable);
    co_return answer;
}

asio::awaitable<std::string> HashPool::hash(std::string password)
{
    auto task = run(frame(kHash, password, {}));
    wipe(password);
    std::string hash = co_await std::move(task);
    if (hash.empty())
        throw std::runtime_error("password hash: out of memory");
    co_return hash;
}

asio::awaitable<bool> HashPool::verify(std::string hash, std::string password)
{
    auto task = run(frame(kVerify, hash, password));
    wipe(password);
    const std::string answer = co_await std::move(task);
    co_return answer == "1";
}

std::string HashPool::hashNow(const std::string& password)
{
    std::string out(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hash: out of memory");
    out.resize(out.find('\0'));
    return out;
}

bool HashPool::verifyNow(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

int HashPool::workerMain()
{
    if (sodium_init() < 0)
        return 1;
    for (;;) {
        char kind = 0;
        std::uint32_t lengths[2];
        if (!readAll(STDIN_FILENO, &kind, 1) || !readAll(STDIN_FILENO, lengths, sizeof lengths))
            return 0;
        if (lengths[0] > kMaxField || lengths[1] > kMaxField)
            return 1;
        std::string first(lengths[0], '\0');
        std::string second(lengths[1], '\0');
        if (!readAll(STDIN_FILENO, first.data(), first.size()) || !readAll(STDIN_FILENO, second.data(), second.size()))
            return 0;
        std::string answer;
        if (kind == kHash) {
            try {
                answer = hashNow(first);
            } catch (const std::runtime_error&) {
                // An empty answer: the server reports the failure.
            }
        } else if (kind == kVerify) {
            answer = verifyNow(first, second) ? "1" : "0";
        } else {
            return 1;
        }
        wipe(first);
        wipe(second);
        const std::uint32_t length = static_cast<std::uint32_t>(answer.size());
        if (!writeAll(STDOUT_FILENO, &length, sizeof length) || !writeAll(STDOUT_FILENO, answer.data(), answer.size()))
            return 0;
    }
}

}  // namespace zorvi::server
