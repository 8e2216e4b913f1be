#pragma once

#include <string>

// UTF-8 (the form every text takes inside both programs) to UTF-16 (the form Windows
// and the web view take). The whole input is converted, embedded NUL bytes included; an
// ill-formed sequence becomes U+FFFD. An empty input, or a failed conversion, gives an
// empty result.
std::wstring Utf8ToWide(const std::string& text);

// The mirror image: UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
