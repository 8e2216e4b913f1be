#include "ExecutableUpdate.h"

#include "AssetBundleReader.h"
#include "Files.h"
#include "IconResources.h"
#include "TextConversion.h"
#include "VersionResource.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <optional>

const std::vector<int32_t> kIconSizes = {16, 32, 64, 128, 256};

const std::vector<std::string> kSkippedExecutables = {
    "notification_helper.exe", "dxwebsetup.exe", "emboss.exe", "tinct.exe", "bullion.exe",
};

namespace {

constexpr WORD kNeutralLanguage = 0;
constexpr WORD kUsEnglish = 0x0409;
constexpr const wchar_t* kDataType = L"VellumData";

// Icon ids and the group directory's count are 16-bit; an integer resource name must
// also stay below 0x10000, or Windows would take it for a text pointer.
constexpr size_t kMaxIcons = 0xFFFF;

constexpr size_t kGroupHeaderSize = 6;
constexpr size_t kGroupEntrySize = 14;

// An icon's "width" or "height" as a 32-bit integer, as the JSON library converts a
// number: integers keep their low 32 bits, fractions are cut toward zero, booleans give
// 1 or 0. A fraction beyond the 32-bit range matches no icon size, so it maps to a value
// that none matches instead of an undefined conversion.
int32_t ReadIconDimension(const nlohmann::json& element, const char* key)
{
    const nlohmann::json& value = element.at(key);
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(number);
    }
    return value.get<int32_t>();
}

bool IsAcceptedIconSize(int32_t size)
{
    return std::find(kIconSizes.begin(), kIconSizes.end(), size) != kIconSizes.end();
}

