#pragma once

// Reading one message that the page posted: a JSON object whose string member "type"
// names the message, with its fields typed and defaulted. The host acts on the result;
// nothing here calls Windows.

#include <cstdint>
#include <string>

// The page-to-host messages, in the order in which their names are compared.
enum class PageMessageType {
    Unknown,  // not JSON, not an object, no string "type", or a name none of these has
    WrapperInit,
    SetFullscreen,
    SetWindowSize,
    SetWindowPosition,
    MaximizeWindow,
    MinimizeWindow,
    RestoreWindow,
    FocusWindow,
    SetPointerLockEnabled,
    ExtensionMessage,
};

// A page message as the host reads it. Only the fields of its type are read; a field
// that is missing or of another JSON kind keeps its default (false or 0). A number field
// takes any JSON number: an integer gives its low 32 bits, a fraction is cut toward zero.
// "extension-message" carries no fields here: the library gets the whole text.
struct PageMessage {
    PageMessageType type = PageMessageType::Unknown;
    bool fullscreen = false;   // "set-fullscreen"
    int32_t windowWidth = 0;   // "set-window-size"
    int32_t windowHeight = 0;
    int32_t windowX = 0;       // "set-window-position"
    int32_t windowY = 0;
    bool isEnabled = false;    // "set-pointer-lock-enabled"
};

// Parses the text once as standard JSON (the JSON library's default options: no
// comments, nothing but white space after the value, an empty text is an error) and
// compares "type" whole and case-sensitively with the known names. A text that does not
// parse reads as PageMessageType::Unknown; only exhausted memory leaves as an exception.
PageMessage ReadPageMessage(const std::string& text);
