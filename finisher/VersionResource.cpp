#include "VersionResource.h"

#include "TextConversion.h"

namespace {

void AppendUInt16(VersionBuffer& buffer, uint16_t value)
{
    buffer.push_back(static_cast<uint8_t>(value & 0xFF));
    buffer.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendUInt32(VersionBuffer& buffer, uint32_t value)
{
    AppendUInt16(buffer, static_cast<uint16_t>(value & 0xFFFF));
    AppendUInt16(buffer, static_cast<uint16_t>(value >> 16));
}

// UTF-16 units followed by one zero unit.
void AppendText(VersionBuffer& buffer, const std::wstring& text)
{
    for (wchar_t unit : text)
        AppendUInt16(buffer, static_cast<uint16_t>(unit));
    AppendUInt16(buffer, 0);
}

// Writes the block's length, from its first byte to the buffer's end, over its
// placeholder. A length past 16 bits wraps here; BuildVersionResource never returns such
// a buffer.
void CloseVersionBlock(VersionBuffer& buffer, uint32_t offset)
{
    const uint16_t length = static_cast<uint16_t>(buffer.size() - offset);
    buffer[offset] = static_cast<uint8_t>(length & 0xFF);
    buffer[offset + 1] = static_cast<uint8_t>(length >> 8);
}

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedFileInfoStructVersion = 0x00010000;
constexpr uint32_t kFileVersionMostSignificant = 0x00010000; // 1.0
constexpr uint32_t kFileTypeApplication = 1;                  // VFT_APP
constexpr uint32_t kTranslationUsEnglishUnicode = 0x04B00409; // 0x0409, code page 1200
constexpr uint16_t kFixedFileInfoLength = 52;

// What a settings object without "project-details" reads as: null, which is no object.
const nlohmann::json kNoDetails;

void AppendFixedFileInfo(VersionBuffer& buffer)
{
    const uint32_t fields[13] = {
        kFixedFileInfoSignature,
        kFixedFileInfoStructVersion,
        kFileVersionMostSignificant,
        0, // file version, low part
        0, // product version, high part
        0, // product version, low part
        0, // flags mask
        0, // flags
        0, // OS
        kFileTypeApplication,
        0, // subtype
        0, // date, high part
        0, // date, low part
    };
    for (uint32_t field : fields)
        AppendUInt32(buffer, field);
}

} // namespace

std::string GetJsonString(const nlohmann::json& object, const std::string& key)
{
    if (!object.is_object())
        return std::string();
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::string();
    return member->get<std::string>();
}

void AlignBuffer4(VersionBuffer& buffer)
{
    while (buffer.size() % 4 != 0)
        buffer.push_back(0);
}

uint32_t BeginVersionBlock(VersionBuffer& buffer, const std::wstring& key, uint16_t valueLength, uint16_t type)
{
    AlignBuffer4(buffer);
    const uint32_t offset = static_cast<uint32_t>(buffer.size());
    AppendUInt16(buffer, 0);
    AppendUInt16(buffer, valueLength);
    AppendUInt16(buffer, type);
    AppendText(buffer, key);
    AlignBuffer4(buffer);
    return offset;
}

void AddVersionString(VersionBuffer& buffer, const std::wstring& key, const std::wstring& value)
{
    const uint32_t offset = BeginVersionBlock(buffer, key, static_cast<uint16_t>(value.size() + 1), 1);
    AppendText(buffer, value);
    CloseVersionBlock(buffer, offset);
}

VersionBuffer BuildVersionResource(const nlohmann::json& settings)
{
    // The member is looked up, never copied: a copy recurses once per level of nesting, and
    // a settings file can nest a value deeply enough to overflow the stack. A settings
    // value that is not an object throws the library's type error; a missing member counts
    // like one that is not an object, and gives four empty texts.
    if (!settings.is_object())
        throw nlohmann::json::type_error::create(
            306, std::string("cannot use value() with ") + settings.type_name(), &settings);
    const auto member = settings.find("project-details");
    const nlohmann::json& details = member == settings.end() ? kNoDetails : *member;
    const std::string name = GetJsonString(details, "name");
    const std::string version = GetJsonString(details, "version");
    const std::string author = GetJsonString(details, "author");
    const std::string description = GetJsonString(details, "description");
    if (name.empty() && version.empty() && author.empty() && description.empty())
        return VersionBuffer();

    VersionBuffer buffer;
    const uint32_t root = BeginVersionBlock(buffer, L"VS_VERSION_INFO", kFixedFileInfoLength, 0);
    AlignBuffer4(buffer);
    AppendFixedFileInfo(buffer);

    const uint32_t stringFileInfo = BeginVersionBlock(buffer, L"StringFileInfo", 0, 1);
    const uint32_t table = BeginVersionBlock(buffer, L"040904B0", 0, 1);
    const struct {
        const wchar_t* key;
        const std::string& text;
    } strings[] = {
        {L"ProductName", name},
        {L"ProductVersion", version},
        {L"CompanyName", author},
        {L"FileDescription", description},
    };
    for (const auto& entry : strings) {
        if (!entry.text.empty())
            AddVersionString(buffer, entry.key, Utf8ToWide(entry.text));
    }
    CloseVersionBlock(buffer, table);
    CloseVersionBlock(buffer, stringFileInfo);

    const uint32_t varFileInfo = BeginVersionBlock(buffer, L"VarFileInfo", 0, 1);
    const uint32_t translation = BeginVersionBlock(buffer, L"Translation", 4, 0);
    AppendUInt32(buffer, kTranslationUsEnglishUnicode);
    CloseVersionBlock(buffer, translation);
    CloseVersionBlock(buffer, varFileInfo);
    CloseVersionBlock(buffer, root);

    // The root's length is the whole buffer and every other length is smaller, so a
    // buffer within the limit has no wrapped length anywhere.
    if (buffer.size() > kMaxVersionBlockLength)
        return VersionBuffer();
    return buffer;
}
