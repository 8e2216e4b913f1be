// A stand-in extension library for Portico's tests. It is built against Outrigger.h alone,
// in variants that leave out some of the four exports (PROBE_WITHOUT_<EXPORT>) or import a
// DLL of their own at link time (PROBE_WITH_HELPER: OutriggerProbeHelper.dll, whose path
// Init records as "helperPath"), and it records every call it receives as one JSON line in
// the file named by PROBE_LOG, with the GetTickCount64 value of the moment in "tick".
//
// What it does besides recording is set by PROBE_CONFIG, a JSON object:
//   "post":   texts to post through IWrapperApp::PostMessageToPage during Init
//   "ids":    component ids that Init returns (absent or null: Init returns null); an
//             id given as an array of numbers is those bytes, so that it need not be UTF-8
//   "tokens": folder tokens to resolve with GetFolderPath in every call, and in every
//             extension message; the first non-empty text of each token is kept as the
//             pointer the host gave, and read again in each later record ("keptPaths",
//             and "keptSame": whether the host still hands out that same pointer)
//   "echo":   post {"type":"probe-echo","message":...} for every extension message
//   "registerClass": during Init, register Portico's window class in Portico's module
//                    first, so that Portico's own registration fails
//   "refuseWindow":  during Init, hook window creation on this thread and refuse
//                    Portico's main window
//   "shellFolders":  in an extension message, a member "probeShellFolder" {"name",
//                    "value"} sets that user shell folder in the registry (how the
//                    shell finds a known folder), so that a known folder moves
//   "nullArguments": pass null texts to the host: PostMessageToPage(null) during Init,
//                    and GetFolderPath(null) during Release, once the web view exists
#define OUTRIGGER_BUILDING_LIBRARY
#include "Outrigger.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

#ifdef PROBE_WITH_HELPER
// From OutriggerProbeHelper.dll, which the loader binds when it loads this library.
extern "C" __declspec(dllimport) DWORD ProbeHelperModulePath(wchar_t* buffer, DWORD size);
#endif

