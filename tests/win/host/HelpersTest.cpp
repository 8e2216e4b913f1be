/*
 * Checks the Windows helper functions against the real system: path forms, whole-file reads,
 * resources, icons, DPI scaling and request paths. Table-driven cases hold pairs of input and
 * expected output, while the file cases first build their input in a TempFolder, which is emptied
 * and created by its constructor and deleted by its destructor. Its calls go through
 * ToExtendedLengthPath, so a fault in that helper would also upset the file cases. The icon cases
 * share one GDI+ session and take their PNG from this program's own resources, so they depend on
 * LoadResourceData as well.
 */
#include "win/Helpers.h"

#include "KernelFiles.h"

#include <gtest/gtest.h>

#include <gdiplus.h>
#include <knownfolders.h>
#include <winioctl.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A folder of this test's own under the temporary folder, emptied first; files are named
// by their UTF-8 path.
class TempFolder {
public:
    // The process id keeps test programs running at the same time apart, and the name keeps the
    // cases of one program apart: process 1234 with "nul" gets the folder
    // "host_win_tests_1234_nul".
    explicit TempFolder(const std::string& name)
        : TempFolder(TempPath(), "host_win_tests_" + std::to_string(GetCurrentProcessId()) + "_" + name)
    {
    }
    // The folder `name` in the folder `parent`, which must exist.
    TempFolder(const std::string& parent, const std::string& name) : path_(parent + "\\" + name)
    {
        // Process ids are reused, so a run that ended before its destructor could have left a
        // folder of this name; its files must not count as this test's.
        Remove();
        CreateDirectoryW(Wide(path_).c_str(), nullptr);
    }
    // Runs after a failed ASSERT too, since that only returns from the test body.
    ~TempFolder() { Remove(); }
    const std::string& path() const { return path_; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = path_ + "\\" + name;
        // CREATE_ALWAYS empties an existing file. The share mode of 0 shuts out other opens until
        // CloseHandle, so the handle has to be closed before a helper reads the file.
        HANDLE h = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << file;
        DWORD written = 0;
        // With no bytes, creating the file has already given the wanted empty file.
        if (!bytes.empty())
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return file;
    }
    // A file of `size` bytes that holds only "HEAD" at its start and "TAIL" at its end; the
    // rest is a hole, so it takes no room on disk.
    std::string WriteSparse(const std::string& name, uint64_t size) const
    {
        // The size must be at least 8, or the two marks would overlap; below 4 the unsigned
        // subtraction for the end mark would wrap.
        const std::string file = path_ + "\\" + name;
        HANDLE h = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << file;
        DWORD ignored = 0;
        // Has to come before the write far past the start, or the file system may allocate the
        // whole gap. The result is ignored: without sparse support the file reads the same but
        // takes its full size on disk.
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        WriteFile(h, "HEAD", 4, &ignored, nullptr);
        LARGE_INTEGER at;
        // The end mark finishes exactly at the size: for 0x7FFFFFFF it starts at 0x7FFFFFFB.
        // Moving the pointer past the end is allowed, and the following write is what extends the
        // file; the gap reads as zeros.
        at.QuadPart = static_cast<LONGLONG>(size - 4);
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        WriteFile(h, "TAIL", 4, &ignored, nullptr);
        CloseHandle(h);
        return file;
    }

private:
    static std::string TempPath()
    {
        wchar_t temp[MAX_PATH];
        // The count leaves out the final NUL: "C:\Temp\" gives 8, of which 7 characters are kept.
        // A failure gives 0, which is tested below so that the subtraction cannot wrap.
        const DWORD length = GetTempPathW(MAX_PATH, temp);
        // Without its trailing '\'.
        return WideToUtf8(std::wstring(temp, length > 0 ? length - 1 : 0));
    }
    static std::wstring Wide(const std::string& path) { return ToExtendedLengthPath(Utf8ToWide(path)); }
    void Remove() const { RemoveTree(Wide(path_)); }
    // Deletes a folder and everything in it; extended-length paths, so deep trees go too.
    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        // A folder that does not exist gives no search handle, and the removal at the end then
        // simply fails. That is the usual case when the constructor calls this.
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // These two entries stand for the folder itself and its parent, not for its
                // contents.
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(folder + L"\\" + name);
                else
                    DeleteFileW((folder + L"\\" + name).c_str());
            } while (FindNextFileW(search, &found));
            // The search holds the folder open, so it is closed before the folder is removed.
            // RemoveDirectoryW takes only empty folders, which is why the contents go first.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // UTF-8, without a trailing '\' and without the extended-length prefix, which Wide adds for
    // each call.
    std::string path_;
};

