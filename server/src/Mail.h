#pragma once
#include "Store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zorvi::server {

struct Mail {
    std::string recipient;
    std::string subject;
    std::string body;
};

// Puts a mail into the store's outbox in the caller's transaction, so that it
// goes out exactly when the change that wrote it commits. A mail not sent by
// `discardAfter` is dropped (a code that has expired is worth nothing).
void enqueueMail(Transaction& tx, const Mail& mail, std::int64_t now, std::int64_t discardAfter);

// Delivers one mail; throws std::runtime_error with a reason on failure.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual void send(const Mail& mail) = 0;
};

// Writes mails to the server's log instead of sending them: for trying the
// service out on one machine.
std::unique_ptr<MailTransport> logMailTransport();

struct SmtpSettings {
    std::string url;   // smtp://host:587 (STARTTLS required) or smtps://host:465
    std::string user;  // from the URL's user part, if any
    std::string password;
    std::string from;
    std::string caFile;  // extra trust anchor (tests, private CAs); empty: the system's
};
std::unique_ptr<MailTransport> smtpMailTransport(SmtpSettings settings);

// The background worker: sends what is due from the outbox with retries and
// sweeps expired rows (rate-limit events, unverified accounts, old sessions).
// Claims rows in the store, so instances sharing a database never send one twice.
class MailWorker {
public:
    MailWorker(Store& store, std::unique_ptr<MailTransport> transport);
    ~MailWorker();
    void wake();

private:
    void run();
    void deliverDue();
    void sweep();

    Store& store_;
    std::unique_ptr<MailTransport> transport_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zorvi::server
