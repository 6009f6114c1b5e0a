// zorvi-tool preview: the preview document for each JSON line on stdin.

#include "app/learn/PreviewDocument.h"
#include "tools/zorvi-tool/Command.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace zorvi {
namespace {

QString member(const nlohmann::json &line, const char *name) {
    const auto it = line.find(name);
    if (it == line.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + name + "\" is not a string");
    return QString::fromStdString(it->get<std::string>());
}

int runPreview(const QStringList &args) {
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: zorvi-tool preview < lines.jsonl\n");
        return 2;
    }
    int status = 0;
    std::string text;
    // One output line per input line, so that outputs line up with inputs:
    // a blank or bad line prints null (and its reason goes to stderr).
    for (long number = 1; std::getline(std::cin, text); ++number) {
        try {
            if (text.find_first_not_of(" \t\r") == std::string::npos)
                throw std::runtime_error("blank line");
            const auto line = nlohmann::json::parse(text);
            if (!line.is_object())
                throw std::runtime_error("not a JSON object");
            CodeFiles files;
            files.html = member(line, "html");
            files.css = member(line, "css");
            files.js = member(line, "js");
            const QByteArray document = buildPreviewDocument(files).toUtf8();
            std::cout << nlohmann::json(std::string(document.constData(), size_t(document.size()))).dump() << '\n';
        } catch (const std::exception &error) {
            std::fprintf(stderr, "line %ld: %s\n", number, error.what());
            std::cout << "null\n";
            status = 1;
        }
    }
    std::cout.flush();
    return status;
}

const tool::Registration registration{"preview", "reads JSON lines {html, css, js}; prints each preview document as a JSON string (null for a bad line)",
                                      &runPreview};

} // namespace
} // namespace zorvi