TEST(ExtendedLengthPaths, PrefixIsAddedOnceAndSlashesTurned)
{
    // The system does not turn '/' into '\' behind the "\\?\" prefix, so the helper must. Inputs
    // of up to three characters get no prefix here: "C:/" only becomes "C:\", and "\\a" stays,
    // while "\\ab" becomes "\\?\UNC\ab". Device paths starting with "\\.\" keep their own prefix.
    const struct {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"C:/app/www/index.html", L"\\\\?\\C:\\app\\www\\index.html"},
        {L"C:\\app\\", L"\\\\?\\C:\\app\\"},
        {L"\\\\?\\C:/app/x", L"\\\\?\\C:\\app\\x"},
        {L"C:\\", L"C:\\"},
        {L"C:/", L"C:\\"},
        {L"", L""},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"//server/share/app", L"\\\\?\\UNC\\server\\share\\app"},
        {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"//?/C:/app", L"\\\\?\\C:\\app"},
        {L"\\\\.\\C:\\app", L"\\\\.\\C:\\app"},
        {L"\\\\.\\pipe/name", L"\\\\.\\pipe\\name"},
        {L"\\\\ab", L"\\\\?\\UNC\\ab"},
        {L"\\\\a", L"\\\\a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToExtendedLengthPath(c.in), c.out) << WideToUtf8(c.in);
}

