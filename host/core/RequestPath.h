#pragma once

// Rules for the paths of requests under the app origin.

#include <cstddef>
#include <optional>
#include <string>

// Percent-unescaping as the Windows URL unescape does it with escaped bytes read as UTF-8
// and the query and fragment unescaped too: every "%XY" with two hex digits is a byte; a
// run of such bytes is decoded as UTF-8, each ill-formed part of it becoming U+FFFD; a '%'
// without two hex digits after it and '+' are kept as they are. `input` ends at its first
// NUL, like the NUL-terminated text Windows takes. The result must fit, with its
// terminating NUL, in `bufferUnits` UTF-16 units; otherwise there is no result.
std::optional<std::u16string> UrlUnescapeUtf8(const std::u16string& input, size_t bufferUnits);

// The output buffer of the request-path unescape, in UTF-16 units, its NUL included.
constexpr size_t RequestPathUnescapeUnits = 2048;

// True when one of the path's segments, the texts between '/' or '\' separators and the
// ends of the path, is exactly "..". Such a path must never reach a loose file.
bool HasDotDotSegment(const std::string& path);
