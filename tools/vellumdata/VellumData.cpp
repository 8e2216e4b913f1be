// vellumdata: writes the single-file resources into a copy of Portico.exe, the way the
// export finisher embeds them, so that single-file mode can be exercised on its own.
//
//   vellumdata EXE [--package-json FILE] [--asset-bundle FILE] [--extensions FILE]
//
// Each named file becomes the resource of that name ("PackageJson", "AssetBundle",
// "Extensions") of type "VellumData", language neutral, holding the file's bytes exactly.
// Resources that are not named stay as they are.
// Exit code 0 on success; 1, with a line on standard error, on any failure.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

bool ReadFileBytes(const std::wstring& path, std::string& bytes)
{
    FILE* file = nullptr;
    if (_wfopen_s(&file, path.c_str(), L"rb") != 0 || !file)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

int Fail(const wchar_t* what, const std::wstring& detail)
{
    fwprintf(stderr, L"vellumdata: %ls %ls (error %lu)\n", what, detail.c_str(), GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || (argc - 2) % 2 != 0) {
        fwprintf(stderr, L"usage: vellumdata EXE [--package-json FILE] [--asset-bundle FILE] [--extensions FILE]\n");
        return 1;
    }
    std::vector<std::pair<std::wstring, std::string>> resources;
    for (int i = 2; i < argc; i += 2) {
        std::wstring option = argv[i];
        std::wstring name;
        if (option == L"--package-json")
            name = L"PackageJson";
        else if (option == L"--asset-bundle")
            name = L"AssetBundle";
        else if (option == L"--extensions")
            name = L"Extensions";
        else
            return Fail(L"unknown option", option);
        std::string bytes;
        if (!ReadFileBytes(argv[i + 1], bytes))
            return Fail(L"cannot read", argv[i + 1]);
        resources.emplace_back(name, std::move(bytes));
    }

    HANDLE update = BeginUpdateResourceW(argv[1], FALSE);
    if (!update)
        return Fail(L"cannot open for update", argv[1]);
    for (auto& [name, bytes] : resources) {
        if (!UpdateResourceW(update, L"VellumData", name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                             bytes.data(), DWORD(bytes.size()))) {
            EndUpdateResourceW(update, TRUE);
            return Fail(L"cannot write resource", name);
        }
    }
    if (!EndUpdateResourceW(update, FALSE))
        return Fail(L"cannot commit the update of", argv[1]);
    return 0;
}
