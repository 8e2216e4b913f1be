#include "core/AppSettings.h"

#include <nlohmann/json.hpp>

#include "core/Helpers.h"

namespace {

template <typename Enum>
struct EnumName {
    const char* text;
    Enum value;
};

// The value whose text is exactly `text`, or a throw of the bare `failure` text.
template <typename Enum, size_t N>
Enum ParseEnum(const std::string& text, const EnumName<Enum> (&names)[N], const char* failure)
{
    for (const EnumName<Enum>& name : names) {
        if (text == name.text)
            return name.value;
    }
    throw failure;
}

const EnumName<BundleType> BundleTypeNames[] = {
    {"none", BundleType::None},
    {"asset-bundle", BundleType::AssetBundle},
    {"single-file", BundleType::SingleFile},
};
const EnumName<DistributionMode> DistributionModeNames[] = {
    {"evergreen", DistributionMode::Evergreen},
    {"fixed", DistributionMode::Fixed},
};
const EnumName<HostingMode> HostingModeNames[] = {
    {"windowed", HostingMode::Windowed},
    {"window-to-visual", HostingMode::WindowToVisual},
    {"visual", HostingMode::Visual},
};
const EnumName<ContentMode> ContentModeNames[] = {
    {"bundle", ContentMode::Bundle},
    {"remote", ContentMode::Remote},
};

// One colour component: an integer keeps its low 8 bits, a floating value is truncated
// toward zero to a 32-bit integer (held inside that range) whose low 8 bits remain, and a
// boolean gives 1 or 0. Any other kind throws the library's type error 302.
uint8_t ColorComponent(const nlohmann::json& element)
{
    if (element.is_number_float())
        return static_cast<uint8_t>(TruncateToInt32(element.get<double>()));
    return element.get<uint8_t>();
}

} // namespace

void ParseAppSettings(const std::string& text, AppSettings& settings)
{
    // As NUL-terminated text: whatever follows a NUL byte is not part of the settings.
    nlohmann::json root = nlohmann::json::parse(text.c_str());

    // The name becomes a folder under the local application data folder, which single-file
    // mode empties at every start. A NUL character ("\u0000") would end that path early at
    // the system calls, and another folder would be used and emptied: it names no folder.
    settings.name = GetJsonString(root, "name", "");
    if (settings.name.empty() || settings.name.find('\0') != std::string::npos)
        throw "invalid name";
    settings.main = GetJsonString(root, "main", "index.html");

    // From here the root is an object. A missing group becomes a null member, and a group
    // that is no object gives the defaults of all its keys.
    const nlohmann::json& window = root["window"];
    settings.title = GetJsonString(window, "title", "Windows Portico");
    settings.width = GetJsonInt(window, "width", 1024);
    settings.height = GetJsonInt(window, "height", 768);
    settings.icon = GetJsonString(window, "icon", "");
    settings.caption = GetJsonBool(window, "caption", true);
    settings.resizable = GetJsonBool(window, "resizable", true);

    settings.backgroundColor = RgbColor();
    if (window.is_object() && window.contains("background-color")) {
        const nlohmann::json& color = window["background-color"];
        if (color.is_array()) {
            // at() throws the library's out-of-range error 401 for a missing element.
            settings.backgroundColor.red = ColorComponent(color.at(0));
            settings.backgroundColor.green = ColorComponent(color.at(1));
            settings.backgroundColor.blue = ColorComponent(color.at(2));
        }
    }

    settings.chromiumArgs = GetJsonString(root, "chromium-args", "");

    const nlohmann::json& bundle = root["bundle"];
    settings.bundleType = ParseEnum(GetJsonString(bundle, "type", "none"), BundleTypeNames, "invalid bundle type");
    settings.assetsPath = GetJsonString(bundle, "assets-path", "");
    settings.extensionsPath = GetJsonString(bundle, "extensions-path", "");

    const nlohmann::json& group = root["settings"];
    settings.distributionMode = ParseEnum(GetJsonString(group, "distribution-mode", "evergreen"),
                                          DistributionModeNames, "invalid distribution mode");
    settings.hostingMode =
        ParseEnum(GetJsonString(group, "hosting-mode", "windowed"), HostingModeNames, "invalid hosting mode");
    settings.contentMode =
        ParseEnum(GetJsonString(group, "content-mode", "bundle"), ContentModeNames, "invalid content mode");
    settings.enableDevtools = GetJsonBool(group, "enable-devtools", true);
    settings.allowHostInputProcessing = GetJsonBool(group, "allow-host-input-processing", true);

    const nlohmann::json& messages = root["messages"];
    settings.installWebView2RequiredMessage = GetJsonString(messages, "install-webview2-required",
                                                            AppSettings::DefaultInstallWebView2RequiredMessage);
}
