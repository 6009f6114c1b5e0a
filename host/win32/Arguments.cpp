/*
 * Splits a Windows command line with the system's parser and converts each piece after the program
 * path from UTF-16 to UTF-8. A piece that fails to convert stays in the list as an empty text, so
 * the arguments after it keep their positions.
 */
#include "host/win32/Arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace zorvi::host {

std::string utf8FromUtf16(const wchar_t *text) {
    // Scanning one unit past the limit tells a text that just fits from a longer one: 40000 units
    // count as 32768 and are cut to 32767.
    std::size_t units = text ? wcsnlen(text, maxArgumentUnits + 1) : 0;
    if (units > maxArgumentUnits) {
        units = maxArgumentUnits;
        // Half a pair would make the whole argument invalid.
        if (IS_HIGH_SURROGATE(text[units - 1]) && IS_LOW_SURROGATE(text[units]))
            --units;
    }
    if (units == 0)
        return {};
    const int length = int(units);
    // This call only measures; the explicit length keeps the terminating NUL out of the count.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(std::size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), bytes, nullptr, nullptr) != bytes)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArguments(const wchar_t *commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromUtf16(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace zorvi::host
