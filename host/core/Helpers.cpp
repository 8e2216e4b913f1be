/*
 * Reads optional JSON members, trims and rewrites byte strings, and does the DPI arithmetic, all
 * in free functions that share no state. The three JSON getters go through one lookup that gives a
 * null pointer for a non-object or an absent key, so each getter only has to check the kind of
 * what it found. Floating values are clamped before they are cast, because C++ leaves the
 * conversion of an out-of-range value undefined.
 */
#include "core/Helpers.h"

#include <cmath>
#include <limits>

namespace {

// The member `key` of an object, or null when `value` is no object or lacks it.
const nlohmann::json* FindMember(const nlohmann::json& value, const std::string& key)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(key);
    // The pointer refers into `value` itself, so it is usable only while that JSON value lives
    // unchanged.
    return it == value.end() ? nullptr : &*it;
}

bool IsCSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, so 2147483647.5 stops at the upper test and -2147483648.9
    // at this one; only values that fit reach the cast.
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

std::string GetJsonString(const nlohmann::json& value, const std::string& key, const std::string& defaultValue)
{
    const nlohmann::json* member = FindMember(value, key);
    if (!member || !member->is_string())
        return defaultValue;
    return member->get_ref<const std::string&>();
}

int32_t GetJsonInt(const nlohmann::json& value, const std::string& key, int32_t defaultValue)
{
    const nlohmann::json* member = FindMember(value, key);
    if (!member)
        return defaultValue;
    // is_number_integer is also true for unsigned values, so this test comes first and reads them
    // as uint64_t; 4294967297 gives 1.
    if (member->is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(member->get<uint64_t>()));
    if (member->is_number_integer())
        return static_cast<int32_t>(static_cast<uint32_t>(member->get<int64_t>()));
    if (member->is_number_float())
        return TruncateToInt32(member->get<double>());
    return defaultValue;
}

bool GetJsonBool(const nlohmann::json& value, const std::string& key, bool defaultValue)
{
    const nlohmann::json* member = FindMember(value, key);
    if (!member || !member->is_boolean())
        return defaultValue;
    return member->get<bool>();
}

std::string ToLowerAscii(const std::string& text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

void TrimWhitespace(std::string& text)
{
    while (!text.empty() && IsCSpace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t leading = 0;
    while (leading < text.size() && IsCSpace(static_cast<unsigned char>(text[leading])))
        ++leading;
    text.erase(0, leading);
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    // An empty pattern would match everywhere without advancing.
    if (pattern.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    // `from` is the end of the last match in the source text: replacing "aa" by "b" in "aaa"
    // matches at 0, resumes at 2 and gives "ba".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

float DpiScaleFactor(int dpi)
{
    return static_cast<float>(dpi) / 96.0f;
}

int32_t ScaleByDpiFactor(int32_t value, float factor)
{
    const float scaled = std::ceil(static_cast<float>(value) * factor);
    if (std::isnan(scaled))
        return 0;
    // 2^31 is exact in single precision; anything at or above it does not fit.
    if (scaled >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    // Strictly below, since -2^31 itself fits and can be cast.
    if (scaled < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}
