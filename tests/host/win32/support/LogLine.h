/*
 * Builds a JSON object piece by piece in a string: the constructor opens it with the call's name,
 * the chained methods add members, and the destructor closes it and writes it out. A temporary
 * therefore logs at the end of its statement, while a named object logs at the end of its scope.
 */
#pragma once

// One JSON line appended to the file named by ZORVI_TEST_WIN32_LOG (a
// Windows path), for the test runtime, the window-manager double and the
// test plugins. The test reads the file after the program has ended.

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace zorvi::test {

inline std::string jsonText(const std::string &text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes above 127 do not count as control characters and pass through
    // unchanged.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + '"';
}

class LogLine {
public:
    explicit LogLine(const char *call) { text_ = "{\"call\":" + jsonText(call); }

    LogLine &text(const char *key, const std::string &value) { return raw(key, jsonText(value)); }
    LogLine &number(const char *key, long long value) { return raw(key, std::to_string(value)); }
    LogLine &flag(const char *key, bool value) { return raw(key, value ? "true" : "false"); }
    // The value goes in verbatim and must already be valid JSON; the key is escaped here.
    LogLine &raw(const char *key, const std::string &json) {
        text_ += ",";
        text_ += jsonText(key);
        text_ += ":";
        text_ += json;
        return *this;
    }

    ~LogLine() {
        wchar_t path[MAX_PATH * 2];
        const DWORD n = GetEnvironmentVariableW(L"ZORVI_TEST_WIN32_LOG", path, DWORD(std::size(path)));
        // Zero means unset or empty, and a value that does not fit returns the size it needs.
        // Nothing is logged in either case.
        if (n == 0 || n >= std::size(path))
            return;
        // Append access puts the write at the file's end, and the sharing flags let other writers
        // have the file open meanwhile.
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        const std::string line = text_ + "}\n";
        DWORD written = 0;
        WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
        CloseHandle(file);
    }

private:
    std::string text_;
};

} // namespace zorvi::test
