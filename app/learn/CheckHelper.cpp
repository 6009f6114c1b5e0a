/*
 * Carries lesson checks between two processes: it packs requests and replies into length-prefixed
 * frames and runs the loop that answers them. frame and unframe deal with the version and the
 * completeness of a payload, while the paired write and read functions list the fields and must
 * keep the same order. serveChecks warms up, announces itself with an empty frame, then handles
 * one request at a time. It shares the current request with the callback given to
 * runRegexStepsHere, which answers in the loop's place when a rule runs away and then ends the
 * process.
 */
#include "app/learn/CheckHelper.h"

#include "app/learn/EcmaRegex.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstdlib>
#include <exception>

namespace zorvi {

namespace {

// Changes whenever a frame's content does.
constexpr quint32 kWireVersion = 1;
// Far above any lesson: a length beyond it is a broken stream, not a request.
constexpr quint32 kMaxPayload = 256u << 20;

void write(QDataStream &s, const ValidationRule &r) {
    // No pane travels as -1, and Html, Css and Js as 0, 1 and 2, so reordering the enum changes
    // the wire format.
    s << r.label << qint8(r.pane ? int(*r.pane) : -1) << r.pattern;
}

void read(QDataStream &s, ValidationRule &r) {
    qint8 pane = -1;
    s >> r.label >> pane >> r.pattern;
    // A number outside 0 to 2 reads as no pane, so a Pane without an enumerator is never made.
    r.pane = pane >= 0 && pane <= int(Pane::Js) ? std::optional<Pane>(Pane(pane)) : std::nullopt;
}

template <typename T, typename Each>
void writeList(QDataStream &s, const std::vector<T> &items, Each each) {
    s << quint32(items.size());
    for (const T &item : items)
        each(item);
}

template <typename T, typename Each>
void readList(QDataStream &s, std::vector<T> &items, Each each) {
    quint32 n = 0;
    s >> n;
    items.clear();
    // Nothing is reserved from n, and the first failed read ends the loop, so a damaged count
    // cannot add millions of items. The last item may be half filled; unframe then drops the whole
    // value because of the stream's status.
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i)
        each(items.emplace_back());
}

void write(QDataStream &s, const Lesson &l) {
    s << l.id << l.title << l.brief << l.task << l.hint << l.html << l.css << l.js << l.mode << l.minutes;
    writeList(s, l.validation, [&](const ValidationRule &r) { write(s, r); });
    writeList(s, l.tests, [&](const BehaviourTest &t) { s << t.label << t.script; });
    s << l.quiz.present << l.quiz.question << l.quiz.choices << l.quiz.answer;
}

void read(QDataStream &s, Lesson &l) {
    s >> l.id >> l.title >> l.brief >> l.task >> l.hint >> l.html >> l.css >> l.js >> l.mode >> l.minutes;
    readList(s, l.validation, [&](ValidationRule &r) { read(s, r); });
    readList(s, l.tests, [&](BehaviourTest &t) { s >> t.label >> t.script; });
    s >> l.quiz.present >> l.quiz.question >> l.quiz.choices >> l.quiz.answer;
}

template <typename Fill>
QByteArray frame(Fill fill) {
    // Room for the length, which is known only after fill has run. Append makes the stream write
    // behind these four bytes instead of over them.
    QByteArray bytes(4, '\0');
    {
        QDataStream s(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        // Fixed here and in unframe, so the byte layout does not follow the default of the Qt in
        // use.
        s.setVersion(QDataStream::Qt_6_4);
        s << kWireVersion;
        fill(s);
    }
    // The length leaves out its own four bytes: a payload of 10 gives 14 bytes in all, starting 00
    // 00 00 0A.
    qToBigEndian(quint32(bytes.size() - 4), bytes.data());
    return bytes;
}

template <typename T, typename Fill>
std::optional<T> unframe(const QByteArray &payload, Fill fill) {
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    s >> version;
    if (version != kWireVersion)
        return std::nullopt;
    T value;
    fill(s, value);
    // Leftover bytes are refused like missing ones, since both mean that the two ends disagree
    // about the fields.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return std::nullopt;
    return value;
}

bool readExactly(std::FILE *in, char *to, size_t size) { return std::fread(to, 1, size, in) == size; }

bool writeAll(std::FILE *out, const QByteArray &bytes) {
    // Without the flush a reply could sit in the stdio buffer while the runner waits for it.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size()) &&
           std::fflush(out) == 0;
}

} // namespace

quint32 framePayloadLength(const char *header) { return qFromBigEndian<quint32>(header); }

QByteArray encodeRequest(const CheckRequest &request) {
    return frame([&](QDataStream &s) {
        s << qint64(request.budget.count());
        write(s, request.lesson);
        s << request.files.html << request.files.css << request.files.js << request.files.updatedAt;
    });
}

std::optional<CheckRequest> decodeRequest(const QByteArray &payload) {
    return unframe<CheckRequest>(payload, [](QDataStream &s, CheckRequest &r) {
        qint64 budget = 0;
        s >> budget;
        // A budget of zero or less becomes 1 ms.
        r.budget = std::chrono::milliseconds(std::max<qint64>(1, budget));
        read(s, r.lesson);
        s >> r.files.html >> r.files.css >> r.files.js >> r.files.updatedAt;
    });
}

QByteArray encodeReply(const CheckReply &reply) {
    return frame([&](QDataStream &s) {
        s << reply.ending << reply.check.tagsChecked << reply.check.tagsBalanced;
        writeList(s, reply.check.rules, [&](const RuleResult &r) { s << r.label << qint8(r.verdict); });
    });
}

std::optional<CheckReply> decodeReply(const QByteArray &payload) {
    return unframe<CheckReply>(payload, [](QDataStream &s, CheckReply &r) {
        s >> r.ending >> r.check.tagsChecked >> r.check.tagsBalanced;
        readList(s, r.check.rules, [&](RuleResult &rule) {
            qint8 verdict = 0;
            s >> rule.label >> verdict;
            // An unknown number becomes Invalid, so it cannot pass for a met rule.
            rule.verdict = verdict == qint8(RuleVerdict::Met)      ? RuleVerdict::Met
                           : verdict == qint8(RuleVerdict::NotMet) ? RuleVerdict::NotMet
                                                                   : RuleVerdict::Invalid;
        });
    });
}

int serveChecks(std::FILE *in, std::FILE *out) {
    // Checks run on this thread, which the input wakes: nothing else to wake
    // after a pause. When a rule runs away here, the watchdog answers that
    // check instead, part by part, and ends the helper.
    std::optional<CheckRequest> request;
    runRegexStepsHere([&] {
        if (!request) // stuck warming up: not ready, so not to be used
            std::_Exit(kCheckHelperGaveUp);
        setRegexStepBudget(request->budget);
        // The true marks this exit as announced. Without it the runner would take the next waiting
        // check for the one that crashed the helper and settle it unanswered.
        CheckReply reply{evaluateLessonStepByStep(request->lesson, request->files), true};
        writeAll(out, encodeReply(reply));
        std::_Exit(kCheckHelperGaveUp);
    });
    // The first request finds the engine started and its functions compiled.
    Lesson warm;
    warm.validation.push_back(ValidationRule{QStringLiteral("warm"), Pane::Html, QStringLiteral("<h1>")});
    evaluateLesson(warm, CodeFiles{QStringLiteral("<h1>a</h1>"), QString(), QString(), 0});
    // An empty frame says so.
    if (!writeAll(out, QByteArray(4, '\0')))
        return 0;

    for (;;) {
        char header[4];
        if (!readExactly(in, header, sizeof header))
            return 0; // the runner closed our input: it is done with us
        const quint32 length = framePayloadLength(header);
        // Tested before the buffer is allocated, as four header bytes can claim almost 4 GiB. A
        // length of 0 gets through, but decodeRequest refuses it for want of a version.
        if (length > kMaxPayload)
            return 2;
        QByteArray payload(qsizetype(length), Qt::Uninitialized);
        if (!readExactly(in, payload.data(), length))
            return 2;
        // Kept outside the loop because the callback above reads the budget, lesson and files from
        // it.
        request = decodeRequest(payload);
        if (!request)
            return 2;
        setRegexStepBudget(request->budget);
        CheckReply reply;
        // An exception ends the helper without a reply. The runner then settles this check as
        // unanswered and sends those still waiting to a fresh helper.
        try {
            reply.check = evaluateLesson(request->lesson, request->files);
        } catch (const std::exception &) {
            return 2;
        }
        if (!writeAll(out, encodeReply(reply)))
            return 0;
    }
}

} // namespace zorvi
