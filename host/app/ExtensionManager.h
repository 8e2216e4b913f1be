#pragma once

// The bridge between Portico and the optional extension library Outrigger.dll: it holds
// the folders and the settings text the library is handed, unpacks the extension files in
// single-file mode, loads the library and binds its exports, and carries the library's
// messages to the page, holding them until the page has announced itself.

#include <string>
#include <vector>

#include <windows.h>

#include "Outrigger.h"

class VellumWebView;

class ExtensionManager final : public IWrapperApp {
public:
    ExtensionManager(const std::string& appFolder, const std::string& contentSubfolder,
                     const std::string& appDataFolder, const std::string& extensionsFolder,
                     const std::string& packageJsonText);
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    // Single-file mode: empties the extensions folder (deleting it and creating it again
    // with any missing parents) and writes into it every file of the embedded
    // "Extensions" bundle. Throws on a malformed bundle, on a name that would leave the
    // folder or holds a NUL, on a target file that cannot be opened for writing, and,
    // before anything is deleted, on an extensions folder whose text holds a NUL.
    void ExtractExtensions();

    // Loads Outrigger.dll from the extensions folder when it is there, binds its four
    // exports and, only when all four exist, calls Init and keeps the component ids it
    // returns. Reports nothing: a missing or incomplete library, and a folder whose text
    // holds a NUL, are no error.
    void LoadExtensionLibrary();

    // IWrapperApp.
    void PostMessageToPage(const char* json) override;
    const char* GetFolderPath(const char* token) override;
    const char* GetPackageJson() override;

    HMODULE module = nullptr;
    OutriggerInitFunction init = nullptr;
    OutriggerReleaseFunction release = nullptr;
    OutriggerOnMainWindowCreatedFunction onMainWindowCreated = nullptr;
    OutriggerOnExtensionMessageFunction onExtensionMessage = nullptr;
    std::string appFolder;         // ends with '\'
    std::string contentSubfolder;  // "www\"
    std::string appDataFolder;     // no trailing '\'
    std::string extensionsFolder;  // ends with '\'
    std::string packageJsonText;
    VellumWebView* webView = nullptr;  // not owned; set when the web view host is created
    std::vector<std::string> componentIds;
    bool pageReady = false;                    // the page's "wrapper-init" has been answered
    std::vector<std::string> pendingMessages;  // posted before the page was ready, in order
};
