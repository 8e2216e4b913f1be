/*
 * Checks both directions of the JSON text exchanged between a page and its host. Page text goes
 * through ReadPageMessage into a flat PageMessage, where unusable input becomes the type Unknown
 * rather than an exception. Host messages go the other way: builder functions return finished JSON
 * text, which is compared character for character, and text that cannot be encoded makes them
 * throw. The tests share no state and can run in any order.
 */
#include "core/HostMessages.h"
#include "core/PageMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using T = PageMessageType;

// Two levels of failure are told apart here. A bad field costs only that field, while text that
// does not parse costs the whole message: "windowX":null still gives SetWindowPosition, but 1e999,
// a number too large for a double, gives Unknown. Numbers are cut toward zero, so 800.9 reads as
// 800 and -2.9 as -2. Integers keep their low 32 bits, so 4294967297, which is 2^32 + 1, reads as
// 1.
TEST(PageMessages, TypesAndFieldsAsTheHostReadsThem)
{
    const struct {
        // Raw literals leave backslashes alone, so the rows that need a real \xFF byte or a line
        // break use ordinary literals.
        const char* text;
        // Filled by position: type, fullscreen, windowWidth, windowHeight, windowX, windowY,
        // isEnabled. Members left out at the end keep their defaults, so reordering the members of
        // PageMessage would silently change what these rows mean.
        PageMessage expected;
    } cases[] = {
        // Every type, with its fields.
        {R"({"type":"wrapper-init"})", {T::WrapperInit}},
        {R"({"type":"set-fullscreen","fullscreen":true})", {T::SetFullscreen, true}},
        {R"({"type":"set-window-size","windowWidth":800,"windowHeight":600})", {T::SetWindowSize, false, 800, 600}},
        {R"({"windowY":-33,"windowX":100,"type":"set-window-position"})",
         {T::SetWindowPosition, false, 0, 0, 100, -33}},
        {R"({"type":"maximize-window"})", {T::MaximizeWindow}},
        {R"({"type":"minimize-window"})", {T::MinimizeWindow}},
        {R"({"type":"restore-window"})", {T::RestoreWindow}},
        {R"({"type":"focus-window"})", {T::FocusWindow}},
        {R"({"type":"set-pointer-lock-enabled","isEnabled":true})", {T::SetPointerLockEnabled, false, 0, 0, 0, 0, true}},
        {R"({"type":"extension-message","a":[1,2]})", {T::ExtensionMessage}},
        // Fields of another kind, or missing, take their defaults.
        {R"({"type":"set-fullscreen","fullscreen":"true"})", {T::SetFullscreen, false}},
        {R"({"type":"set-fullscreen","fullscreen":1})", {T::SetFullscreen, false}},
        {R"({"type":"set-fullscreen"})", {T::SetFullscreen, false}},
        {R"({"type":"set-window-size","windowWidth":800.9,"windowHeight":-2.9})", {T::SetWindowSize, false, 800, -2}},
        {R"({"type":"set-window-size","windowWidth":"800","windowHeight":true})", {T::SetWindowSize, false, 0, 0}},
        {R"({"type":"set-window-position","windowX":4294967297})", {T::SetWindowPosition, false, 0, 0, 1, 0}},
        {R"({"type":"set-window-position","windowX":null,"windowY":[5]})", {T::SetWindowPosition}},
        {R"({"type":"set-pointer-lock-enabled","isEnabled":"yes"})", {T::SetPointerLockEnabled}},
        // Fields of other types are not read.
        {R"({"type":"wrapper-init","fullscreen":true,"windowX":5})", {T::WrapperInit}},
        // The name is compared whole and case-sensitively, and only a string "type"
        // names a message.
        {R"({"type":"Wrapper-Init"})", {T::Unknown}},
        {R"({"type":"wrapper-init "})", {T::Unknown}},
        {R"({"type":" wrapper-init"})", {T::Unknown}},
        {R"({"type":"wrapper"})", {T::Unknown}},
        {R"({"Type":"wrapper-init"})", {T::Unknown}},
        {R"({"type":""})", {T::Unknown}},
        {R"({"type":["wrapper-init"]})", {T::Unknown}},
        {R"({"fullscreen":true})", {T::Unknown}},
        // Not an object, or not JSON at all.
        {R"(["wrapper-init"])", {T::Unknown}},
        {R"("{\"type\":\"wrapper-init\"}")", {T::Unknown}},
        {"null", {T::Unknown}},
        {"", {T::Unknown}},
        {"   ", {T::Unknown}},
        {R"({"type":"wrapper-init"} x)", {T::Unknown}},
        {R"({"type":"wrapper-init"}{})", {T::Unknown}},
        {R"({"type":"wrapper-init",})", {T::Unknown}},
        {R"({"type":"wrapper-init"} // note)", {T::Unknown}},
        {R"({'type':'wrapper-init'})", {T::Unknown}},
        {"{\"type\":\"wrapper-init\",\"x\":\"\xFF\"}", {T::Unknown}},
        {R"({"type":"set-window-position","windowX":1e999})", {T::Unknown}},
        // White space around the value is allowed.
        {" \n{ \"type\" : \"restore-window\" }\r\n", {T::RestoreWindow}},
    };
    for (const auto& c : cases) {
        const PageMessage read = ReadPageMessage(c.text);
        // Adds the JSON text to each failure below, since the compared values alone would not tell
        // which row failed.
        SCOPED_TRACE(c.text);
        // Every member is compared for every type, so a value stored in a field that does not
        // belong to the message fails too.
        EXPECT_EQ(read.type, c.expected.type);
        EXPECT_EQ(read.fullscreen, c.expected.fullscreen);
        EXPECT_EQ(read.windowWidth, c.expected.windowWidth);
        EXPECT_EQ(read.windowHeight, c.expected.windowHeight);
        EXPECT_EQ(read.windowX, c.expected.windowX);
        EXPECT_EQ(read.windowY, c.expected.windowY);
        EXPECT_EQ(read.isEnabled, c.expected.isEnabled);
    }
}

// Fields nested far deeper than a copy or a walk of the value could recurse on the stack:
// only the fields of the type are looked at.
TEST(PageMessages, DeeplyNestedFieldsAreNotWalked)
{
    // Deep enough that a copy or a walk of it would overflow the stack.
    const std::string nested = std::string(50000, '[') + std::string(50000, ']');
    // "x" stands before "type", so the reader has to get past the nested arrays before it can know
    // which message this is.
    const PageMessage fullscreen =
        ReadPageMessage(R"({"x": )" + nested + R"(, "type": "set-fullscreen", "fullscreen": true})");
    EXPECT_EQ(fullscreen.type, T::SetFullscreen);
    EXPECT_TRUE(fullscreen.fullscreen);
    // Here the type has no fields to read, and the nested value follows it.
    EXPECT_EQ(ReadPageMessage(R"({"type": "extension-message", "x": )" + nested + "}").type, T::ExtensionMessage);
    // Now the nested value is itself a field that is read: being an array and not a number, it
    // gives the default 0 without its contents mattering.
    EXPECT_EQ(ReadPageMessage(R"({"type": "set-window-size", "windowWidth": )" + nested + "}").windowWidth, 0);
}

// Sorting applies to object keys only: array elements keep the order given, so "b-second" stays
// ahead of "a-first". As a result "type" is often not the first key. Bytes compare as unsigned,
// which puts \xC3 after every ASCII letter. The limits show the number types: an error of
// 4294967295 must not turn into -1, and movements span the full signed 32-bit range.
TEST(HostMessages, CompactWithKeysInByteOrder)
{
    const struct {
        // Holds the finished text: the builders run while the table is being initialised, so an
        // exception from one ends the test before any row is compared.
        std::string text;
        const char* expected;
    } cases[] = {
        {DirectoryHandlesMessage(), R"({"type":"directory-handles"})"},
        {WrapperInitResponseMessage({}), R"({"registeredComponentIds":[],"type":"wrapper-init-response"})"},
        {WrapperInitResponseMessage({"b-second", "a-first", "caf\xC3\xA9"}),
         "{\"registeredComponentIds\":[\"b-second\",\"a-first\",\"caf\xC3\xA9\"],\"type\":\"wrapper-init-response\"}"},
        {FullscreenChangeMessage(true), R"({"isFullscreen":true,"type":"fullscreen-change"})"},
        {WindowMaximizedMessage(), R"({"type":"window-maximized"})"},
        {WindowMinimizedMessage(), R"({"type":"window-minimized"})"},
        {PointerLockEnabledMessage(false), R"({"isEnabled":false,"isOk":true,"type":"set-pointer-lock-enabled-response"})"},
        {PointerLockFailedMessage(UINT32_C(4294967295)),
         R"({"error":4294967295,"isOk":false,"type":"set-pointer-lock-enabled-response"})"},
        {PointerLockMovementMessage(-3, 5), R"({"movementX":-3,"movementY":5,"type":"pointer-lock-movement"})"},
        {PointerLockMovementMessage(INT32_MIN, INT32_MAX),
         R"({"movementX":-2147483648,"movementY":2147483647,"type":"pointer-lock-movement"})"},
        // Only what JSON requires is escaped; other UTF-8 stays as it is.
        {LogToConsoleMessage("a \"quote\"\\\n\t\x01 \xE2\x82\xAC/", "error"),
         "{\"logType\":\"error\",\"message\":\"a \\\"quote\\\"\\\\\\n\\t\\u0001 \xE2\x82\xAC/\",\"type\":\"log-to-console\"}"},
        // Byte order, not letter order: upper case sorts before lower case.
        {HostMessageText({{"type", "t"}, {"Zed", 1}, {"alpha", 2}, {"\xC3\xA9", 3}}),
         "{\"Zed\":1,\"alpha\":2,\"type\":\"t\",\"\xC3\xA9\":3}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// Unlike the reading side, which answers bad UTF-8 with Unknown, the builders throw, so a caller
// passing on text from elsewhere must be ready for the exception.
TEST(HostMessages, TextThatIsNotUtf8IsRefused)
{
    // One bad element refuses the whole message, even though "ok" is valid. The byte \xFF occurs
    // nowhere in UTF-8.
    EXPECT_THROW(WrapperInitResponseMessage({"ok", "bad\xFF"}), nlohmann::json::type_error);
    // \xC3 opens a two-byte sequence, so a text that ends right after it is cut off in
    // mid-character.
    EXPECT_THROW(LogToConsoleMessage("\xC3", "error"), nlohmann::json::type_error);
}

}  // namespace