void PutUInt16(std::vector<uint8_t>& buffer, size_t offset, uint16_t value)
{
    buffer[offset] = static_cast<uint8_t>(value & 0xFF);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutUInt32(std::vector<uint8_t>& buffer, size_t offset, uint32_t value)
{
    PutUInt16(buffer, offset, static_cast<uint16_t>(value & 0xFFFF));
    PutUInt16(buffer, offset + 2, static_cast<uint16_t>(value >> 16));
}

// UpdateResourceW takes a null pointer with 0 bytes as a removal, so an empty resource
// is written from a pointer to this byte instead.
uint8_t g_emptyData = 0;

BOOL WriteResource(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language, const void* bytes, size_t size)
{
    void* data = size == 0 ? &g_emptyData : const_cast<void*>(bytes);
    return UpdateResourceW(update, type, name, language, data, static_cast<DWORD>(size));
}

BOOL WriteResource(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language, const std::string& bytes)
{
    return WriteResource(update, type, name, language, bytes.data(), bytes.size());
}

void RemoveResource(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language)
{
    UpdateResourceW(update, type, name, language, nullptr, 0);
}

// The settings of one folder, read before its executable is looked for.
struct FolderSettings {
    std::string text;
    std::string bundleType;
    std::string bundlePath;
    std::string extensionsPath;
    bool bundleOpened = false;
    VersionBuffer versionBlock;
    std::vector<AppIcon> icons;
};

// Parses the settings text and builds the icon list. Throws on malformed settings or a
// malformed bundle; returns false when "vl-app-icons" is not an array.
bool ReadFolderSettings(const std::string& folder, FolderSettings& settings, AssetBundleReader& bundle)
{
    // Strict JSON, read only up to the text's first NUL byte.
    const nlohmann::json root = nlohmann::json::parse(settings.text.c_str());
    settings.versionBlock = BuildVersionResource(root);

    const nlohmann::json& bundleSettings = root.at("bundle");
    settings.bundleType = bundleSettings.at("type").get<std::string>();
    if (settings.bundleType == "asset-bundle" || settings.bundleType == "single-file") {
        settings.bundlePath = folder + bundleSettings.at("assets-path").get<std::string>();
        if (FILE* file = OpenFileToRead(settings.bundlePath, L"rb")) {
            // The reader owns the stream from here on, also when the bundle is malformed.
            bundle.OpenFromFile(file, static_cast<uint64_t>(GetFileSize32(settings.bundlePath)));
            settings.bundleOpened = true;
        }
    }
    if (settings.bundleType == "single-file" && bundleSettings.contains("extensions-path"))
        settings.extensionsPath = folder + bundleSettings.at("extensions-path").get<std::string>();

    const auto iconList = root.find("vl-app-icons");
    if (iconList == root.end() || !iconList->is_array())
        return false;
    int32_t nextId = 1;
    for (const nlohmann::json& element : *iconList) {
        const std::string src = element.at("src").get<std::string>();
        const int32_t width = ReadIconDimension(element, "width");
        const int32_t height = ReadIconDimension(element, "height");
        if (width == height && IsAcceptedIconSize(width)) {
            settings.icons.push_back(AppIcon{src, width, nextId});
            ++nextId;
        }
    }
    return true;
}

// One icon's image: the bundle entry when a bundle is open, else the loose file. False
// when the image cannot be had (the update is then discarded).
bool ReadIconImage(const std::string& folder, const FolderSettings& settings, AssetBundleReader& bundle,
                   const AppIcon& icon, std::string& image)
{
    if (settings.bundleOpened) {
        const AssetBundleFileInfo entry = bundle.FindFile(icon.src);
        if (!entry.found)
            return false;
        // The bundle passed the 32-bit size test when it was opened, so every entry
        // fits in a 32-bit count.
        image.assign(static_cast<size_t>(entry.size), '\0');
        uint8_t none = 0;
        bundle.Seek(bundle.blobOffset + entry.offset);
        bundle.ReadBytes(image.empty() ? static_cast<void*>(&none) : &image[0], static_cast<uint32_t>(entry.size));
        return true;
    }
    image = ReadWholeFile(folder + icon.src);
    return !image.empty();
}

// Writes the whole file as the "VellumData" resource `name` and lists it for deletion
// after the commit (which deletes it only when it lies inside the folder). The write's
// outcome, or nothing when the file is missing or empty.
std::optional<bool> EmbedFile(HANDLE update, LPCWSTR name, const std::string& path,
                              std::vector<std::string>& deletions)
{
    const std::string bytes = ReadWholeFile(path);
    if (bytes.empty())
        return std::nullopt;
    const bool written = WriteResource(update, kDataType, name, kNeutralLanguage, bytes) != FALSE;
    deletions.push_back(path);
    return written;
}

// Stages every resource of the update. False when the update must be discarded. Throws
// on a bundle read error, which also discards.
bool StageResources(HANDLE update, const std::string& folder, const FolderSettings& settings,
                    AssetBundleReader& bundle, std::vector<std::string>& deletions)
{
    const size_t count = settings.icons.size();
    std::vector<uint8_t> group(kGroupHeaderSize + kGroupEntrySize * count, 0);
    PutUInt16(group, 0, 0); // reserved
    PutUInt16(group, 2, 1); // resource type: icon
    PutUInt16(group, 4, static_cast<uint16_t>(count));

    for (size_t i = 0; i < count; ++i) {
        const AppIcon& icon = settings.icons[i];
        std::string image;
        if (!ReadIconImage(folder, settings, bundle, icon, image))
            return false;
        LPCWSTR id = MAKEINTRESOURCEW(icon.id);
        if (!WriteResource(update, RT_ICON, id, kNeutralLanguage, image))
            return false;
        if (HasEnglishIconResource(id))
            RemoveResource(update, RT_ICON, id, kUsEnglish);

        const size_t entry = kGroupHeaderSize + kGroupEntrySize * i;
        const uint8_t dimension = icon.size == 256 ? 0 : static_cast<uint8_t>(icon.size);
        group[entry + 0] = dimension; // width
        group[entry + 1] = dimension; // height
        // colour count, reserved, planes and bits per pixel stay 0
        PutUInt32(group, entry + 8, static_cast<uint32_t>(image.size()));
        PutUInt16(group, entry + 12, static_cast<uint16_t>(icon.id));
    }

    for (const ExistingResource& record : g_existingResources) {
        if (record.type != 14) // RT_GROUP_ICON
            continue;
        LPCWSTR name = record.isIntegerId ? MAKEINTRESOURCEW(record.id) : record.name.c_str();
        RemoveResource(update, RT_GROUP_ICON, name, record.language);
    }

    bool ok = WriteResource(update, RT_GROUP_ICON, L"MAINICON", kNeutralLanguage, group.data(), group.size()) != FALSE;
    if (!settings.versionBlock.empty()) {
        ok = WriteResource(update, RT_VERSION, MAKEINTRESOURCEW(1), kUsEnglish, settings.versionBlock.data(),
                           settings.versionBlock.size()) != FALSE && ok;
    }

    if (settings.bundleType == "single-file") {
        // Listed even when the text came from "icons.json": an empty "package.json" goes
        // too, and Portico then runs from its embedded settings alone.
        deletions.push_back(folder + "package.json");
        ok = WriteResource(update, kDataType, L"PackageJson", kNeutralLanguage, settings.text) != FALSE && ok;

        // The bundle must be there; the extensions only when their file has any bytes.
        ok = EmbedFile(update, L"AssetBundle", settings.bundlePath, deletions).value_or(false) && ok;
        if (!settings.extensionsPath.empty())
            ok = EmbedFile(update, L"Extensions", settings.extensionsPath, deletions).value_or(true) && ok;
    }
    return ok;
}

} // namespace