TEST(ExtendedLengthPaths, StripGivesBackThePlainForm)
{
    // "UNC" counts in either letter case, but only with the '\' after it: "\\?\UNCLE\x" is a plain
    // path and loses just four characters. "\\?" lacks the last '\' of the prefix and stays whole.
    const struct {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"\\\\?\\C:\\app\\Portico.exe", L"C:\\app\\Portico.exe"},
        {L"C:\\app\\Portico.exe", L"C:\\app\\Portico.exe"},
        {L"\\\\?\\", L""},
        {L"\\\\?", L"\\\\?"},
        {L"\\\\?\\UNC\\server\\share", L"\\\\server\\share"},
        {L"\\\\?\\unc\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"\\\\?\\UNC\\", L"\\\\"},
        {L"\\\\?\\UNCLE\\x", L"UNCLE\\x"},
        {L"\\\\server\\share", L"\\\\server\\share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripExtendedLengthPrefix(c.in), c.out) << WideToUtf8(c.in);
}

TEST(Resources, ExistingEmptyAndMissingResources)
{
    // An arbitrary mark, so that a size left alone can be told from one that was written.
    uint32_t size = 12345;
    const void* data = LoadResourceData("VellumData", "Present", size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(data, "hello", 5), 0);

    // Resource names are found whatever their letter case.
    size = 0;
    EXPECT_EQ(LoadResourceData("vellumdata", "present", size), data);

    // An empty and a missing resource both give null; only the size differs. It becomes 0 for the
    // empty one and keeps the caller's value for the missing one, so callers should set it
    // beforehand.
    size = 12345;
    EXPECT_EQ(LoadResourceData("VellumData", "Empty", size), nullptr);
    EXPECT_EQ(size, 0u);

    for (const auto& [type, name] : {std::pair{"VellumData", "PackageJson"}, std::pair{"Other", "Present"}}) {
        size = 12345;
        EXPECT_EQ(LoadResourceData(type, name, size), nullptr) << type << "/" << name;
        EXPECT_EQ(size, 12345u) << "size written for the missing " << type << "/" << name;
    }
}

TEST(Files, ExistenceSizeAndWholeReads)
{
    TempFolder folder("files");
    // The literal is split so that "6789" is not read as more hex digits of \xFF. The length is
    // given because the text would otherwise end at its NUL: 4 + 1 + 1 + 4 = 10 bytes.
    const std::string ten = folder.Write("ten.bin", std::string("0123\0\xFF" "6789", 10));
    const std::string empty = folder.Write("empty.txt", "");
    // An accented letter and a euro sign in UTF-8: the name is reached only if the helpers convert
    // from UTF-8 and not from the system's code page.
    const std::string named = folder.Write("caf\xC3\xA9 \xE2\x82\xAC.txt", "euro");
    const std::string missing = folder.path() + "\\missing.txt";

    EXPECT_TRUE(FileExists(ten));
    EXPECT_TRUE(FileExists(folder.path()));
    EXPECT_TRUE(FileExists(named));
    EXPECT_FALSE(FileExists(missing));

    // A size of 0 means an empty file, a folder or a missing file alike. FileExists separates the
    // missing one, but is true for folders too.
    EXPECT_EQ(GetFileSize32(ten), 10u);
    EXPECT_EQ(GetFileSize32(empty), 0u);
    EXPECT_EQ(GetFileSize32(folder.path()), 0u);
    EXPECT_EQ(GetFileSize32(missing), 0u);

    EXPECT_EQ(ReadWholeFile(ten), std::string("0123\0\xFF" "6789", 10));
    EXPECT_EQ(ReadWholeFile(named), "euro");
    EXPECT_EQ(ReadWholeFile(empty), "");
    EXPECT_EQ(ReadWholeFile(missing), "");
    EXPECT_EQ(ReadWholeFile(folder.path()), "");

    // Paths written with forward slashes reach the same file.
    std::string forward = ReplaceAll(ten, "\\", "/");
    EXPECT_TRUE(FileExists(forward));
    EXPECT_EQ(GetFileSize32(forward), 10u);
}

// A NUL in a path (a settings text can hold "\u0000") would end it early at the system
// call, which would reach the file named before the NUL: such a path names no file.
TEST(Files, PathsHoldingANulNameNoFile)
{
    TempFolder folder("nul");
    // The file has contents, so a call that stopped at the NUL would show by finding 6 bytes.
    const std::string file = folder.Write("assets.vlab", "bundle");
    for (const std::string& path : {file + std::string(1, '\0') + ".old", file + std::string(1, '\0'),
                                    folder.path() + std::string(1, '\0') + "\assets.vlab"}) {
        const std::string shown = ReplaceAll(path, std::string(1, '\0'), "<NUL>");
        EXPECT_FALSE(FileExists(path)) << shown;
        EXPECT_EQ(GetFileSize32(path), 0u) << shown;
        EXPECT_EQ(ReadWholeFile(path), "") << shown;
        EXPECT_EQ(GetFullPath(path), "") << shown;
    }
}

// Kernel files whose size on disk is not what a read gives: a whole read is what the file
// holds, or nothing when the read fails, never the size on disk padded with zeros.
TEST(Files, WholeReadsGiveWhatTheFileHolds)
{
    ExpectWholeReadsOfKernelFiles([](const char* path) { return ReadWholeFile(path); },
                                  [](const char* path) { return GetFileSize32(path); });
}

// A network share that the file calls reach as on Windows: under Wine, \\<server>\<share>
// is the folder dosdevices\unc\<server>\<share> of the prefix.
TEST(Files, NetworkPathsReachTheShare)
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix)
        GTEST_SKIP() << "no share to test on: Wine's dosdevices\\unc stands in for one";
    const std::string unc = "Z:" + ReplaceAll(prefix, "/", "\\") + "\\dosdevices\\unc";
    CreateDirectoryW(ToExtendedLengthPath(Utf8ToWide(unc)).c_str(), nullptr);
    const std::string server = "host-win-tests-" + std::to_string(GetCurrentProcessId());
    // The server folder must be declared first: the share is created inside it, and destruction in
    // reverse order removes the share before its parent.
    TempFolder serverFolder(unc, server);
    TempFolder share(serverFolder.path(), "share");
    share.Write("package.json", "{}");

    for (const std::string& file : {"\\\\" + server + "\\share\\package.json", "//" + server + "/share/package.json"}) {
        EXPECT_TRUE(FileExists(file)) << file;
        EXPECT_EQ(GetFileSize32(file), 2u) << file;
        EXPECT_EQ(ReadWholeFile(file), "{}") << file;
    }
}

TEST(Files, PathsLongerThanMaxPathWork)
{
    TempFolder folder("long");
    std::string deep = folder.path();
    // Each level adds 61 characters, 366 in all, which passes MAX_PATH (260) wherever the
    // temporary folder is. The levels are made one by one because CreateDirectoryW creates only
    // the last part of a path.
    for (int i = 0; i < 6; ++i) {
        deep += "\\" + std::string(60, static_cast<char>('a' + i));
        ASSERT_TRUE(CreateDirectoryW(ToExtendedLengthPath(Utf8ToWide(deep)).c_str(), nullptr)) << deep.size();
    }
    ASSERT_GT(deep.size(), static_cast<size_t>(MAX_PATH));
    // Write puts the folder and a '\' in front again, so both are cut off here.
    const std::string file = folder.Write(deep.substr(folder.path().size() + 1) + "\\deep.txt", "deep");
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(GetFileSize32(file), 4u);
    EXPECT_EQ(ReadWholeFile(file), "deep");
}

