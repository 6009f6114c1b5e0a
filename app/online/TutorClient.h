#pragma once

// The AI tutor's question to the assistant endpoint of the service, and the
// texts the tutor builds without it. Each question goes on its own: the
// question, the lesson's title and mode, and the code only when asked for.

#include "app/core/Model.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zorvi {

class AppState;

namespace tutor {

inline constexpr int timeoutMs = 90000;
inline constexpr int maxQuestionLength = 800;
inline constexpr const char *chatPath = "/api/assistant/chat";

struct Question {
    QString message;
    QString lesson;   // the lesson's title, or empty
    QString language; // the lesson's mode, or empty
    QString code;     // codeBlock() of the files, or empty
};

// "HTML:\n" + html + "\nCSS:\n" + css + "\nJS:\n" + js, as the texts stand now.
QString codeBlock(const CodeFiles &files);

// The offline tip: the lesson's topic, brief and hint, or a general one.
QString localHint(const Lesson *lesson);

// Sends the question with the session of `state` and answers the tutor's
// text as received. A failure throws ZorviError whose text goes inside the
// failure message. A 401 ends that session (requireLogin with the token used),
// also when whoever asked is gone by then.
QCoro::Task<QString> ask(AppState &state, Question question);

} // namespace tutor
} // namespace zorvi
