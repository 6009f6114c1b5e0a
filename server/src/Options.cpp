/*
 * Turns the command line into an Options value or throws UsageError with a message for the user.
 * parseOptions first reads the flags in order, then fills in defaults, and only then checks rules
 * that span several flags, so the order of flags does not matter to those checks. The helpers
 * parse endpoints and numbers strictly and decide what counts as a loopback address, on which the
 * rules for TLS, the admin listener and the mail log depend.
 */
#include "Options.h"

#include "HttpClient.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace zorvi::server {
namespace {

asio::ip::tcp::endpoint endpointOf(const std::string& text, const std::string& flag)
{
    // The last colon separates the port, so an IPv6 host keeps its own colons: "[::1]:8443" splits
    // into "[::1]" and "8443", and the brackets are then removed.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw UsageError(flag + " needs ADDRESS:PORT, got " + text);
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // make_address below accepts only numeric addresses and does no name lookup, so this one name
    // is mapped by hand, to IPv4 only.
    if (host == "localhost")
        host = "127.0.0.1";
    unsigned port = 0;
    const std::string portText = text.substr(colon + 1);
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is not a digit, so the end must be checked too:
    // "80x" parses as 80 but leaves the x. An empty port fails through ec, and 65536 fails the
    // range test; without that test the cast below would turn it into 0.
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
        throw UsageError(flag + ": bad port in " + text);
    boost::system::error_code bad;
    const auto address = asio::ip::make_address(host, bad);
    if (bad)
        throw UsageError(flag + ": bad address in " + text);
    return {address, static_cast<unsigned short>(port)};
}

// Accepts plain decimal digits that fill the whole text. An empty value, a sign, a space or a
// number too large for unsigned throws; 0 is allowed, and callers that need more raise it
// themselves.
unsigned number(const std::string& text, const std::string& flag)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError(flag + " needs a number, got " + text);
    return value;
}

bool loopback(const asio::ip::tcp::endpoint& endpoint)
{
    const auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

// smtp://user@host:587 -> smtp://host:587 and "user"; a password there is refused.
void splitSmtpUser(Options& options)
{
    const auto scheme = options.smtpUrl.find("://");
    if (scheme == std::string::npos || !(options.smtpUrl.starts_with("smtp://") || options.smtpUrl.starts_with("smtps://")))
        throw UsageError("--smtp needs smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT");
    const auto start = scheme + 3;
    const auto end = options.smtpUrl.find('/', start);
    const auto at = options.smtpUrl.find('@', start);
    // An "@" after the first slash belongs to the path and not to a user, so the URL stays as it
    // is.
    if (at == std::string::npos || (end != std::string::npos && at > end))
        return;
    const std::string user = options.smtpUrl.substr(start, at - start);
    if (user.find(':') != std::string::npos)
        throw UsageError("--smtp must not hold a password: use --smtp-password-file or ZORVI_SMTP_PASSWORD");
    options.smtpUser = user;
    options.smtpUrl.erase(start, at + 1 - start);
}

}  // namespace

// This text is kept apart from the parser, so a new flag needs a line here as well as a branch in
// parseOptions.
std::string usage()
{
    return "usage: zorvi-server [options]\n"
           "  --listen ADDRESS:PORT       where to serve the API (repeatable; default 127.0.0.1:8443)\n"
           "  --admin-listen ADDRESS:PORT loopback listener for /metrics and /healthz\n"
           "  --tls-cert FILE --tls-key FILE  certificate chain and key (PEM); without them only\n"
           "                              loopback listeners are allowed (behind a TLS proxy)\n"
           "  --database URL              sqlite:PATH (default sqlite:zorvi-server.db) or postgresql://HOST/DB\n"
           "                              (password from PGPASSFILE or PGPASSWORD)\n"
           "  --trusted-proxy ADDRESS     a proxy whose X-Forwarded-For is believed (repeatable)\n"
           "  --smtp URL                  smtp://[USER@]HOST:PORT (STARTTLS) or smtps://[USER@]HOST:PORT\n"
           "  --smtp-password-file FILE   SMTP password (or the environment variable ZORVI_SMTP_PASSWORD)\n"
           "  --smtp-ca-file FILE         extra CA certificate for the SMTP server\n"
           "  --mail-from ADDRESS         sender of the verification mails\n"
           "  --mail-log                  write the mails to the log instead (loopback listeners only)\n"
           "  --assistant-url BASE        OpenAI-compatible API base (https://HOST/v1; plain http only to loopback)\n"
           "  --assistant-model NAME      the model; without it the AI tutor is off\n"
           "  --assistant-key-file FILE   the API key (or the environment variable ZORVI_ASSISTANT_KEY)\n"
           "  --assistant-per-hour N      AI questions an hour for the whole service (default 600)\n"
           "  --assistant-timeout MS      limit of one AI answer (default 80000)\n"
           "  --data-dir DIR              folder of known-items.txt and challenges.json (default: the program's)\n"
           "  --io-threads N, --hash-workers N, --hash-queue N, --work-threads N\n"
           "  --read-timeout MS, --idle-timeout MS, --max-connections N, --max-body-bytes N\n";
}

