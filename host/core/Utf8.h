#pragma once

// Decoding UTF-8 bytes into UTF-16 without Windows, as MultiByteToWideChar does it with
// flags 0: each maximal ill-formed part of a sequence (a stray continuation byte, a lead
// byte no character starts with, a sequence cut short, an overlong form, a surrogate, a
// value above U+10FFFF) becomes one U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the decoded `count` bytes to `out`.
void AppendUtf8AsUtf16(std::u16string& out, const uint8_t* bytes, size_t count);

// The whole text decoded, in one allocation of at most the text's length.
std::u16string Utf8ToUtf16(const std::string& text);
