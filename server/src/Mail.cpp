/*
 * Sends mail from the outbox table on a background thread. Callers insert rows inside their own
 * transactions; the worker reads the due rows, claims each one in the store, sends it through the
 * transport, and then deletes it or sets a later try. Claims live in the table, so they also hold
 * between server instances. The mutex guards just the two wake-up flags, not the sending or the
 * store calls.
 */
#include "Mail.h"

#include "Clock.h"
#include "Log.h"

#include <algorithm>

namespace zorvi::server {
namespace {

constexpr std::int64_t kClaimMs = 2 * kMinuteMs;
constexpr int kBatch = 20;

class LogTransport final : public MailTransport {
public:
    void send(const Mail& mail) override
    {
        std::string body = mail.body;
        std::replace(body.begin(), body.end(), '\n', ' ');
        log::info("mail-log: to " + mail.recipient + ": " + mail.subject + " | " + body);
    }
};

// 30 s, 1 min, 2 min, ... up to an hour between tries.
std::int64_t retryDelay(std::int64_t attempts)
{
    // The shift stops at 7, so a large count cannot overflow. The worker counts the failed try
    // first: 1 gives 60 000 ms, 6 gives 1 920 000, and 7 gives 3 840 000, which the hour cuts
    // down.
    return std::min<std::int64_t>(30'000LL << std::min<std::int64_t>(attempts, 7), kHourMs);
}

}  // namespace

std::unique_ptr<MailTransport> logMailTransport()
{
    return std::make_unique<LogTransport>();
}

void enqueueMail(Transaction& tx, const Mail& mail, std::int64_t now, std::int64_t discardAfter)
{
    // The row is due at once; attempts and claimed_until take their schema default of 0.
    tx.execute("INSERT INTO outbox (recipient, subject, body, created_at, discard_after, next_attempt_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
        {mail.recipient, mail.subject, mail.body, now, discardAfter, now});
}

// thread_ is the last member, so the mutex, the flags and the transport exist before run() starts.
MailWorker::MailWorker(Store& store, std::unique_ptr<MailTransport> transport)
    : store_(store), transport_(std::move(transport)), thread_([this] { run(); })
{
}

// Waits for a round already under way, since run() looks at stopping_ only between rounds.
MailWorker::~MailWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    thread_.join();
}

void MailWorker::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

void MailWorker::run()
{
    std::int64_t nextSweep = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // woken_ stays set when wake() comes during a delivery, so the next wait returns at
            // once and the signal is not lost.
            wakeUp_.wait_for(lock, std::chrono::seconds(1), [this] { return woken_ || stopping_; });
            if (stopping_)
                return;
            woken_ = false;
        }
        try {
            deliverDue();
            if (nowMs() >= nextSweep) {
                sweep();
                // Reached only when the sweep did not throw, so a failed sweep is tried again in
                // the next round.
                nextSweep = nowMs() + 10 * kMinuteMs;
            }
        } catch (const std::exception& e) {
            log::error(std::string("mail worker: ") + e.what());
        }
    }
}

void MailWorker::deliverDue()
{
    const std::int64_t now = nowMs();
    const Rows due = store_.read([&](Transaction& tx) {
        return tx.query("SELECT id, recipient, subject, body, attempts, discard_after FROM outbox "
                        "WHERE next_attempt_at <= ? AND claimed_until < ? ORDER BY id LIMIT ?",
            {now, now, std::int64_t{kBatch}});
    });
    for (const Row& row : due) {
        const std::int64_t id = row.integer(0);
        const bool claimed = store_.write([&](Transaction& tx) {
            // Testing claimed_until again decides between instances that read the same row: one
            // updates it, the others get 0 and skip it. If the holder dies, the row can be claimed
            // again once kClaimMs has passed.
            return tx.execute("UPDATE outbox SET claimed_until = ? WHERE id = ? AND claimed_until < ?",
                       {nowMs() + kClaimMs, id, nowMs()})
                == 1;
        });
        if (!claimed)
            continue;
        const Mail mail{row.text(1), row.text(2), row.text(3)};
        const std::int64_t attempts = row.integer(4) + 1;
        try {
            transport_->send(mail);
            store_.write([&](Transaction& tx) { tx.execute("DELETE FROM outbox WHERE id = ?", {id}); });
        } catch (const std::runtime_error& e) {
            // The reason only: the body holds the code.
            const std::int64_t retryAt = nowMs() + retryDelay(attempts);
            // With 90 s left before discard_after, a first failure waits 60 s and is retried; a
            // second would wait 120 s, so the mail is dropped now.
            if (retryAt > row.integer(5)) {
                log::warning("mail to " + mail.recipient + " dropped after " + std::to_string(attempts)
                    + " attempts: " + e.what());
                store_.write([&](Transaction& tx) { tx.execute("DELETE FROM outbox WHERE id = ?", {id}); });
            } else {
                log::warning("mail to " + mail.recipient + " failed (attempt " + std::to_string(attempts)
                    + "), will retry: " + e.what());
                store_.write([&](Transaction& tx) {
                    tx.execute("UPDATE outbox SET attempts = ?, next_attempt_at = ?, claimed_until = 0 WHERE id = ?",
                        {attempts, retryAt, id});
                });
            }
        }
    }
}

void MailWorker::sweep()
{
    const std::int64_t now = nowMs();
    store_.write([&](Transaction& tx) {
        tx.execute("DELETE FROM rate_events WHERE at < ?", {now - 2 * kDayMs});
        tx.execute("DELETE FROM verification_codes WHERE expires_at < ?", {now});
        tx.execute("DELETE FROM sessions WHERE last_used_at < ?", {now - 90 * kDayMs});
        tx.execute("DELETE FROM accounts WHERE verified = 0 AND created_at < ?", {now - 7 * kDayMs});
        tx.execute("DELETE FROM outbox WHERE discard_after < ?", {now});
    });
}

}  // namespace zorvi::server