std::string FindExecutableInFolder(const std::string& folder, const std::vector<std::string>& skipped)
{
    WIN32_FIND_DATAW entry = {};
    HANDLE listing = FindFirstFileW(Utf8ToWide(folder + "*.exe").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE)
        return std::string();
    std::string result;
    do {
        const std::string name = WideToUtf8(entry.cFileName);
        std::wstring lowerWide = Utf8ToWide(name);
        for (wchar_t& unit : lowerWide)
            unit = static_cast<wchar_t>(towlower(unit));
        const std::string lower = WideToUtf8(lowerWide);
        if (std::find(skipped.begin(), skipped.end(), lower) == skipped.end()) {
            result = name;
            break;
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return result;
}

namespace {

// The update of one folder; UpdateExecutableInFolder turns what it throws into the empty
// result.
std::string UpdateFolder(const std::string& appFolder, const std::string& subfolder)
{
    const std::string folder = appFolder + subfolder;
    FolderSettings settings;
    settings.text = ReadWholeFile(folder + "package.json");
    if (settings.text.empty())
        settings.text = ReadWholeFile(folder + "icons.json");
    if (settings.text.empty())
        return std::string();

    // Declared before everything that may throw, so that an open bundle stream is closed
    // on every way out.
    AssetBundleReader bundle;
    if (!ReadFolderSettings(folder, settings, bundle))
        return std::string();
    if (settings.icons.empty() || settings.icons.size() > kMaxIcons)
        return std::string();

    const std::string exeName = FindExecutableInFolder(folder, kSkippedExecutables);
    if (exeName.empty())
        return std::string();
    const std::string exePath = folder + exeName;

    ScanIconResources(exePath);
    HANDLE update = BeginUpdateResourceW(Utf8ToWide(exePath).c_str(), FALSE);
    if (update == nullptr)
        return std::string();

    std::vector<std::string> deletions;
    bool staged = false;
    try {
        staged = StageResources(update, folder, settings, bundle, deletions);
    } catch (...) {
        staged = false;
    }
    if (!staged) {
        EndUpdateResourceW(update, TRUE);
        return std::string();
    }

    const bool committed = EndUpdateResourceW(update, FALSE) != FALSE;
    // The bundle file is closed before it may be deleted.
    bundle.Clear();
    if (!committed)
        return std::string();
    // The settings' paths may lead anywhere with "..": what they name was embedded, but
    // only files inside the folder being finished are Emboss's to delete. A bundle shared
    // by several folders, or any file beside the export, stays. Nor is the executable just
    // updated ever deleted, should the settings name it as a file to embed.
    for (const std::string& path : deletions) {
        if (IsPathInsideFolder(path, folder) && !IsSamePath(path, exePath))
            DeleteFileW(Utf8ToWide(path).c_str());
    }
    return subfolder + exeName;
}

} // namespace

std::string UpdateExecutableInFolder(const std::string& appFolder, const std::string& subfolder)
{
    // Every failure of one folder, thrown or not, leaves only that folder out of the
    // report: malformed settings or bundles, and files too large to hold in memory.
    try {
        return UpdateFolder(appFolder, subfolder);
    } catch (...) {
        return std::string();
    }
}
