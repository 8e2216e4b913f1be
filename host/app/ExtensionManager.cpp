#include "app/ExtensionManager.h"

#include <shellapi.h>

#include <cstdio>
#include <stdexcept>

#include "AssetBundleReader.h"
#include "app/VellumWebView.h"
#include "core/RequestPath.h"
#include "win/Helpers.h"

namespace {

template <typename Function>
Function BindExport(HMODULE module, const char* name)
{
    // Through void*: the exports have their own signatures, not FARPROC's.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Creates every missing folder along `path`, the path itself included. Failures are not
// reported: a folder that already exists is fine, and a path that cannot be created shows
// up when a file in it is opened.
void CreateFolderWithParents(const std::wstring& path)
{
    const std::wstring prefix = L"\\\\?\\";
    size_t start = path.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 0;
    for (size_t i = start; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\')
            continue;
        if (i > start && path[i - 1] != L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

// Whether a name of the "Extensions" bundle stays inside the extensions folder: it must be
// relative (no leading separator, no drive), hold no ".." segment and no NUL.
bool StaysInsideFolder(const std::string& name)
{
    if (NamesNoFile(name))
        return false;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    return !HasDotDotSegment(name);
}

[[noreturn]] void FailToWrite()
{
    throw std::runtime_error("failed to write extension file");
}

}  // namespace

ExtensionManager::ExtensionManager(const std::string& appFolder, const std::string& contentSubfolder,
                                   const std::string& appDataFolder, const std::string& extensionsFolder,
                                   const std::string& packageJsonText)
    : appFolder(appFolder),
      contentSubfolder(contentSubfolder),
      appDataFolder(appDataFolder),
      extensionsFolder(extensionsFolder),
      packageJsonText(packageJsonText)
{
}

void ExtensionManager::ExtractExtensions()
{
    // The shell's deletion takes a list of NUL-separated paths: a NUL in the folder's text
    // would hand it another folder, which it would remove with all it holds. Such a folder
    // is not the extensions folder, and nothing is deleted or written for it.
    if (NamesNoFile(extensionsFolder))
        FailToWrite();

    uint32_t size = 0;
    const void* data = LoadResourceData("VellumData", "Extensions", size);

    // Files of an earlier run go first: the folder is removed outright, silently. The
    // shell wants a plain path without its trailing '\', in a list closed by a second NUL,
    // so the list holds exactly the one folder.
    std::wstring folder = Utf8ToWide(extensionsFolder);
    std::wstring deleteList = folder;
    if (!deleteList.empty() && deleteList.back() == L'\\')
        deleteList.pop_back();
    deleteList.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = deleteList.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    SHFileOperationW(&operation);

    CreateFolderWithParents(ToExtendedLengthPath(folder));
    if (!data)
        return;

    AssetBundleReader reader;
    reader.OpenFromMemory(static_cast<const uint8_t*>(data), size);
    for (const std::string& name : reader.GetFileNames()) {
        AssetBundleFileInfo info = reader.FindFile(name);
        const uint8_t* bytes = reader.GetFileDataPointer(info.offset);
        if (!StaysInsideFolder(name))
            FailToWrite();
        std::wstring target = ToExtendedLengthPath(Utf8ToWide(extensionsFolder + name));
        // A name with '/' lands in a sub-folder, which the emptied folder does not have yet.
        size_t lastSeparator = target.find_last_of(L'\\');
        if (lastSeparator != std::wstring::npos)
            CreateFolderWithParents(target.substr(0, lastSeparator));
        FILE* file = nullptr;
        if (_wfopen_s(&file, target.c_str(), L"wbS") != 0 || !file)
            FailToWrite();
        // A short write or a failed close would leave a truncated library behind that the
        // next step loads: it fails the extraction like a target that cannot be opened.
        size_t length = size_t(info.size);
        bool written = length == 0 || fwrite(bytes, 1, length, file) == length;
        if (fclose(file) != 0 || !written)
            FailToWrite();
    }
}

void ExtensionManager::LoadExtensionLibrary()
{
    // The library's own DLLs lie beside it: its imports are searched in its folder first,
    // then the application's folder and System32, never the current folder or PATH, which
    // could hold a same-named DLL that is not the library's. The flag needs a fully
    // qualified path with backslashes, which the extended-length form is.
    if (NamesNoFile(extensionsFolder))
        return;
    std::wstring path = ToExtendedLengthPath(Utf8ToWide(extensionsFolder) + L"Outrigger.dll");
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module)
        return;
    init = BindExport<OutriggerInitFunction>(module, OUTRIGGER_INIT_EXPORT);
    release = BindExport<OutriggerReleaseFunction>(module, OUTRIGGER_RELEASE_EXPORT);
    onMainWindowCreated = BindExport<OutriggerOnMainWindowCreatedFunction>(module, OUTRIGGER_ON_MAIN_WINDOW_CREATED_EXPORT);
    onExtensionMessage = BindExport<OutriggerOnExtensionMessageFunction>(module, OUTRIGGER_ON_EXTENSION_MESSAGE_EXPORT);
    // An incomplete library stays loaded and its other exports are still called, but it
    // is initialised only when it has all four.
    if (!init || !release || !onMainWindowCreated || !onExtensionMessage)
        return;
    const char** ids = init(appFolder.c_str(), contentSubfolder.c_str(), appDataFolder.c_str(),
                            extensionsFolder.c_str(), this);
    if (!ids)
        return;
    for (const char** id = ids; *id; ++id)
        componentIds.emplace_back(*id);
}

// The library is built apart from the host: a null text from it is answered like a
// message or a token that means nothing, never by an exception thrown into its frames.
void ExtensionManager::PostMessageToPage(const char* json)
{
    if (!json)
        return;
    std::string text(json);
    if (pageReady)
        webView->PostJson(text);
    else
        pendingMessages.push_back(std::move(text));
}

// The text handed out is the web view host's kept copy of the path: it stays valid for
// the rest of the run, also after a later "wrapper-init" has found the token elsewhere.
const char* ExtensionManager::GetFolderPath(const char* token)
{
    if (!webView || !token)
        return "";
    auto found = webView->folderTokens.find(token);
    if (found == webView->folderTokens.end())
        return "";
    auto kept = webView->folderPathTexts.find(found->second);
    return kept == webView->folderPathTexts.end() ? "" : kept->c_str();
}

const char* ExtensionManager::GetPackageJson()
{
    return packageJsonText.c_str();
}
