#pragma once

// The single web view host of Portico's main window: the WebView2 environment, controller
// and settings, the app origin, serving the app's files, and the state that the page's
// window, fullscreen, pointer-lock and folder-handle messages keep.
//
// One instance lives in WinMain's frame for the whole run. Every WebView2 completion and
// event arrives on the UI thread through the message loop, so nothing here is locked.
// Until the asynchronous set-up has finished every WebView2 pointer may be null; each user
// tests it first.

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

struct AppSettings;
class AssetBundleReader;
class ExtensionManager;
class VisualHostingManager;

struct ICoreWebView2;
struct ICoreWebView2_2;
struct ICoreWebView2Environment;
struct ICoreWebView2Environment14;
struct ICoreWebView2Controller;
struct ICoreWebView2CompositionController;
struct ICoreWebView2FileSystemHandle;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2DOMContentLoadedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;

// A loose file read in parts: mapped read-only once and kept until ReleaseMappedFiles.
// The entry owns its three handles. `size` is the file's size when it was mapped, which
// is what the view holds: a range past it is never read from the view, even when the
// file has grown since (a writer outside Windows' sharing rules can do that).
struct MappedFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    uint64_t size = 0;
};

class VellumWebView {
public:
    VellumWebView(const AppSettings& settings, AssetBundleReader* bundleReader, HWND hwnd,
                  const std::string& appFolder, const std::string& contentSubfolder,
                  const wchar_t* browserExecutableFolder, const std::string& appDataFolder);
    ~VellumWebView();
    VellumWebView(const VellumWebView&) = delete;
    VellumWebView& operator=(const VellumWebView&) = delete;

    // Starts the asynchronous WebView2 set-up and returns at once.
    void Init();
    // Ends the run after a failed set-up step (once; later calls do nothing).
    void AbandonSetUp();

    // Serving the app's files under the origin ("bundle" content mode).
    HRESULT HandleWebResourceRequest(ICoreWebView2WebResourceRequestedEventArgs* args);
    // The cached mapping of a loose file, made on first use; null when it cannot be made.
    const MappedFile* GetMappedFile(const std::string& requestPath, const std::string& loosePath);
    void ReleaseMappedFiles();

    // The page-host message protocol.
    void HandleWebMessage(const std::string& message);
    void SendWrapperInitResponse();
    void PostJson(const std::string& json);
    void LogToConsole(const std::string& message, const std::string& logType);

    // Fullscreen, window size and pointer lock.
    void SetFullscreen(bool fullscreen);
    void SetWindowClientSize(int32_t width, int32_t height);
    void SetPointerLock(bool enabled);
    void ClipAndCentreCursor();
    void SendPointerLockMovement(int32_t movementX, int32_t movementY);

    // Folder tokens and directory handles.
    void SendDirectoryHandles();
    void AddDirectoryHandle(ICoreWebView2Environment14* environment14,
                            ICoreWebView2FileSystemHandle** slot, const std::string& token,
                            const std::string& path);

    // Fields, read and written directly by the window procedure and the message, window
    // and visual-hosting code. Every WebView2 pointer holds one reference.
    const AppSettings* appSettings = nullptr;
    AssetBundleReader* bundleReader = nullptr;
    ExtensionManager* extensionManager = nullptr;
    HWND hwnd = nullptr;
    std::string appFolder;
    std::string contentSubfolder;
    std::string appDataFolder;
    std::string origin;
    const wchar_t* browserExecutableFolder = nullptr;
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2CompositionController* compositionController = nullptr;
    std::unique_ptr<VisualHostingManager> visualHost;
    ICoreWebView2* coreWebView = nullptr;
    ICoreWebView2_2* coreWebView_2 = nullptr;
    ITaskbarList2* taskbarList = nullptr;
    std::map<std::string, MappedFile> mappedFiles;
    bool inFullscreen = false;
    LONG savedStyle = 0;
    LONG savedExStyle = 0;
    RECT savedWindowRect = {0, 0, 0, 0};
    std::map<std::string, std::string> folderTokens;
    // Every path a folder token has had in this run. IWrapperApp::GetFolderPath hands
    // out these texts, which the library may keep: they are never freed or moved while
    // the web view host exists, also when a token's path changes.
    std::set<std::string> folderPathTexts;
    bool pointerLockEnabled = false;
    bool skipFirstAbsolute = false;
    int32_t lastAbsX = 0;
    int32_t lastAbsY = 0;

protected:
    // Set-up chain: environment, then controller or composition controller, then
    // settings, handlers and the first navigation.
    HRESULT OnEnvironmentCreated(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment);
    HRESULT OnControllerCreated(HRESULT errorCode, ICoreWebView2Controller* createdController);
    HRESULT OnCompositionControllerCreated(HRESULT errorCode,
                                           ICoreWebView2CompositionController* created);
    HRESULT InitWithController();
    HRESULT StartEnvironment();
    bool setUpFailed = false;  // AbandonSetUp has run

    // The event handlers that InitWithController registers.
    HRESULT OnDOMContentLoaded(ICoreWebView2* sender, ICoreWebView2DOMContentLoadedEventArgs* args);
    HRESULT OnWebMessageReceived(ICoreWebView2* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT OnNewWindowRequested(ICoreWebView2* sender,
                                 ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT OnWindowCloseRequested(ICoreWebView2* sender, IUnknown* args);
    HRESULT OnContainsFullScreenElementChanged(ICoreWebView2* sender, IUnknown* args);
    HRESULT OnPermissionRequested(ICoreWebView2* sender,
                                  ICoreWebView2PermissionRequestedEventArgs* args);
    HRESULT OnNavigationStarting(ICoreWebView2* sender,
                                 ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT OnWebResourceRequested(ICoreWebView2* sender,
                                   ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown* args);
    HRESULT OnAcceleratorKeyPressed(ICoreWebView2Controller* sender,
                                    ICoreWebView2AcceleratorKeyPressedEventArgs* args);

    // The origin test of messages, permissions, navigations and requests: true when the
    // UTF-8 uri begins with the whole origin, byte for byte, letter case included, and
    // the origin ends there at a boundary of the address: the origin itself ends with
    // '/', or the uri ends right after it or goes on with '/', '?' or '#'. So a remote
    // "main" such as "https://app.example" admits its own pages but not
    // "https://app.example.other/" or "https://app.example@other/", and an empty origin
    // admits nothing.
    bool BeginsWithOrigin(const std::string& uri) const;
};

// The app origin in "bundle" content mode: a fixed virtual https origin on a reserved,
// local-only host name, ending with '/'.
inline constexpr char kBundleOrigin[] = "https://portico.localhost/";

// WM_SIZE of the main window (wParam is the size type): keeps the web view's bounds on
// the client area and tells the page about maximise and minimise.
void OnWindowSized(WPARAM sizeType);
