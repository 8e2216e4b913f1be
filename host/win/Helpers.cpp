#include "win/Helpers.h"

#include <gdiplus.h>
#include <pathcch.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "core/RequestPath.h"

namespace {

const wchar_t ExtendedLengthPrefix[] = L"\\\\?\\";
const size_t ExtendedLengthPrefixLength = 4;
// The extended-length form of a network path "\\server\share" is "\\?\UNC\server\share".
const wchar_t NetworkPrefix[] = L"\\\\?\\UNC\\";
const size_t NetworkPrefixLength = 8;
// Device paths "\\.\" are absolute already and passed on as they are.
const wchar_t DevicePrefix[] = L"\\\\.\\";

bool StartsWith(const std::wstring& path, const wchar_t* prefix, size_t length)
{
    return path.size() >= length && path.compare(0, length, prefix) == 0;
}

bool HasExtendedLengthPrefix(const std::wstring& path)
{
    return StartsWith(path, ExtendedLengthPrefix, ExtendedLengthPrefixLength);
}

// "UNC" in any letter case, as the system looks that name up.
bool HasNetworkPrefix(const std::wstring& path)
{
    // Offset 4 and length 8 - 4 = 4 leave just "UNC\" for the comparison that ignores case.
    return HasExtendedLengthPrefix(path) && path.size() >= NetworkPrefixLength &&
           _wcsnicmp(path.c_str() + ExtendedLengthPrefixLength, NetworkPrefix + ExtendedLengthPrefixLength,
                     NetworkPrefixLength - ExtendedLengthPrefixLength) == 0;
}

// The form every file call of the host takes.
std::wstring FilePath(const std::string& path)
{
    // The prefix lifts the MAX_PATH limit but also stops the system from resolving "." and "..",
    // so a path should be full before it gets here; GetFullPath can make it so.
    return ToExtendedLengthPath(Utf8ToWide(path));
}

// Turns a decoded GDI+ bitmap into an icon of its own size and disposes of the bitmap.
HICON IconFromBitmap(Gdiplus::GpBitmap* bitmap)
{
    HICON icon = nullptr;
    const Gdiplus::GpStatus status = Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon);
    // Disposed of before the status is examined, so the bitmap is released on failure too.
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return status == Gdiplus::Ok ? icon : nullptr;
}

// The screen's scale factor; 0.0 until a non-zero DPI has been read.
float dpiFactor = 0.0f;

} // namespace

std::wstring ToExtendedLengthPath(const std::wstring& path)
{
    // Judged with '/' already read as '\', as the system reads a plain path: "//server/share"
    // is a network path too.
    std::wstring turned = path;
    std::replace(turned.begin(), turned.end(), L'/', L'\\');
    // The prefix tests keep a path that is converted twice from being prefixed twice.
    if (turned.size() < ExtendedLengthPrefixLength || HasExtendedLengthPrefix(turned) ||
        StartsWith(turned, DevicePrefix, ExtendedLengthPrefixLength))
        return turned;
    // NetworkPrefix ends in a backslash, so both leading ones are dropped: "//server/share"
    // becomes "\\?\UNC\server\share".
    if (turned[0] == L'\\' && turned[1] == L'\\')
        return NetworkPrefix + turned.substr(2);
    return ExtendedLengthPrefix + turned;
}

std::wstring StripExtendedLengthPrefix(const std::wstring& path)
{
    // Tested first, since such a path also begins with "\\?\" and the plain strip would leave
    // "UNC\server\share".
    if (HasNetworkPrefix(path))
        return L"\\\\" + path.substr(NetworkPrefixLength);
    return HasExtendedLengthPrefix(path) ? path.substr(ExtendedLengthPrefixLength) : path;
}

bool NamesNoFile(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

const void* LoadResourceData(const std::string& type, const std::string& name, uint32_t& size)
{
    const std::wstring wideType = Utf8ToWide(type);
    const std::wstring wideName = Utf8ToWide(name);
    // FindResourceW takes the name before the type, the reverse of this function's parameters.
    HRSRC resource = FindResourceW(nullptr, wideName.c_str(), wideType.c_str());
    if (!resource)
        return nullptr;
    size = SizeofResource(nullptr, resource);
    if (size == 0)
        return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (!loaded)
        return nullptr;
    // The memory belongs to the loaded module, so there is nothing to unlock or free.
    return LockResource(loaded);
}

std::string GetFullPath(const std::string& path)
{
    if (NamesNoFile(path))
        return std::string();
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty())
        return std::string();
    // Asked for the size first, so that a result longer than MAX_PATH is not refused.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::string();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return std::string();
    full.resize(length);
    return WideToUtf8(full);
}

