/*
 * Turns a posted text into a PageMessage in three steps: parse it, match its "type" against a
 * table, then read just the fields that type uses. The result starts out as Unknown with default
 * fields, so a failed parse or an unmatched name needs no further handling.
 */
#include "core/PageMessage.h"

#include <nlohmann/json.hpp>

#include "core/Helpers.h"

namespace {

// A new message needs an enumerator, a row in the table below and, if it carries fields, a case in
// ReadPageMessage.
struct KnownType {
    const char* name;
    PageMessageType type;
};

// Compared in this order; the first equal name wins.
const KnownType KnownTypes[] = {
    {"wrapper-init", PageMessageType::WrapperInit},
    {"set-fullscreen", PageMessageType::SetFullscreen},
    {"set-window-size", PageMessageType::SetWindowSize},
    {"set-window-position", PageMessageType::SetWindowPosition},
    {"maximize-window", PageMessageType::MaximizeWindow},
    {"minimize-window", PageMessageType::MinimizeWindow},
    {"restore-window", PageMessageType::RestoreWindow},
    {"focus-window", PageMessageType::FocusWindow},
    {"set-pointer-lock-enabled", PageMessageType::SetPointerLockEnabled},
    {"extension-message", PageMessageType::ExtensionMessage},
};

}  // namespace

PageMessage ReadPageMessage(const std::string& text)
{
    PageMessage message;
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return message;
    }

    // Valid JSON that is no object, such as [1], gives an empty string here, which equals no table
    // name and so stays Unknown.
    const std::string type = GetJsonString(value, "type", std::string());
    for (const KnownType& known : KnownTypes) {
        if (type == known.name) {
            message.type = known.type;
            break;
        }
    }

    // For "set-window-size" with windowWidth 800.9 and no windowHeight, the result is 800 and 0.
    switch (message.type) {
    case PageMessageType::SetFullscreen:
        message.fullscreen = GetJsonBool(value, "fullscreen", false);
        break;
    case PageMessageType::SetWindowSize:
        message.windowWidth = GetJsonInt(value, "windowWidth", 0);
        message.windowHeight = GetJsonInt(value, "windowHeight", 0);
        break;
    case PageMessageType::SetWindowPosition:
        message.windowX = GetJsonInt(value, "windowX", 0);
        message.windowY = GetJsonInt(value, "windowY", 0);
        break;
    case PageMessageType::SetPointerLockEnabled:
        message.isEnabled = GetJsonBool(value, "isEnabled", false);
        break;
    default:
        break;
    }
    return message;
}
