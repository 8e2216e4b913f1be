#pragma once

// The interface between Portico and the optional extension library Outrigger.dll. The
// library is built apart from Portico, against this header alone, so nothing here may
// change shape: IWrapperApp keeps exactly these three virtual operations in this order,
// and the four exports keep these names and signatures.
//
// Every call, in both directions, happens on Portico's UI thread. Texts are UTF-8 and
// NUL-terminated; texts passed to the library are valid only during the call.

#include <windows.h>

// What the host offers the library. A plain abstract interface, not a COM interface: no
// QueryInterface, no reference counting and no destructor among its operations. The
// pointer handed to Init stays valid until Release returns.
class IWrapperApp {
public:
    // Posts one JSON message to the page. Messages posted before the page has announced
    // itself are held and delivered, in order, right after its handshake is answered.
    virtual void PostMessageToPage(const char* json) = 0;
    // The path of a folder token such as "<documents>"; "" until the page's handshake
    // has been answered on a runtime that offers directory handles. Never null.
    virtual const char* GetFolderPath(const char* token) = 0;
    // The whole "package.json" text as Portico read it. Never null.
    virtual const char* GetPackageJson() = 0;
};

// The library's exports, looked up by these plain names.
//
// Init: called once at start-up, before the main window exists, and only when all four
// exports exist. Returns null or a null-terminated array of component ids, which the
// host copies during the call and never frees.
typedef const char** (*OutriggerInitFunction)(const char* appFolder, const char* contentSubfolder,
                                              const char* appDataFolder, const char* extensionsFolder,
                                              IWrapperApp* app);
// Release: once, after the message loop has ended, before the library is unloaded.
typedef void (*OutriggerReleaseFunction)();
// OnMainWindowCreated: once, right after the main window is created, while it is hidden.
typedef void (*OutriggerOnMainWindowCreatedFunction)(HWND window);
// OnExtensionMessage: for each page message of type "extension-message", whole.
typedef void (*OutriggerOnExtensionMessageFunction)(const char* message);

#define OUTRIGGER_INIT_EXPORT "Init"
#define OUTRIGGER_RELEASE_EXPORT "Release"
#define OUTRIGGER_ON_MAIN_WINDOW_CREATED_EXPORT "OnMainWindowCreated"
#define OUTRIGGER_ON_EXTENSION_MESSAGE_EXPORT "OnExtensionMessage"

// For the library's own sources: declares the four exports with C linkage.
#ifdef OUTRIGGER_BUILDING_LIBRARY
extern "C" {
__declspec(dllexport) const char** Init(const char* appFolder, const char* contentSubfolder,
                                        const char* appDataFolder, const char* extensionsFolder,
                                        IWrapperApp* app);
__declspec(dllexport) void Release();
__declspec(dllexport) void OnMainWindowCreated(HWND window);
__declspec(dllexport) void OnExtensionMessage(const char* message);
}
#endif
