#pragma once

// Portico's configuration, read from the "package.json" text.

#include <cstdint>
#include <string>

// The window icon handle, declared as <windows.h> declares it so that this portable header
// needs no Windows headers; either may come first.
struct HICON__;
typedef HICON__* HICON;

// Where the app's files come from.
enum class BundleType : int32_t {
    None = 0,        // "none"
    AssetBundle = 1, // "asset-bundle"
    SingleFile = 2,  // "single-file"
};

// Which WebView2 runtime is used.
enum class DistributionMode : int32_t {
    Evergreen = 0, // "evergreen"
    Fixed = 1,     // "fixed"
};

// How the web view is hosted.
enum class HostingMode : int32_t {
    Windowed = 0,       // "windowed"
    WindowToVisual = 1, // "window-to-visual"
    Visual = 2,         // "visual"
};

// Whether Portico serves the app under its own origin or the web view loads "main" itself.
enum class ContentMode : int32_t {
    Bundle = 0, // "bundle"
    Remote = 1, // "remote"
};

struct RgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Strings are UTF-8, exactly as the JSON gives them. The comments name the JSON source.
struct AppSettings {
    std::string name;                     // "name": required, non-empty, without a NUL
    std::string main = "index.html";      // "main"
    std::string title = "Windows Portico"; // "window"."title"
    int32_t width = 1024;                 // "window"."width"
    int32_t height = 768;                 // "window"."height"
    std::string icon;                     // "window"."icon"
    HICON iconHandle = nullptr;           // not from JSON: set by WinMain, never destroyed here
    bool caption = true;                  // "window"."caption"
    bool resizable = true;                // "window"."resizable"
    RgbColor backgroundColor;             // "window"."background-color": [red, green, blue]
    std::string chromiumArgs;             // "chromium-args"
    BundleType bundleType = BundleType::None;                        // "bundle"."type"
    std::string assetsPath;                                          // "bundle"."assets-path"
    std::string extensionsPath;                                      // "bundle"."extensions-path"
    ContentMode contentMode = ContentMode::Bundle;                   // "settings"."content-mode"
    DistributionMode distributionMode = DistributionMode::Evergreen; // "settings"."distribution-mode"
    HostingMode hostingMode = HostingMode::Windowed;                 // "settings"."hosting-mode"
    bool enableDevtools = true;           // "settings"."enable-devtools"
    bool allowHostInputProcessing = true; // "settings"."allow-host-input-processing"
    std::string installWebView2RequiredMessage = DefaultInstallWebView2RequiredMessage; // "messages"."install-webview2-required"

    static constexpr const char* DefaultInstallWebView2RequiredMessage =
        "This app requires the Microsoft Edge WebView2 runtime. Please download and install it in order to use "
        "this app. When you press OK, the web page where it can be downloaded will open.";
};

// Fills every field of `settings` except iconHandle from the "package.json" text, which is
// read up to its first NUL byte. Throws on any failure, leaving `settings` partly filled:
// the JSON library's exceptions (a parse error; a type error 302 or an out-of-range error
// 401 from "background-color"), or one of the bare texts (const char*) "invalid name",
// "invalid bundle type", "invalid distribution mode", "invalid hosting mode" and
// "invalid content mode". The first failure in reading order wins.
void ParseAppSettings(const std::string& text, AppSettings& settings);
