#pragma once

// A test-wise child picks the longest option. Across a set of questions the
// right one may be the longest about as often as chance allows, and never by
// far.

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

namespace zorvi {

struct QuizLengths {
    QString id;
    QStringList options;
    int answer;
};

inline void expectLengthsGiveNothingAway(const std::vector<QuizLengths> &quizzes) {
    int longest = 0;
    for (const QuizLengths &q : quizzes) {
        ASSERT_TRUE(q.answer >= 0 && q.answer < q.options.size()) << q.id.toStdString();
        qsizetype other = 0;
        for (qsizetype i = 0; i < q.options.size(); ++i)
            if (i != q.answer)
                other = std::max(other, q.options[i].size());
        const qsizetype right = q.options[q.answer].size();
        if (right > other)
            ++longest;
        EXPECT_LE(right, other * 5 / 4 + 3) << q.id.toStdString() << ": the right option stands out by its length";
    }
    EXPECT_LE(longest * 3, int(quizzes.size())) << "the right option is the longest in " << longest << " of "
                                                 << quizzes.size();
}

} // namespace zorvi