Options parseOptions(int argc, const char* const* argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i on to the value, so the loop does not read it as a flag. The next argument is
        // taken whatever it looks like: "--smtp --mail-log" makes "--mail-log" the URL, which then
        // fails the scheme check. Call it once per flag, since each call consumes an argument.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(flag + " needs a value");
            return argv[++i];
        };
        // Repeating --listen or --trusted-proxy adds an entry; for the other flags that take a
        // value, the last one wins.
        if (flag == "--listen")
            options.listen.push_back(endpointOf(value(), flag));
        else if (flag == "--admin-listen")
            options.adminListen = endpointOf(value(), flag);
        else if (flag == "--tls-cert")
            options.tlsCert = value();
        else if (flag == "--tls-key")
            options.tlsKey = value();
        else if (flag == "--database")
            options.database = value();
        else if (flag == "--trusted-proxy") {
            boost::system::error_code ec;
            const std::string text = value();
            options.trustedProxies.push_back(asio::ip::make_address(text, ec));
            if (ec)
                throw UsageError("--trusted-proxy needs an IP address, got " + text);
        } else if (flag == "--smtp")
            options.smtpUrl = value();
        else if (flag == "--smtp-password-file")
            options.smtpPasswordFile = value();
        else if (flag == "--smtp-ca-file")
            options.smtpCaFile = value();
        else if (flag == "--mail-from")
            options.mailFrom = value();
        else if (flag == "--mail-log")
            options.mailLog = true;
        else if (flag == "--assistant-url")
            options.assistantUrl = value();
        else if (flag == "--assistant-model")
            options.assistantModel = value();
        else if (flag == "--assistant-key-file")
            options.assistantKeyFile = value();
        else if (flag == "--assistant-per-hour")
            options.assistantPerHour = number(value(), flag);
        else if (flag == "--assistant-timeout")
            options.assistantTimeout = std::chrono::milliseconds(std::max(1u, number(value(), flag)));
        else if (flag == "--data-dir")
            options.dataDir = value();
        else if (flag == "--io-threads")
            options.ioThreads = number(value(), flag);
        else if (flag == "--hash-workers")
            options.hashWorkers = number(value(), flag);
        else if (flag == "--hash-queue")
            options.hashQueue = number(value(), flag);
        else if (flag == "--work-threads")
            options.workThreads = std::max(1u, number(value(), flag));
        else if (flag == "--read-timeout")
            options.limits.readTimeout = std::chrono::milliseconds(number(value(), flag));
        else if (flag == "--idle-timeout")
            options.limits.idleTimeout = std::chrono::milliseconds(number(value(), flag));
        else if (flag == "--max-connections")
            options.limits.maxConnections = number(value(), flag);
        else if (flag == "--max-body-bytes")
            options.limits.bodyBytes = number(value(), flag);
        else
            throw UsageError("unknown option " + flag);
    }
    // The default is added only when no --listen was given, so an explicit listener replaces it.
    // It must come before the loopback checks, which would otherwise pass on an empty list.
    if (options.listen.empty())
        options.listen.push_back(endpointOf("127.0.0.1:8443", "--listen"));
    // hardware_concurrency may return 0 when the count is unknown. With 16 cores both pools get 4
    // threads, with 2 cores they get 2. A 0 given on the command line is replaced in the same way.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (options.ioThreads == 0)
        options.ioThreads = std::min(4u, cores);
    if (options.hashWorkers == 0)
        options.hashWorkers = std::min(4u, cores);

    if (options.tlsCert.empty() != options.tlsKey.empty())
        throw UsageError("--tls-cert and --tls-key go together");
    const bool allLoopback = std::all_of(options.listen.begin(), options.listen.end(), loopback);
    // One listener outside loopback is enough to require TLS for the whole server.
    if (!options.tls() && !allLoopback)
        throw UsageError("a listener that is not on a loopback address needs --tls-cert and --tls-key");
    if (options.adminListen && !loopback(*options.adminListen))
        throw UsageError("--admin-listen must be a loopback address");
    // Both sides are equal when both options are given (true and true) or neither is (false and
    // false), so this one test refuses both cases.
    if (options.mailLog == !options.smtpUrl.empty())
        throw UsageError("give exactly one of --smtp URL and --mail-log");
    if (options.mailLog && !allLoopback)
        throw UsageError("--mail-log is allowed only when every listener is on a loopback address");
    if (!options.smtpUrl.empty()) {
        // Runs after the check above because it rewrites smtpUrl; from here on the URL holds no
        // user, and smtpUser carries it.
        splitSmtpUser(options);
        if (options.mailFrom.find('@') == std::string::npos)
            throw UsageError("--smtp needs --mail-from ADDRESS");
        // Line breaks could start a new mail header and angle brackets would clash with the
        // address syntax, so a form with a display name, "Name <address>", is refused.
        if (options.mailFrom.find_first_of("\r\n<>") != std::string::npos)
            throw UsageError("--mail-from must be a plain address");
    }
    if (!options.assistantUrl.empty()) {
        const auto url = parseOutgoingUrl(options.assistantUrl);
        if (!url)
            throw UsageError("--assistant-url needs https://HOST[:PORT]/PATH without a user or password");
        // Plain http would send the questions and the API key unencrypted, so it is limited to
        // this machine.
        if (!url->tls && !loopbackHost(url->host))
            throw UsageError("--assistant-url may use plain http only to a loopback address");
    }
    // The reverse is allowed: a URL without a model passes and, as the usage text says, leaves the
    // tutor off.
    if (!options.assistantModel.empty() && options.assistantUrl.empty())
        throw UsageError("--assistant-model needs --assistant-url");
    return options;
}

}  // namespace zorvi::server
