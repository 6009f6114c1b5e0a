/*
 * Reads the .dat fixtures, in file name order, into one flat list of cases. An unreadable file, or
 * a case without its "#errors" or "#document" line, throws and gives no list at all, while a
 * folder without .dat files gives an empty list.
 */
#include "tests/support/TreeConstructionCases.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace zorvi::testkit {

std::vector<TreeConstructionCase> treeConstructionCases() {
    std::vector<TreeConstructionCase> cases;
    const QDir dir(QStringLiteral(ZORVI_FIXTURES_DIR "/html5lib-tree-construction"));
    for (const QString &name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + name.toStdString());
        const std::string text = file.readAll().toStdString();
        // Cases start with a "#data" line; each one runs to the next.
        std::vector<size_t> starts;
        // The step of 6 is the length of "#data\n". A match counts only at the start of a line.
        for (size_t at = 0; (at = text.find("#data\n", at)) != std::string::npos; at += 6)
            if (at == 0 || text[at - 1] == '\n')
                starts.push_back(at);
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            const std::string block = text.substr(starts[i] + 6, end - starts[i] - 6);
            // An empty input still matches: "#data\n\n#errors\n" leaves a block that begins with
            // "\n#errors\n", so `errors` is 0 and the data is empty.
            const size_t errors = block.find("\n#errors\n");
            const size_t document = block.find("\n#document\n");
            if (errors == std::string::npos || document == std::string::npos)
                throw std::runtime_error("malformed case in " + name.toStdString());
            // The extra character keeps the newline before "#document", so a "#script-on" directly
            // above it still matches with both its newlines.
            const std::string meta = block.substr(errors, document - errors + 1);
            TreeConstructionCase c;
            c.id = name.toStdString() + "#" + std::to_string(i + 1);
            c.data = block.substr(0, errors); // without the final newline
            // 11 is the length of "\n#document\n".
            c.expected = block.substr(document + 11);
            while (!c.expected.empty() && c.expected.back() == '\n')
                c.expected.pop_back();
            c.fragment = meta.find("\n#document-fragment\n") != std::string::npos;
            c.scriptingOnly = meta.find("\n#script-on\n") != std::string::npos;
            c.scriptingNever = meta.find("\n#script-off\n") != std::string::npos;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

} // namespace zorvi::testkit
