/*
 * Converts text between UTF-8 and UTF-16 with two Windows calls per direction, the first measuring
 * the result and the second filling a string of exactly that size.
 */
#include "TextConversion.h"

#include <windows.h>

std::wstring Utf8ToWide(const std::string& text)
{
    // The Windows call rejects a length of zero, so empty input returns early.
    if (text.empty())
        return std::wstring();
    const int inputLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), inputLength, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), inputLength, &result[0], length);
    return result;
}

std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int inputLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), inputLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), inputLength, &result[0], length, nullptr, nullptr);
    return result;
}