TEST(Files, FullPathsApplyDotSegmentsAsFileCallsDo)
{
    // Longer than a single file name may be, which is fine because the result is worked out from
    // the text alone. In the second case below, "." vanishes, the first ".." cancels "sub" and the
    // second cancels "x64". Surplus ".." stop at the drive or share root, and trailing dots and
    // spaces are dropped.
    const std::string longName(300, 'a');
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"C:\\app\\x64\\..\\shared.vlab", "C:\\app\\shared.vlab"},
        {"C:\\app\\x64\\./sub/../../shared.vlab", "C:\\app\\shared.vlab"},
        {"C:\\app\\..\\..\\shared.vlab", "C:\\shared.vlab"},
        {"C:\\app\\shared.vlab. .", "C:\\app\\shared.vlab"},
        {"\\\\server\\share\\x64\\..\\..\\shared.vlab", "\\\\server\\share\\shared.vlab"},
        // An empty "assets-path" leaves the folder itself, still ending with '\'.
        {"C:\\app\\", "C:\\app\\"},
        {"", ""},
        // Longer than MAX_PATH on the way in or out.
        {"C:\\app\\" + longName + "\\..\\shared.vlab", "C:\\app\\shared.vlab"},
        {"C:\\app\\" + longName + "\\.\\shared.vlab", "C:\\app\\" + longName + "\\shared.vlab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFullPath(c.in), c.out) << c.in;
}

TEST(Files, SizesAreLimitedTo31Bits)
{
    TempFolder folder("sparse");
    const uint64_t largest = 0x7FFFFFFF;
    const std::string justFits = folder.WriteSparse("largest.bin", largest);
    const std::string tooLarge = folder.WriteSparse("too-large.bin", largest + 1);

    // One byte over the limit gives nothing at all, not a shortened read.
    EXPECT_EQ(GetFileSize32(tooLarge), 0u);
    EXPECT_EQ(ReadWholeFile(tooLarge), "");

    EXPECT_EQ(GetFileSize32(justFits), largest);
    const std::string whole = ReadWholeFile(justFits);
    // Must stop the test on failure: compare throws when its start lies beyond the end of the
    // text.
    ASSERT_EQ(whole.size(), largest);
    EXPECT_EQ(whole.compare(0, 4, "HEAD"), 0);
    EXPECT_EQ(whole.compare(largest - 4, 4, "TAIL"), 0);
    EXPECT_EQ(whole[largest / 2], '\0');
}

// GDI+ is started once for the icon tests, as Portico starts it before loading its icon.
class Icons : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The token from startup is needed again at shutdown, so it is static like the two
        // functions using it. GDI+ objects must be gone before the shutdown.
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token); }

    // The tiny PNG (3 x 2 pixels) from this program's resources.
    static std::string TinyPng()
    {
        uint32_t size = 0;
        const void* data = LoadResourceData("TestImage", "TinyPng", size);
        return data ? std::string(static_cast<const char*>(data), size) : std::string();
    }
    static SIZE IconSize(HICON icon)
    {
        ICONINFO info = {};
        SIZE size = {0, 0};
        if (!GetIconInfo(icon, &info))
            return size;
        BITMAP bitmap = {};
        // The colour bitmap has the icon's own size, whereas the mask of a black and white icon is
        // twice as high.
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        size = {bitmap.bmWidth, bitmap.bmHeight};
        // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return size;
    }
    static ULONG_PTR token;
};
ULONG_PTR Icons::token = 0;

TEST_F(Icons, FromFileKeepsTheImageSize)
{
    const std::string png = TinyPng();
    ASSERT_FALSE(png.empty());
    TempFolder folder("icons");
    const std::string file = folder.Write("tiny.png", png);
    const std::string broken = folder.Write("broken.png", "not an image at all");

    HICON icon = LoadIconFromFile(file);
    ASSERT_NE(icon, nullptr);
    // A width unlike the height shows both a swap of the two and any scaling to a standard icon
    // size.
    const SIZE size = IconSize(icon);
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 2);
    DestroyIcon(icon);

    EXPECT_EQ(LoadIconFromFile(broken), nullptr);
    EXPECT_EQ(LoadIconFromFile(folder.path() + "\\missing.png"), nullptr);
}