namespace {

IWrapperApp* g_app = nullptr;
HWND g_window = nullptr;
json g_config = json::object();
std::vector<std::string> g_ids;
std::vector<const char*> g_idPointers;
std::map<std::string, const char*> g_keptPaths;

std::wstring Environment(const wchar_t* name)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring WindowClass(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring WindowTitle(HWND window)
{
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    return title;
}

// Whether this thread owns a main window of Portico's class.
bool MainWindowExists()
{
    bool found = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            if (WindowClass(window) == L"WindowsPortico") {
                *reinterpret_cast<bool*>(found) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Appends one record. Plain Win32 file calls, so that it also works in DllMain.
void Record(json record)
{
    std::wstring path = Environment(L"PROBE_LOG");
    if (path.empty())
        return;
    record["tick"] = GetTickCount64();  // the clock of the stand-in's trace and of winrun
    std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

// Size and centre colour of an icon, so that a test can tell which image it came from.
json IconSummary(HICON icon)
{
    if (!icon)
        return nullptr;
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return "unreadable";
    json summary = "no colour bitmap";
    BITMAP bitmap = {};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<uint32_t> pixels(size_t(bitmap.bmWidth) * size_t(bitmap.bmHeight));
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        uint32_t centre = pixels[size_t(bitmap.bmHeight / 2) * size_t(bitmap.bmWidth) + size_t(bitmap.bmWidth / 2)];
        summary = {{"width", bitmap.bmWidth},
                   {"height", bitmap.bmHeight},
                   {"centre", {(centre >> 16) & 0xFF, (centre >> 8) & 0xFF, centre & 0xFF}}};
    }
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return summary;
}

[[maybe_unused]] LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && WindowClass(reinterpret_cast<HWND>(wParam)) == L"WindowsPortico")
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

json FolderPaths(json* kept = nullptr)
{
    json paths = json::object();
    if (kept)
        *kept = json::object();
    if (!g_app || !g_config.contains("tokens"))
        return paths;
    json keptPaths = json::object();
    json keptSame = json::object();
    for (const auto& token : g_config["tokens"]) {
        std::string name = token.get<std::string>();
        const char* path = g_app->GetFolderPath(name.c_str());
        paths[name] = path ? json(path) : json(nullptr);
        auto found = g_keptPaths.find(name);
        if (found != g_keptPaths.end()) {
            keptPaths[name] = found->second;
            keptSame[name] = found->second == path;
        } else if (path && *path) {
            g_keptPaths[name] = path;
        }
    }
    if (kept)
        *kept = {{"keptPaths", keptPaths}, {"keptSame", keptSame}};
    return paths;
}

// A component id of the configuration: a text, or the bytes of an array of numbers.
[[maybe_unused]] std::string ComponentId(const json& id)
{
    if (!id.is_array())
        return id.get<std::string>();
    std::string bytes;
    for (const auto& b : id)
        bytes.push_back(static_cast<char>(b.get<int>()));
    return bytes;
}

[[maybe_unused]] bool SetShellFolder(const std::string& name, const std::string& value)
{
    std::wstring wideName(name.begin(), name.end());
    std::wstring wideValue(value.begin(), value.end());
    return RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                           wideName.c_str(), REG_EXPAND_SZ, wideValue.c_str(),
                           DWORD((wideValue.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void LoadConfig()
{
    std::string text = Narrow(Environment(L"PROBE_CONFIG"));
    if (!text.empty())
        g_config = json::parse(text, nullptr, false);
    if (!g_config.is_object())
        g_config = json::object();
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        LoadConfig();
        Record({{"call", "attach"}});
    } else if (reason == DLL_PROCESS_DETACH) {
        // A null reserved pointer means FreeLibrary, not the end of the process.
        Record({{"call", "detach"}, {"freeLibrary", reserved == nullptr}});
    }
    return TRUE;
}

#ifndef PROBE_WITHOUT_INIT
const char** Init(const char* appFolder, const char* contentSubfolder, const char* appDataFolder,
                  const char* extensionsFolder, IWrapperApp* app)
{
    g_app = app;
    json record = {{"call", "Init"},
                   {"appFolder", appFolder},
                   {"contentSubfolder", contentSubfolder},
                   {"appDataFolder", appDataFolder},
                   {"extensionsFolder", extensionsFolder},
                   {"windowExists", MainWindowExists()},
                   {"packageJson", app->GetPackageJson()},
                   {"folderPaths", FolderPaths()}};
#ifdef PROBE_WITH_HELPER
    wchar_t helperPath[MAX_PATH] = {};
    ProbeHelperModulePath(helperPath, MAX_PATH);
    record["helperPath"] = Narrow(helperPath);
#endif
    if (g_config.value("registerClass", false)) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"WindowsPortico";
        record["registeredClass"] = RegisterClassExW(&windowClass) != 0;
    }
    if (g_config.value("refuseWindow", false))
        record["hooked"] = SetWindowsHookExW(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId()) != nullptr;
    if (g_config.contains("post")) {
        for (const auto& text : g_config["post"]) {
            std::string message = text.get<std::string>();
            app->PostMessageToPage(message.c_str());
        }
        record["posted"] = g_config["post"];
    }
    if (g_config.value("nullArguments", false))
        app->PostMessageToPage(nullptr);
    const char** result = nullptr;
    if (g_config.contains("ids") && g_config["ids"].is_array()) {
        for (const auto& id : g_config["ids"])
            g_ids.push_back(ComponentId(id));
        for (const auto& id : g_ids)
            g_idPointers.push_back(id.c_str());
        g_idPointers.push_back(nullptr);
        result = g_idPointers.data();
        record["returned"] = g_ids;
    } else {
        record["returned"] = nullptr;
    }
    Record(record);
    return result;
}
#endif

#ifndef PROBE_WITHOUT_ON_MAIN_WINDOW_CREATED
void OnMainWindowCreated(HWND window)
{
    g_window = window;
    RECT client = {};
    GetClientRect(window, &client);
    RECT outer = {};
    GetWindowRect(window, &outer);
    Record({{"call", "OnMainWindowCreated"},
            {"style", GetWindowLongW(window, GWL_STYLE)},
            {"exStyle", GetWindowLongW(window, GWL_EXSTYLE)},
            {"client", {client.right - client.left, client.bottom - client.top}},
            {"outer", {outer.right - outer.left, outer.bottom - outer.top}},
            {"isWindow", IsWindow(window) != FALSE},
            {"className", Narrow(WindowClass(window))},
            {"title", Narrow(WindowTitle(window))},
            {"visible", IsWindowVisible(window) != FALSE},
            {"classIcon", IconSummary(reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON)))},
            {"smallIconIsClassIcon", GetClassLongPtrW(window, GCLP_HICONSM) == GetClassLongPtrW(window, GCLP_HICON)},
            {"folderPaths", FolderPaths()}});
}
#endif

#ifndef PROBE_WITHOUT_ON_EXTENSION_MESSAGE
void OnExtensionMessage(const char* message)
{
    json record = {{"call", "OnExtensionMessage"}, {"message", message}};
    if (g_config.value("shellFolders", false)) {
        json parsed = json::parse(message, nullptr, false);
        if (parsed.is_object() && parsed.contains("probeShellFolder")) {
            const json& folder = parsed["probeShellFolder"];
            record["shellFolderSet"] = SetShellFolder(folder.value("name", ""), folder.value("value", ""));
        }
    }
    json kept;
    record["folderPaths"] = FolderPaths(&kept);
    record.update(kept);
    Record(record);
    if (g_app && g_config.value("echo", false)) {
        std::string reply = json({{"type", "probe-echo"}, {"message", message}}).dump();
        g_app->PostMessageToPage(reply.c_str());
    }
}
#endif

#ifndef PROBE_WITHOUT_RELEASE
void Release()
{
    json record = {{"call", "Release"},
                   {"windowAlive", g_window != nullptr && IsWindow(g_window) != FALSE},
                   {"windowExists", MainWindowExists()}};
    // The host promises that its IWrapperApp stays usable until Release returns.
    if (g_app) {
        record["packageJson"] = g_app->GetPackageJson();
        json kept;
        record["folderPaths"] = FolderPaths(&kept);
        record.update(kept);
        if (g_config.value("nullArguments", false)) {
            const char* path = g_app->GetFolderPath(nullptr);
            record["nullTokenPath"] = path ? json(path) : json(nullptr);
        }
    }
    Record(record);
}
#endif
