#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The RT_VERSION block that Emboss stamps into an exported executable, built from the
// "project-details" object of the folder's settings: a VS_VERSIONINFO root with a fixed
// file info (file version always 1.0.0.0), one US-English UTF-16 string table and the
// matching translation. Every block length in that layout is 16 bits wide.

using VersionBuffer = std::vector<uint8_t>;

// The largest block whose 16-bit lengths can all be written without wrapping.
constexpr size_t kMaxVersionBlockLength = 0xFFFF;

// The member's text when `object` is a JSON object holding `key` as a string; otherwise
// the empty text.
std::string GetJsonString(const nlohmann::json& object, const std::string& key);

// Appends zero bytes until the buffer's length is a multiple of 4.
void AlignBuffer4(VersionBuffer& buffer);

// Opens a block: aligns, writes the header (length placeholder, value length, type) and
// the key with its zero unit, aligns again. Returns the block's offset, where its length
// is patched when the block is closed.
uint32_t BeginVersionBlock(VersionBuffer& buffer, const std::wstring& key, uint16_t valueLength, uint16_t type);

// One complete String block; its length ends with the value's zero unit.
void AddVersionString(VersionBuffer& buffer, const std::wstring& key, const std::wstring& value);

// The whole version block, or an empty buffer when "project-details" gives no text. Also
// empty when the texts are so long that the block would pass kMaxVersionBlockLength:
// such a block cannot be described by its 16-bit lengths, so no version resource is
// written rather than a corrupt one. A settings value that is not a JSON object throws
// the JSON library's type error.
VersionBuffer BuildVersionResource(const nlohmann::json& settings);