bool FileExists(const std::string& path)
{
    if (NamesNoFile(path))
        return false;
    return GetFileAttributesW(FilePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t GetFileSize32(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (NamesNoFile(path) || !GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Sizes are signed 32-bit values throughout the host.
    return size > 0x7FFFFFFFu ? 0 : size;
}

std::string ReadWholeFile(const std::string& path)
{
    FILE* file = nullptr;
    if (NamesNoFile(path) || _wfopen_s(&file, FilePath(path).c_str(), L"rbS") != 0 || !file)
        return std::string();
    const uint64_t size = GetFileSize32(path);
    std::string data;
    if (size > 0) {
        data.assign(static_cast<size_t>(size), '\0');
        // One read of the size the file had when it was looked up. Fewer bytes come back
        // at the end of a file that is shorter than that size (it shrank meanwhile, or its
        // size is not its content): those bytes are what it holds. A read error gives what
        // a file that cannot be opened gives. Never the zeros the buffer started with.
        const size_t read = fread(&data[0], 1, data.size(), file);
        if (read < data.size())
            data.resize(ferror(file) ? 0 : read);
    }
    fclose(file);
    return data;
}

HICON LoadIconFromFile(const std::string& path)
{
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (NamesNoFile(path))
        return nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromFile(FilePath(path).c_str(), &bitmap) != Gdiplus::Ok || !bitmap)
        return nullptr;
    return IconFromBitmap(bitmap);
}

HICON LoadIconFromStream(IStream* stream)
{
    if (!stream)
        return nullptr;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap) != Gdiplus::Ok || !bitmap)
        return nullptr;
    return IconFromBitmap(bitmap);
}

std::string GetExecutablePath()
{
    static std::string cached;
    if (!cached.empty())
        return cached;
    const DWORD units = 32767;
    std::vector<wchar_t> modulePath(units, L'\0');
    std::vector<wchar_t> canonical(units, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, modulePath.data(), units);
    // A truncated path is reported as the full buffer size, so that length counts as a failure.
    if (length == 0 || length >= units)
        return std::string();
    if (FAILED(PathCchCanonicalizeEx(canonical.data(), units, modulePath.data(), PATHCCH_ALLOW_LONG_PATHS)))
        return std::string();
    // Stored only after every step has succeeded, which is what lets a failed call be tried again.
    cached = WideToUtf8(StripExtendedLengthPrefix(canonical.data()));
    return cached;
}

std::string GetKnownFolderPath(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::string folder;
    if (SUCCEEDED(result) && path)
        folder = WideToUtf8(StripExtendedLengthPrefix(path));
    // The shell's buffer is freed whether the call succeeded or not.
    CoTaskMemFree(path);
    return folder;
}

int32_t ScaleForDpi(int32_t value)
{
    // Once the factor is non-zero it is reused, so a DPI change during the run is not picked up.
    if (dpiFactor == 0.0f) {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        dpiFactor = DpiScaleFactor(dpi);
    }
    return ScaleByDpiFactor(value, dpiFactor);
}

void ClientToWindowSize(int32_t clientWidth, int32_t clientHeight, DWORD style, DWORD exStyle,
                        int32_t& windowWidth, int32_t& windowHeight)
{
    RECT rect = {0, 0, clientWidth, clientHeight};
    // The rectangle grows outward from the origin, so left and top can turn negative: with 8
    // pixels of border on either side, a client width of 800 spans -8 to 808 and the difference is
    // 816.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    windowWidth = rect.right - rect.left;
    windowHeight = rect.bottom - rect.top;
}

std::string UnescapeRequestPath(const std::string& relativePart)
{
    const std::wstring wide = Utf8ToWide(relativePart);
    // wchar_t is 16 bits on Windows, so units are copied one for one between the two string types.
    const std::optional<std::u16string> unescaped =
        UrlUnescapeUtf8(std::u16string(wide.begin(), wide.end()), RequestPathUnescapeUnits);
    if (!unescaped)
        return relativePart;
    // The unescaped text is NUL-terminated, so an escaped NUL ends it.
    std::wstring result(unescaped->begin(), unescaped->end());
    // wcslen counts up to the first NUL, so "a%00b" is cut to "a".
    result.resize(wcslen(result.c_str()));
    return WideToUtf8(result);
}
