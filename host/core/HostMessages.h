#pragma once

// The texts of the messages the host posts to the page. Each is a JSON object of the
// JSON library, whose objects are ordered by key, serialised compactly: no spaces or line
// breaks, members in ascending byte order of their keys (so "type" comes last in every
// message here), strings as UTF-8 with only what JSON requires escaped. A string that
// is not valid UTF-8 cannot be serialised: nlohmann::json::type_error is thrown, and
// nothing is posted.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The serialised text of one host message object.
std::string HostMessageText(const nlohmann::json& message);

// {"type":"directory-handles"}: the handles travel beside it as additional objects.
std::string DirectoryHandlesMessage();
// The answer to "wrapper-init": the extension component ids in their order.
std::string WrapperInitResponseMessage(const std::vector<std::string>& componentIds);
std::string FullscreenChangeMessage(bool isFullscreen);
std::string WindowMaximizedMessage();
std::string WindowMinimizedMessage();
// The answer to a pointer-lock change: the state reached, or the Windows error code of
// the failed registration.
std::string PointerLockEnabledMessage(bool isEnabled);
std::string PointerLockFailedMessage(uint32_t error);
// Raw mouse movement while pointer lock is on, in pixels.
std::string PointerLockMovementMessage(int32_t movementX, int32_t movementY);
// A line for the page's console at the given level ("error" is the host's own).
std::string LogToConsoleMessage(const std::string& message, const std::string& logType);
