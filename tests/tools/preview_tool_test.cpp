/*
 * Feeds six lines to "zorvi-tool preview" and checks that each gets one JSON value back, in order:
 * a document string or null. The expected documents come from buildPreviewDocument itself, so the
 * test covers the tool's handling of lines, not what a document contains.
 */
#include "app/learn/PreviewDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QProcess>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zorvi {
namespace {

TEST(PreviewTool, printsOneLinePerInputLineAndReportsBadLinesWithoutLosingTheRest) {
    // The `lines` delimiter is needed because the text itself contains `)"`, which would end a
    // plain raw string.
    const std::string input = R"lines({"html": "<h1>Ahoj</h1>", "css": "h1{color:red}", "js": "alert('ř')"}
{}
not json
{"html": 5}

{"js": "document.write(\"</SCRIPT>\")"}
)lines";
    QProcess tool;
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), {QStringLiteral("preview")});
    ASSERT_TRUE(tool.waitForStarted(10000));
    tool.write(QByteArray::fromStdString(input));
    // Closing the channel marks the end of the input.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(30000));
    // The exit code is 1 although three of the lines are good.
    EXPECT_EQ(tool.exitCode(), 1);

    auto expected = [](const char *html, const char *css, const char *js) {
        CodeFiles files;
        files.html = QString::fromUtf8(html);
        files.css = QString::fromUtf8(css);
        files.js = QString::fromUtf8(js);
        return buildPreviewDocument(files).toStdString();
    };
    // One output line per input line: null for the blank and the bad ones.
    std::vector<std::optional<std::string>> documents;
    std::istringstream lines(tool.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
        const auto value = nlohmann::json::parse(line);
        documents.push_back(value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>()));
    }
    const std::vector<std::optional<std::string>> wanted = {
        expected("<h1>Ahoj</h1>", "h1{color:red}", "alert('ř')"),
        expected("", "", ""),
        std::nullopt,
        std::nullopt,
        std::nullopt,
        expected("", "", "document.write(\"</SCRIPT>\")"),
    };
    EXPECT_EQ(documents, wanted);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(errors.contains("line 3:")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("line 4:")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("line 5:")) << errors.toStdString();
}

} // namespace
} // namespace zorvi
