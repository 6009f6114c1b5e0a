#pragma once

// The code-puzzle trainer's data: the built-in puzzles and the rules that
// decide whether an assembly of tiles is correct. No widgets here.

#include <QString>
#include <QStringList>
#include <vector>

namespace zorvi {

// One built-in puzzle (immutable).
struct CodingPuzzle {
    QString id;       // part of the completion key "practice-" + id
    QString category; // "HTML", "CSS" or "JavaScript"
    QString title;
    QString task;
    QString solution;
    QStringList tiles; // display order: the solution's pieces and one distractor
};

// The whole table, in table order.
const std::vector<CodingPuzzle> &codingPuzzles();

// The categories in chip order.
const QStringList &puzzleCategories();

// The puzzles of one category, in table order.
std::vector<const CodingPuzzle *> puzzlesOf(const QString &category);

// Every run of ECMAScript white space (what /\s+/ matches) removed.
QString normalisePuzzleCode(const QString &code);

// The texts of the placed tiles (indices into puzzle.tiles) joined with one space.
QString assembledCode(const CodingPuzzle &puzzle, const std::vector<int> &placed);

// Whether the assembly normalises to the normalised solution (case-sensitive).
bool isCorrectAssembly(const CodingPuzzle &puzzle, const std::vector<int> &placed);

QString practiceCompletionKey(const CodingPuzzle &puzzle);

} // namespace zorvi