TEST_F(Icons, FromStreamBorrowsTheStream)
{
    const std::string png = TinyPng();
    ASSERT_FALSE(png.empty());
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
    ASSERT_NE(stream, nullptr);
    HICON icon = LoadIconFromStream(stream);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconSize(icon).cx, 3);
    DestroyIcon(icon);
    // Still one reference, the one this test holds.
    stream->AddRef();
    // Release returns the count that is left. AddRef raised it to 2, so 1 here shows that loading
    // neither kept a reference nor released the caller's; the next call then frees the stream.
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u);

    const char garbage[] = "GIF? no, garbage";
    IStream* bad = SHCreateMemStream(reinterpret_cast<const BYTE*>(garbage), sizeof garbage);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(LoadIconFromStream(bad), nullptr);
    bad->Release();

    EXPECT_EQ(LoadIconFromStream(nullptr), nullptr);
}

TEST(ExecutablePath, PlainFullPathOfThisProgram)
{
    const std::string path = GetExecutablePath();
    ASSERT_GT(path.size(), 3u);
    // A drive letter is expected, so this case needs the program to be started from a drive and
    // not from a network share.
    EXPECT_EQ(path.compare(1, 2, ":\\"), 0) << path;
    EXPECT_EQ(path.find("\\\\?\\"), std::string::npos) << path;
    const std::string name = "\\host_win_tests.exe";
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(ToLowerAscii(path.substr(path.size() - name.size())), name) << path;
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(GetExecutablePath(), path);
}

TEST(KnownFolders, ExistingAndMissingFolders)
{
    const std::string local = GetKnownFolderPath(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    // Callers add their own '\' before a file name.
    EXPECT_NE(local.back(), '\\') << local;
    EXPECT_EQ(local.find("\\\\?\\"), std::string::npos) << local;
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(local).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << local;

    // Wine has no screenshots folder: the shell call fails.
    EXPECT_EQ(GetKnownFolderPath(FOLDERID_Screenshots), "");
}

TEST(WindowSizes, ScaleForDpiFollowsTheScreenAndClientSizesGrowByTheFrame)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(dpi, 0);
    // The expected value is computed from the screen's actual DPI, so the case holds on any
    // display setting; 7 and -7 bring in rounding on both sides of zero.
    for (int32_t value : {0, 7, -7, 100, 1024})
        EXPECT_EQ(ScaleForDpi(value), ScaleByDpiFactor(value, DpiScaleFactor(dpi))) << value << " at " << dpi;

    int32_t width = 0, height = 0;
    ClientToWindowSize(800, 600, 0, 0, width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    ClientToWindowSize(800, 600, WS_OVERLAPPEDWINDOW, 0, width, height);
    // Frame sizes depend on system settings, so the system is asked for them. The rectangle grows
    // on both sides: a left of -8 and a right of 808 would make a width of 816.
    RECT expected = {0, 0, 800, 600};
    AdjustWindowRectEx(&expected, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // Without this, the comparisons below would also pass if neither call had added a frame.
    EXPECT_GT(height, 600);
    EXPECT_EQ(width, expected.right - expected.left);
    EXPECT_EQ(height, expected.bottom - expected.top);
}

// The request path as the serving code gets it: UTF-8 in, UTF-8 out, and the escaped text
// itself when the unescape fails.
TEST(RequestPaths, UnescapeFromAndToUtf8)
{
    // The length limit applies to the unescaped text. The last two inputs below are both 2050
    // characters long: one shrinks to 2046 and is unescaped, the other would give 2048 and comes
    // back escaped.
    const std::string long2047(2047, 'a');
    // Malformed escapes and '+' stay as they are, a lone %C3 is not valid UTF-8 and becomes the
    // replacement character U+FFFD, and %00 ends the result.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"index.html", "index.html"},
        {"my%20file.png", "my file.png"},
        {"price%E2%82%AC.png", "price\xE2\x82\xAC.png"},
        {"caf\xC3\xA9%2Fx", "caf\xC3\xA9/x"},
        {"100%zz+1%2", "100%zz+1%2"},
        {"%C3", "\xEF\xBF\xBD"},
        {"index.html%00.png", "index.html"},
        {long2047, long2047},
        {long2047 + "a", long2047 + "a"},
        {long2047.substr(3) + "%20%20", long2047.substr(3) + "  "},
        {long2047 + "%20", long2047 + "%20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeRequestPath(c.in), c.out) << c.in.substr(0, 40);
}

} // namespace
