#pragma once

// Portable helpers shared by Portico's modules: JSON lookups with defaults, byte-string
// operations and the DPI arithmetic. Nothing here calls Windows.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// Lookups with defaults. Each returns its default when `value` is not an object, when it
// has no member named exactly `key` (byte for byte, case-sensitive), or when that member
// is of another JSON kind. They never throw.

// A string member, copied.
std::string GetJsonString(const nlohmann::json& value, const std::string& key, const std::string& defaultValue);
// An integer member keeps its low 32 bits as a signed value (the unsigned 2^32 - 1 gives
// -1); a floating-point member is truncated toward zero, and one outside the 32-bit range
// is held at the nearest end of it. Booleans do not count as numbers.
int32_t GetJsonInt(const nlohmann::json& value, const std::string& key, int32_t defaultValue);
// Only JSON true and false count; the number 1 is not true.
bool GetJsonBool(const nlohmann::json& value, const std::string& key, bool defaultValue);

// A floating-point value truncated toward zero to 32 bits, as GetJsonInt and the colour
// components of the settings take it; one outside that range is held at the nearest end
// of it (a plain conversion would be undefined), and NaN gives 0.
int32_t TruncateToInt32(double value);

// Byte-string operations in the "C" locale: bytes 0x80 to 0xFF (parts of multi-byte UTF-8
// characters) are never changed and never count as white space.

// A copy in which only 'A' to 'Z' become 'a' to 'z'.
std::string ToLowerAscii(const std::string& text);
// Removes space, tab, line feed, vertical tab, form feed and carriage return from both
// ends, in place. A string of white space only becomes empty.
void TrimWhitespace(std::string& text);
// Every occurrence of `pattern`, left to right and without overlap, replaced; the inserted
// replacement is not searched again. `pattern` must not be empty.
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

// The DPI arithmetic behind ScaleForDpi (win/Helpers.h), kept apart from the screen query
// so that it can be checked at any DPI.

// The scale factor of a screen with `dpi` dots per inch against the 96 of an unscaled
// screen, in single precision. A DPI of 0 gives 0.0, which ScaleForDpi reads as "not known
// yet".
float DpiScaleFactor(int dpi);
// The ceiling, toward positive infinity, of `value` times `factor` in single precision: at
// factor 1.25, 7 gives 9; at 1.5, -7 gives -10. A product outside the 32-bit range is held
// at the nearest end of it.
int32_t ScaleByDpiFactor(int32_t value, float factor);
