#include "app/learn/PreviewDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QProcess>

#include <sstream>
#include <string>
#include <vector>

namespace zorvi {
namespace {

TEST(PreviewTool, printsOneDocumentPerLineAndReportsBadLinesWithoutLosingTheRest) {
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
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);

    auto expected = [](const char *html, const char *css, const char *js) {
        CodeFiles files;
        files.html = QString::fromUtf8(html);
        files.css = QString::fromUtf8(css);
        files.js = QString::fromUtf8(js);
        return buildPreviewDocument(files).toStdString();
    };
    std::vector<std::string> documents;
    std::istringstream lines(tool.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);)
        documents.push_back(nlohmann::json::parse(line).get<std::string>());
    const std::vector<std::string> wanted = {
        expected("<h1>Ahoj</h1>", "h1{color:red}", "alert('ř')"),
        expected("", "", ""),
        expected("", "", "document.write(\"</SCRIPT>\")"),
    };
    EXPECT_EQ(documents, wanted);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(errors.contains("line 3:")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("line 4:")) << errors.toStdString();
}

} // namespace
} // namespace zorvi
