#include "Files.h"

#include "TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// A path that holds a NUL character names no file: the system calls take NUL-terminated
// text and would reach the file named by the part before the NUL. The settings can put
// one into a path (the JSON escape "\u0000"), and every helper here answers such a path
// as one that cannot be examined, opened or resolved.
bool NamesNoFile(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

// The full path of `path` as the file functions would resolve it, in the extended-length
// form ("\\?\C:\..." or "\\?\UNC\server\share\..."). Empty when it does not resolve to a
// drive or network path: device paths and paths already in the extended-length form are
// passed to the system unresolved, so they are never taken for paths inside a folder.
std::wstring ExtendedFullPath(const std::string& path)
{
    if (NamesNoFile(path))
        return std::wstring();
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty())
        return std::wstring();
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    full.resize(length);
    const bool drive = full.size() >= 3 && full[1] == L':' && full[2] == L'\\';
    if (drive)
        return L"\\\\?\\" + full;
    const bool network = full.size() > 2 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' &&
                         full[2] != L'.';
    if (network)
        return L"\\\\?\\UNC" + full.substr(1);
    return std::wstring();
}

// Whether the first `length` units of two resolved paths are the same, compared as
// Windows compares file names: ordinally, without regard to letter case.
bool SameLeadingUnits(const std::wstring& path, const std::wstring& other, size_t length)
{
    const int units = static_cast<int>(length);
    return CompareStringOrdinal(path.c_str(), units, other.c_str(), units, TRUE) == CSTR_EQUAL;
}

} // namespace

std::string GetExecutablePath()
{
    static std::string cachedPath;
    if (cachedPath.empty()) {
        wchar_t modulePath[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
        cachedPath = CanonicalPath(modulePath);
    }
    return cachedPath;
}

std::string CanonicalPath(const wchar_t* path)
{
    wchar_t canonicalPath[MAX_PATH] = {};
    PathCanonicalizeW(canonicalPath, path);
    return WideToUtf8(canonicalPath);
}

std::string GetFolderOfPath(const std::string& path)
{
    const size_t lastSeparator = path.rfind('\\');
    if (lastSeparator == std::string::npos)
        return path;
    return path.substr(0, lastSeparator + 1);
}

FILE* OpenFileToRead(const std::string& path, const wchar_t* mode)
{
    FILE* file = nullptr;
    if (NamesNoFile(path) || _wfopen_s(&file, Utf8ToWide(path).c_str(), mode) != 0)
        return nullptr;
    return file;
}

int32_t GetFileSize32(const std::string& path)
{
    // The 64-bit query, narrowed here: the runtime's 32-bit variant truncates the size of
    // a large file instead of failing, which would hand callers a wrong, wrapped size.
    struct _stat64 record = {};
    if (NamesNoFile(path) || _wstat64(Utf8ToWide(path).c_str(), &record) != 0)
        return 0;
    if (record.st_size < 0 || record.st_size > INT32_MAX)
        return 0;
    return static_cast<int32_t>(record.st_size);
}

std::string ReadWholeFile(const std::string& path)
{
    FILE* file = OpenFileToRead(path, L"rbS");
    if (file == nullptr)
        return std::string();
    // Closed on every way out: a size that this 32-bit process cannot hold throws here.
    const std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    std::string bytes;
    const int32_t size = GetFileSize32(path);
    if (size > 0) {
        bytes.assign(static_cast<size_t>(size), '\0');
        // One read of the size the file had when it was looked up. Fewer bytes come back
        // at the end of a file that is shorter than that size (it shrank meanwhile, or its
        // size is not its content): those bytes are what it holds. A read error gives what
        // a file that cannot be opened gives, so that it is neither embedded nor deleted.
        // Never the zeros the buffer started with.
        const size_t read = fread(&bytes[0], 1, bytes.size(), file);
        if (read < bytes.size())
            bytes.resize(ferror(file) ? 0 : read);
    }
    return bytes;
}

bool IsPathInsideFolder(const std::string& path, const std::string& folder)
{
    std::wstring resolvedFolder = ExtendedFullPath(folder);
    const std::wstring resolvedPath = ExtendedFullPath(path);
    if (resolvedFolder.empty() || resolvedPath.empty())
        return false;
    // Ending with '\', so that "C:\exp" does not hold "C:\export2\x".
    if (resolvedFolder.back() != L'\\')
        resolvedFolder += L'\\';
    return resolvedPath.size() > resolvedFolder.size() &&
           SameLeadingUnits(resolvedPath, resolvedFolder, resolvedFolder.size());
}

bool IsSamePath(const std::string& path, const std::string& other)
{
    const std::wstring resolvedPath = ExtendedFullPath(path);
    const std::wstring resolvedOther = ExtendedFullPath(other);
    return !resolvedPath.empty() && resolvedPath.size() == resolvedOther.size() &&
           SameLeadingUnits(resolvedPath, resolvedOther, resolvedPath.size());
}
