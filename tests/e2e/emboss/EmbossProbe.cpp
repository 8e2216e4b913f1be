// Test tool for the Emboss update tests: runs the folder update on folders laid out by a
// driver, and sets up or reads back resources with the Windows resource functions alone.
//
//   emboss_probe REQUEST.json RESPONSE.json
//
// REQUEST is an object with any of these members, handled in this order:
//   "seed":   [{"exe", "resources": [{"type", "name", "language", "hex"}]}]  adds
//             resources with one resource-update transaction per executable;
//   "update": [[appFolder, subfolder], ...]  UpdateExecutableInFolder for each pair;
//   "read":   [{"exe", "queries": [{"type", "name", "language"}]}]  loads the file as
//             data and looks each resource up; a query without "language" uses
//             FindResourceW, as Portico finds its own resources.
// A "type" or "name" is a number (an integer id) or a text. RESPONSE holds "update": the
// results, and "read": per executable the found bytes as hex (null when not found) and
// "version": what the system's version functions read from the file (null when none).
#include "ExecutableUpdate.h"
#include "TextConversion.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Keeps a text name alive while its pointer is used as a resource name.
struct ResourceName {
    std::wstring text;
    LPCWSTR pointer = nullptr;
    explicit ResourceName(const json& value)
    {
        if (value.is_number()) {
            pointer = MAKEINTRESOURCEW(value.get<int>());
        } else {
            text = Utf8ToWide(value.get<std::string>());
            pointer = text.c_str();
        }
    }
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex;
}

json Seed(const json& target)
{
    const std::wstring exe = Utf8ToWide(target.at("exe").get<std::string>());
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    if (update == nullptr)
        return false;
    bool ok = true;
    for (const json& resource : target.at("resources")) {
        const ResourceName type(resource.at("type"));
        const ResourceName name(resource.at("name"));
        std::string bytes = FromHex(resource.at("hex").get<std::string>());
        ok = UpdateResourceW(update, type.pointer, name.pointer, resource.at("language").get<WORD>(), &bytes[0],
                             static_cast<DWORD>(bytes.size())) && ok;
    }
    return EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok;
}

json ReadVersion(const std::wstring& exe)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    if (size == 0)
        return nullptr;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data()))
        return nullptr;
    json version = json::object();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        version["fixed"] = {fixed->dwSignature,      fixed->dwStrucVersion,     fixed->dwFileVersionMS,
                            fixed->dwFileVersionLS,  fixed->dwProductVersionMS, fixed->dwProductVersionLS,
                            fixed->dwFileFlagsMask,  fixed->dwFileFlags,        fixed->dwFileOS,
                            fixed->dwFileType,       fixed->dwFileSubtype,      fixed->dwFileDateMS,
                            fixed->dwFileDateLS};
    }
    DWORD* translation = nullptr;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) && length >= 4)
        version["translation"] = translation[0];
    json strings = json::object();
    for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"CompanyName", L"FileDescription",
                               L"FileVersion", L"LegalCopyright"}) {
        wchar_t* value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            strings[WideToUtf8(key)] = WideToUtf8(value);
    }
    version["strings"] = strings;
    return version;
}

json Read(const json& target)
{
    const std::wstring exe = Utf8ToWide(target.at("exe").get<std::string>());
    json result = {{"resources", json::array()}, {"version", ReadVersion(exe)}};
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    for (const json& query : target.at("queries")) {
        const ResourceName type(query.at("type"));
        const ResourceName name(query.at("name"));
        HRSRC found = nullptr;
        if (module != nullptr) {
            found = query.contains("language")
                        ? FindResourceExW(module, type.pointer, name.pointer, query.at("language").get<WORD>())
                        : FindResourceW(module, name.pointer, type.pointer);
        }
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (found && bytes)
            result["resources"].push_back(ToHex(bytes, SizeofResource(module, found)));
        else
            result["resources"].push_back(nullptr);
    }
    if (module != nullptr)
        FreeLibrary(module);
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: emboss_probe REQUEST.json RESPONSE.json\n");
        return 2;
    }
    std::ifstream in(std::filesystem::path(argv[1]), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const json request = json::parse(text.str());
    json response = json::object();
    if (request.contains("seed")) {
        response["seed"] = json::array();
        for (const json& target : request["seed"])
            response["seed"].push_back(Seed(target));
    }
    if (request.contains("update")) {
        response["update"] = json::array();
        for (const json& pair : request["update"])
            response["update"].push_back(UpdateExecutableInFolder(pair.at(0).get<std::string>(), pair.at(1).get<std::string>()));
    }
    if (request.contains("read")) {
        response["read"] = json::array();
        for (const json& target : request["read"])
            response["read"].push_back(Read(target));
    }
    std::ofstream out(std::filesystem::path(argv[2]), std::ios::binary);
    out << response.dump(1, ' ', true);
    return out ? 0 : 1;
}
