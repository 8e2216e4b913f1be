// Portico's entry: finds the app's settings, opens its asset bundle, checks for a WebView2
// runtime, loads the optional extension library, creates the hidden main window, starts
// the web view set-up and runs the message loop; then releases everything in a fixed
// order. It runs on the process's only thread, which becomes a COM single-threaded
// apartment and the WebView2 UI thread.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <WebView2.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "AssetBundleReader.h"
#include "app/ExtensionManager.h"
#include "app/Globals.h"
#include "app/VellumWebView.h"
#include "app/WndProc.h"
#include "core/AppSettings.h"
#include "win/Helpers.h"

ExtensionManager* g_extensionManager = nullptr;
VellumWebView* g_webView = nullptr;

namespace {

const wchar_t WindowClassName[] = L"WindowsPortico";
const wchar_t StartupCaption[] = L"Windows Portico";
const char ResourceType[] = "VellumData";
const char ContentSubfolder[] = "www\\";
const wchar_t FixedRuntimeFolder[] = L"webview2";

// The runtime vendor's public page from which end users download the WebView2 runtime.
const wchar_t RuntimeDownloadPage[] = L"https://developer.microsoft.com/microsoft-edge/webview2/consumer/";

const wchar_t SettingsMissingText[] =
    L"Failed to load package.json. Check the file is in the same folder as the app.";
const wchar_t SettingsInvalidText[] =
    L"Failed to parse package.json. Check the file has valid JSON and that all parameters are correct.";
const wchar_t NotBundledText[] =
    L"This app was exported for bundling in to a single file, but it has not been bundled yet. Run "
    L"'Emboss.exe' first to bundle this app.";
const wchar_t BundleUnreadableText[] = L"Error reading asset bundle";
const wchar_t FixedRuntimeMissingText[] =
    L"This app is set to \"fixed\" distribution mode, but the WebView2 control failed to initialize. Check "
    L"there is a valid fixed distribution of Microsoft Edge WebView2 runtime in the \"webview2\" subfolder.";
const wchar_t ExtensionsUnreadableText[] = L"Error reading extensions asset bundle";
const wchar_t RegisterClassFailedText[] = L"Failed to register window class";
const wchar_t CreateWindowFailedText[] = L"Failed to create window";

// A stopping start-up failure: a modal box with no owner window, then exit code 1.
int StopWith(const wchar_t* text, const wchar_t* caption, UINT icon)
{
    MessageBoxW(nullptr, text, caption, MB_OK | icon);
    return 1;
}

DWORD WindowStyle(const AppSettings& settings)
{
    if (!settings.caption)
        return WS_OVERLAPPED;
    if (!settings.resizable)
        return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    return WS_OVERLAPPEDWINDOW;
}

HICON LoadWindowIcon(HINSTANCE instance, const AppSettings& settings, AssetBundleReader& bundleReader,
                     bool bundleOpen, const std::string& appFolder)
{
    if (settings.icon.empty())
        return LoadIconW(instance, IDI_APPLICATION);
    HICON icon = nullptr;
    if (bundleOpen) {
        // An icon missing from the bundle is not looked for among the loose files.
        AssetBundleFileInfo entry = bundleReader.FindFile(ReplaceAll(settings.icon, "\\", "/"));
        if (entry.found) {
            IStream* stream =
                SHCreateMemStream(bundleReader.GetFileDataPointer(entry.offset), static_cast<UINT>(entry.size));
            icon = LoadIconFromStream(stream);
            if (stream)
                stream->Release();
        }
    } else {
        // Resolved first, like the bundle's path: "../icons/app.png" leads out of "www\".
        icon = LoadIconFromFile(GetFullPath(appFolder + ContentSubfolder + settings.icon));
    }
    return icon ? icon : LoadIconW(instance, IDI_APPLICATION);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::string appFolder = GetExecutablePath();
    size_t lastSeparator = appFolder.find_last_of('\\');
    if (lastSeparator != std::string::npos)
        appFolder.resize(lastSeparator + 1);

    // Settings: embedded in a single-file build, otherwise beside the executable.
    std::string settingsText;
    bool singleFile = false;
    uint32_t resourceSize = 0;
    if (const void* embedded = LoadResourceData(ResourceType, "PackageJson", resourceSize)) {
        settingsText.assign(static_cast<const char*>(embedded), resourceSize);
        singleFile = true;
    } else {
        settingsText = ReadWholeFile(appFolder + "package.json");
    }
    if (settingsText.empty())
        return StopWith(SettingsMissingText, StartupCaption, MB_ICONERROR);

    AppSettings settings;
    try {
        ParseAppSettings(settingsText, settings);
    } catch (...) {
        return StopWith(SettingsInvalidText, StartupCaption, MB_ICONERROR);
    }
    if (settings.bundleType == BundleType::SingleFile && !singleFile)
        return StopWith(NotBundledText, StartupCaption, MB_ICONERROR);

    std::string appDataFolder = GetKnownFolderPath(FOLDERID_LocalAppData) + "\\" + settings.name;

    // The bundle's source follows single-file mode, not the bundle type.
    AssetBundleReader bundleReader;
    bool bundleOpen = false;
    HANDLE bundleFile = INVALID_HANDLE_VALUE;
    HANDLE bundleMapping = nullptr;
    const void* bundleView = nullptr;
    if (settings.bundleType != BundleType::None) {
        if (singleFile) {
            try {
                resourceSize = 0;
                const void* data = LoadResourceData(ResourceType, "AssetBundle", resourceSize);
                if (!data)
                    throw std::runtime_error("missing resource");
                bundleReader.OpenFromMemory(static_cast<const uint8_t*>(data), resourceSize);
                bundleOpen = true;
            } catch (...) {
                return StopWith(BundleUnreadableText, StartupCaption, MB_ICONERROR);
            }
        } else {
            // Resolved first, as Emboss and any plain-path file call resolve it: the
            // extended-length form of the file calls takes "." and ".." literally, and an
            // "assets-path" such as "../shared.vlab" (one bundle for the x64 and x86
            // folders) would name no file. A path that does not resolve counts as missing.
            std::string bundlePath = GetFullPath(appFolder + settings.assetsPath);
            if (FileExists(bundlePath)) {
                uint64_t bundleSize = GetFileSize32(bundlePath);
                bundleFile = CreateFileW(ToExtendedLengthPath(Utf8ToWide(bundlePath)).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (bundleFile == INVALID_HANDLE_VALUE)
                    return StopWith(BundleUnreadableText, StartupCaption, MB_ICONERROR);
                bundleMapping = CreateFileMappingW(bundleFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
                if (!bundleMapping)
                    return StopWith(BundleUnreadableText, StartupCaption, MB_ICONERROR);
                bundleView = MapViewOfFile(bundleMapping, FILE_MAP_READ, 0, 0, 0);
                if (!bundleView)
                    return StopWith(BundleUnreadableText, StartupCaption, MB_ICONERROR);
                try {
                    bundleReader.OpenFromMemory(static_cast<const uint8_t*>(bundleView), bundleSize);
                    bundleOpen = true;
                } catch (...) {
                    return StopWith(BundleUnreadableText, StartupCaption, MB_ICONERROR);
                }
            }
        }
    }

    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    settings.iconHandle = LoadWindowIcon(hInstance, settings, bundleReader, bundleOpen, appFolder);
    std::wstring windowTitle = Utf8ToWide(settings.title);

    // A runtime must exist: the installed one, or a fixed copy in "webview2" beside us.
    const wchar_t* browserExecutableFolder =
        settings.distributionMode == DistributionMode::Fixed ? FixedRuntimeFolder : nullptr;
    LPWSTR versionInfo = nullptr;
    GetAvailableCoreWebView2BrowserVersionString(browserExecutableFolder, &versionInfo);
    if (!versionInfo) {
        if (settings.distributionMode == DistributionMode::Evergreen) {
            StopWith(Utf8ToWide(settings.installWebView2RequiredMessage).c_str(), windowTitle.c_str(),
                     MB_ICONWARNING);
            ShellExecuteW(nullptr, L"open", RuntimeDownloadPage, nullptr, nullptr, SW_SHOWDEFAULT);
            return 1;
        }
        return StopWith(FixedRuntimeMissingText, windowTitle.c_str(), MB_ICONERROR);
    }
    CoTaskMemFree(versionInfo);

    std::string extensionsFolder = singleFile ? appDataFolder + "\\vlext\\" : appFolder;
    g_extensionManager =
        new ExtensionManager(appFolder, ContentSubfolder, appDataFolder, extensionsFolder, settingsText);
    if (singleFile) {
        try {
            g_extensionManager->ExtractExtensions();
        } catch (...) {
            return StopWith(ExtensionsUnreadableText, StartupCaption, MB_ICONERROR);
        }
    }
    // The library's Init, when it runs, runs here: no window exists yet.
    g_extensionManager->LoadExtensionLibrary();

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = settings.iconHandle;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = WindowClassName;
    windowClass.hIconSm = settings.iconHandle;
    if (!RegisterClassExW(&windowClass))
        return StopWith(RegisterClassFailedText, StartupCaption, MB_ICONERROR);

    // Created hidden: the first DOMContentLoaded shows it.
    DWORD style = WindowStyle(settings);
    int32_t outerWidth = 0;
    int32_t outerHeight = 0;
    ClientToWindowSize(ScaleForDpi(settings.width), ScaleForDpi(settings.height), style, 0, outerWidth, outerHeight);
    HWND window = CreateWindowExW(0, WindowClassName, windowTitle.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outerWidth, outerHeight, nullptr, nullptr, hInstance, nullptr);
    if (!window)
        return StopWith(CreateWindowFailedText, StartupCaption, MB_ICONERROR);

    if (g_extensionManager->onMainWindowCreated)
        g_extensionManager->onMainWindowCreated(window);

    VellumWebView webView(settings, &bundleReader, window, appFolder, ContentSubfolder, browserExecutableFolder,
                          appDataFolder);
    g_webView = &webView;
    webView.Init();

    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // Shutdown. The library's Release sees the window gone and g_webView null, while the
    // web view host and the extension manager still exist.
    webView.ReleaseMappedFiles();
    g_webView = nullptr;
    if (g_extensionManager->release)
        g_extensionManager->release();
    if (g_extensionManager->module) {
        FreeLibrary(g_extensionManager->module);
        g_extensionManager->module = nullptr;
    }
    delete g_extensionManager;
    g_extensionManager = nullptr;
    bundleReader.Clear();
    if (bundleView)
        UnmapViewOfFile(bundleView);
    if (bundleMapping)
        CloseHandle(bundleMapping);
    if (bundleFile != INVALID_HANDLE_VALUE)
        CloseHandle(bundleFile);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    int exitCode = static_cast<int>(message.wParam);
    // The web view host goes first as the frame unwinds, then the bundle reader and the
    // settings.
    return exitCode;
}
