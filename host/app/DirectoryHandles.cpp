// The folder tokens and their directory handles: with each "wrapper-init" the page gets
// read-write handles to the app's own three folders and ten of the user's known folders,
// as the additional objects of one "directory-handles" message, and the extension
// library can resolve each token to its path from then on.

#include "app/VellumWebView.h"

#include <WebView2.h>
#include <knownfolders.h>
#include <wrl/client.h>

#include <array>

#include "core/HostMessages.h"
#include "win/Helpers.h"

using Microsoft::WRL::ComPtr;

namespace {

// The tokens in their fixed order: a handle's position among the additional objects.
// The first three are the app's own folders; the others are known folders.
struct FolderToken {
    const char* token;
    const KNOWNFOLDERID* knownFolder;  // null for the app's own folders
};

const FolderToken FolderTokens[] = {
    {"<app>", nullptr},
    {"<web-resource>", nullptr},
    {"<current-app-data>", nullptr},
    {"<local-app-data>", &FOLDERID_LocalAppData},
    {"<roaming-app-data>", &FOLDERID_RoamingAppData},
    {"<desktop>", &FOLDERID_Desktop},
    {"<documents>", &FOLDERID_Documents},
    {"<downloads>", &FOLDERID_Downloads},
    {"<pictures>", &FOLDERID_Pictures},
    {"<profile>", &FOLDERID_Profile},
    {"<saved-games>", &FOLDERID_SavedGames},
    {"<screenshots>", &FOLDERID_Screenshots},
    {"<videos>", &FOLDERID_Videos},
};

constexpr size_t TokenCount = sizeof(FolderTokens) / sizeof(FolderTokens[0]);

}  // namespace

void VellumWebView::SendDirectoryHandles()
{
    // Both newer interfaces, or nothing at all: no message and no folder tokens.
    ComPtr<ICoreWebView2Environment14> environment14;
    ComPtr<ICoreWebView2_23> webView23;
    if (environment)
        environment->QueryInterface(IID_PPV_ARGS(&environment14));
    if (coreWebView)
        coreWebView->QueryInterface(IID_PPV_ARGS(&webView23));
    if (!environment14 || !webView23)
        return;

    // A slot without a handle stays null and keeps its position. The host keeps no
    // reference to any handle once the message has gone.
    std::array<ComPtr<ICoreWebView2FileSystemHandle>, TokenCount> slots;
    for (size_t i = 0; i < TokenCount; ++i) {
        std::string path;
        if (i == 0)
            path = appFolder;
        else if (i == 1)
            path = appFolder + contentSubfolder;
        else if (i == 2)
            path = appDataFolder;
        else
            path = GetKnownFolderPath(*FolderTokens[i].knownFolder);  // read now: it may have moved
        AddDirectoryHandle(environment14.Get(), slots[i].GetAddressOf(), FolderTokens[i].token, path);
    }

    std::array<IUnknown*, TokenCount> items;
    for (size_t i = 0; i < TokenCount; ++i)
        items[i] = slots[i].Get();
    // Failures here are not reported: the map has been filled all the same.
    ComPtr<ICoreWebView2ObjectCollection> collection;
    environment14->CreateObjectCollection(static_cast<UINT32>(TokenCount), items.data(), &collection);
    std::wstring text = Utf8ToWide(DirectoryHandlesMessage());
    webView23->PostWebMessageAsJsonWithAdditionalObjects(text.c_str(), collection.Get());
}

void VellumWebView::AddDirectoryHandle(ICoreWebView2Environment14* environment14, ICoreWebView2FileSystemHandle** slot,
                                       const std::string& token, const std::string& path)
{
    // A folder that does not exist has no path: no handle and no entry, and an entry
    // from an earlier "wrapper-init" stands.
    if (path.empty())
        return;
    // Every text the token ever had stays in folderPathTexts, where the texts that
    // GetFolderPath hands to the extension library live for the whole run.
    folderPathTexts.insert(path);
    folderTokens[token] = path;
    // The entry stands even when no handle is made.
    std::wstring widePath = Utf8ToWide(path);
    environment14->CreateWebFileSystemDirectoryHandle(widePath.c_str(), COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_WRITE,
                                                      slot);
}
