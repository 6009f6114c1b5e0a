#pragma once

// The helper process that runs lesson checks for the check runner, and the
// frames the two exchange over the helper's standard input and output.
//
// A rule whose match runs away cannot be stopped inside a process: its
// matcher keeps a thread busy until it ends on its own. In the helper, such a
// check is still answered as evaluateLesson answers it (the rule invalid),
// and then the helper ends, and with it every thread that was given up. The
// runner starts a fresh one.

#include "app/learn/Checker.h"

#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <optional>

namespace zorvi {

struct CheckRequest {
    std::chrono::milliseconds budget{1000}; // the regex step budget of the asker
    Lesson lesson;
    CodeFiles files;
};

struct CheckReply {
    LessonCheck check;
    bool ending = false; // the helper gave work up and ends after this reply
};

// One frame: its length (4 bytes, big-endian), then the payload.
QByteArray encodeRequest(const CheckRequest &request);
QByteArray encodeReply(const CheckReply &reply);
// The payload of one frame; none when it cannot be read.
std::optional<CheckRequest> decodeRequest(const QByteArray &payload);
std::optional<CheckReply> decodeReply(const QByteArray &payload);
// The payload length a frame starts with; `header` holds at least 4 bytes.
quint32 framePayloadLength(const char *header);

// Exit code of a helper that ended because it had given work up.
inline constexpr int kCheckHelperGaveUp = 3;

// The helper's loop: once warm it sends an empty frame, then it answers each
// request read from `in` on `out`, in order, until `in` ends (returns 0). A
// frame that cannot be read ends it with 2. A check that gave work up is
// answered from another thread, which then ends the process with
// kCheckHelperGaveUp, without running destructors (the stuck thread still
// runs). The caller, too, ends the process without them.
int serveChecks(std::FILE *in, std::FILE *out);

} // namespace zorvi
