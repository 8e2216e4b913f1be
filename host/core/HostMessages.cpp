/*
 * Builds each message as a braced list of key and value pairs and passes it to HostMessageText,
 * which does the serialising for them all. The JSON library turns such a list into an object only
 * when every element is a pair that starts with a string.
 */
#include "core/HostMessages.h"

using nlohmann::json;

std::string HostMessageText(const json& message)
{
    // Compact, UTF-8 kept as it is, invalid UTF-8 refused with an exception.
    return message.dump();
}

std::string DirectoryHandlesMessage()
{
    // The doubled braces matter: with one pair the library would build an array of two strings.
    return HostMessageText({{"type", "directory-handles"}});
}

std::string WrapperInitResponseMessage(const std::vector<std::string>& componentIds)
{
    // An empty vector is still sent, as [].
    return HostMessageText({{"registeredComponentIds", componentIds}, {"type", "wrapper-init-response"}});
}

std::string FullscreenChangeMessage(bool isFullscreen)
{
    return HostMessageText({{"isFullscreen", isFullscreen}, {"type", "fullscreen-change"}});
}

std::string WindowMaximizedMessage()
{
    return HostMessageText({{"type", "window-maximized"}});
}

std::string WindowMinimizedMessage()
{
    return HostMessageText({{"type", "window-minimized"}});
}

std::string PointerLockEnabledMessage(bool isEnabled)
{
    // PointerLockFailedMessage uses the same type, so `isOk` tells the receiver whether to expect
    // `isEnabled` or `error`.
    return HostMessageText({{"isEnabled", isEnabled}, {"isOk", true}, {"type", "set-pointer-lock-enabled-response"}});
}

std::string PointerLockFailedMessage(uint32_t error)
{
    return HostMessageText({{"error", error}, {"isOk", false}, {"type", "set-pointer-lock-enabled-response"}});
}

std::string PointerLockMovementMessage(int32_t movementX, int32_t movementY)
{
    return HostMessageText({{"movementX", movementX}, {"movementY", movementY}, {"type", "pointer-lock-movement"}});
}

std::string LogToConsoleMessage(const std::string& message, const std::string& logType)
{
    return HostMessageText({{"logType", logType}, {"message", message}, {"type", "log-to-console"}});
}
