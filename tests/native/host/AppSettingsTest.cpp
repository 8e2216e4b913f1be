/*
 * Runs ParseAppSettings on JSON texts and checks the two things a caller can see: the fields it
 * leaves in an AppSettings, and the exception it ends with. Two Outcome helpers fold the call into
 * one string, "ok" or a description of what was thrown, so that a table row can state its expected
 * result as plain text. Tests that look at fields pass in their own settings object and insist on
 * "ok" before reading it, while the failure table uses the overload that throws the object away.
 * No state passes between cases, since each one starts from a new AppSettings.
 */
#include "core/AppSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace {

// What ParseAppSettings threw, as one comparable text.
std::string Outcome(const std::string& text, AppSettings& settings)
{
    // Only the library's numeric id goes into the text, not its message, so the expectations don't
    // depend on the library's wording. The three json classes are siblings, so the order of their
    // handlers doesn't matter.
    try {
        ParseAppSettings(text, settings);
        return "ok";
    } catch (const char* bare) {
        // Matches a thrown string literal, which arrives as const char* and not as a
        // std::exception. The prefix keeps it apart from the library's errors; a thrown
        // std::string would end in the last handler.
        return std::string("bare: ") + bare;
    } catch (const nlohmann::json::parse_error& e) {
        return "parse error " + std::to_string(e.id);
    } catch (const nlohmann::json::type_error& e) {
        return "type error " + std::to_string(e.id);
    } catch (const nlohmann::json::out_of_range& e) {
        return "out of range " + std::to_string(e.id);
    } catch (...) {
        // No expectation uses this text, so an exception of another class shows up as a readable
        // mismatch instead of leaving the helper.
        return "something else";
    }
}

std::string Outcome(const std::string& text)
{
    // For cases where only the outcome counts: the parsed fields are dropped with this object.
    AppSettings settings;
    return Outcome(text, settings);
}

TEST(AppSettings, OnlyANameGivesEveryDefault)
{
    AppSettings s;
    // Fields that are not left at their defaults before the call, to see that the parser
    // sets each one rather than relying on the initialisers.
    s.main = s.title = s.icon = s.chromiumArgs = s.assetsPath = s.extensionsPath = "stale";
    s.installWebView2RequiredMessage = "stale";
    // Each stale value has to differ from the default expected below. With true for caption, for
    // example, a parser that never set the field would still pass.
    s.width = s.height = -1;
    s.caption = s.resizable = s.enableDevtools = s.allowHostInputProcessing = false;
    s.backgroundColor = {9, 9, 9};
    s.bundleType = BundleType::SingleFile;
    s.distributionMode = DistributionMode::Fixed;
    s.hostingMode = HostingMode::Visual;
    s.contentMode = ContentMode::Remote;
    // An assertion, because the field checks below mean nothing after a failed parse.
    ASSERT_EQ(Outcome(R"({"name": "my-app"})", s), "ok");

    EXPECT_EQ(s.name, "my-app");
    EXPECT_EQ(s.main, "index.html");
    EXPECT_EQ(s.title, "Windows Portico");
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    EXPECT_EQ(s.icon, "");
    EXPECT_TRUE(s.caption);
    EXPECT_TRUE(s.resizable);
    EXPECT_EQ(s.backgroundColor.red, 0);
    EXPECT_EQ(s.backgroundColor.green, 0);
    EXPECT_EQ(s.backgroundColor.blue, 0);
    EXPECT_EQ(s.chromiumArgs, "");
    EXPECT_EQ(s.bundleType, BundleType::None);
    EXPECT_EQ(s.assetsPath, "");
    EXPECT_EQ(s.extensionsPath, "");
    EXPECT_EQ(s.distributionMode, DistributionMode::Evergreen);
    EXPECT_EQ(s.hostingMode, HostingMode::Windowed);
    EXPECT_EQ(s.contentMode, ContentMode::Bundle);
    EXPECT_TRUE(s.enableDevtools);
    EXPECT_TRUE(s.allowHostInputProcessing);
    // Written out in full instead of through the AppSettings constant, so a change to the wording
    // has to be repeated here.
    EXPECT_EQ(s.installWebView2RequiredMessage,
              "This app requires the Microsoft Edge WebView2 runtime. Please download and install it in order to "
              "use this app. When you press OK, the web page where it can be downloaded will open.");
}

// Each value in the text differs from that key's default, so a key looked up in another group, or
// not at all, shows up as a default. The unknown "project-details" group must not disturb the
// result.
TEST(AppSettings, EveryKeyIsReadFromItsGroup)
{
    // The u8 prefix fixes the bytes as UTF-8 whatever the compiler's own character set.
    // Initialising a std::string from it relies on u8 literals being plain char, which C++20
    // changes to char8_t by default.
    const std::string text = u8R"({
        "name": "Ünïcode app", "main": "start/page.html", "chromium-args": "--flag",
        "window": {"title": "Title €", "width": 640, "height": 480, "icon": "icons/app.png",
                   "caption": false, "resizable": false, "background-color": [10, 20, 30]},
        "bundle": {"type": "single-file", "assets-path": "assets.bin", "extensions-path": "ext.bin"},
        "settings": {"distribution-mode": "fixed", "hosting-mode": "window-to-visual", "content-mode": "remote",
                     "enable-devtools": false, "allow-host-input-processing": false},
        "messages": {"install-webview2-required": "Install it"},
        "project-details": {"ignored": true}
    })";
    AppSettings s;
    ASSERT_EQ(Outcome(text, s), "ok");
    EXPECT_EQ(s.name, u8"Ünïcode app");
    EXPECT_EQ(s.main, "start/page.html");
    EXPECT_EQ(s.chromiumArgs, "--flag");
    EXPECT_EQ(s.title, u8"Title €");
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.icon, "icons/app.png");
    EXPECT_FALSE(s.caption);
    EXPECT_FALSE(s.resizable);
    EXPECT_EQ(s.backgroundColor.red, 10);
    EXPECT_EQ(s.backgroundColor.green, 20);
    EXPECT_EQ(s.backgroundColor.blue, 30);
    EXPECT_EQ(s.bundleType, BundleType::SingleFile);
    EXPECT_EQ(s.assetsPath, "assets.bin");
    EXPECT_EQ(s.extensionsPath, "ext.bin");
    EXPECT_EQ(s.distributionMode, DistributionMode::Fixed);
    EXPECT_EQ(s.hostingMode, HostingMode::WindowToVisual);
    EXPECT_EQ(s.contentMode, ContentMode::Remote);
    EXPECT_FALSE(s.enableDevtools);
    EXPECT_FALSE(s.allowHostInputProcessing);
    EXPECT_EQ(s.installWebView2RequiredMessage, "Install it");
}

TEST(AppSettings, EnumerationTextsMapToTheirValues)
{
    // One row sets a single key of a single group. The value is a json rather than a string so
    // that rows can also hold 1 or true, and read returns int so that four different enum types
    // fit in one table.
    struct Case {
        const char* group;
        const char* key;
        nlohmann::json value;
        std::function<int(const AppSettings&)> read;
        int expected;
    };
    // The casts make the expected numbers part of the check: reordering the enumerators fails
    // these rows even if the texts still map to the same names.
    const auto bundle = [](const AppSettings& s) { return static_cast<int>(s.bundleType); };
    const auto distribution = [](const AppSettings& s) { return static_cast<int>(s.distributionMode); };
    const auto hosting = [](const AppSettings& s) { return static_cast<int>(s.hostingMode); };
    const auto content = [](const AppSettings& s) { return static_cast<int>(s.contentMode); };
    const Case cases[] = {
        {"bundle", "type", "none", bundle, 0},
        {"bundle", "type", "asset-bundle", bundle, 1},
        {"bundle", "type", "single-file", bundle, 2},
        {"bundle", "type", 1, bundle, 0}, // not a text: the default, without error
        {"settings", "distribution-mode", "evergreen", distribution, 0},
        {"settings", "distribution-mode", "fixed", distribution, 1},
        {"settings", "hosting-mode", "windowed", hosting, 0},
        {"settings", "hosting-mode", "window-to-visual", hosting, 1},
        {"settings", "hosting-mode", "visual", hosting, 2},
        {"settings", "hosting-mode", true, hosting, 0},
        {"settings", "content-mode", "bundle", content, 0},
        {"settings", "content-mode", "remote", content, 1},
    };
    for (const Case& c : cases) {
        nlohmann::json root = {{"name", "a"}};
        // Indexing creates what is absent: the group first appears as null and becomes an object
        // when the key is set. The first row therefore dumps as
        // {"bundle":{"type":"none"},"name":"a"}.
        root[c.group][c.key] = c.value;
        AppSettings s;
        ASSERT_EQ(Outcome(root.dump(), s), "ok") << root.dump();
        EXPECT_EQ(c.read(s), c.expected) << root.dump();
    }
}

// A value of an unsuitable type falls back to the default, and numbers convert. An unknown text
// for an enumeration is not forgiven in this way; the failure table covers that.
TEST(AppSettings, LenientValuesTakeTheirDefaultsOrConvert)
{
    // The text is a std::string because one row carries a NUL byte in its middle, where a const
    // char* would end.
    struct Case {
        const char* label;
        std::string text;
        std::function<void(const AppSettings&)> check;
    };
    const Case cases[] = {
        {"window that is a string", R"({"name":"a","window":"big"})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.title, "Windows Portico");
             EXPECT_EQ(s.width, 1024);
             EXPECT_EQ(s.height, 768);
             EXPECT_TRUE(s.caption);
         }},
        {"width as a string", R"({"name":"a","window":{"width":"800"}})",
         [](const AppSettings& s) { EXPECT_EQ(s.width, 1024); }},
        {"fractional sizes truncate", R"({"name":"a","window":{"width":800.9,"height":-2.9}})",
         [](const AppSettings& s) {
             // Truncation goes toward zero, so -2.9 gives -2 and not -3; negative sizes are passed
             // through, not rejected.
             EXPECT_EQ(s.width, 800);
             EXPECT_EQ(s.height, -2);
         }},
        {"caption 0 is no boolean", R"({"name":"a","window":{"caption":0,"resizable":1}})",
         [](const AppSettings& s) {
             // Caption is the telling half: 0 read as a boolean would give false. Resizable ends
             // up true whether 1 is converted or ignored.
             EXPECT_TRUE(s.caption);
             EXPECT_TRUE(s.resizable);
         }},
        {"colour components keep their low 8 bits", R"({"name":"a","window":{"background-color":[300,-1,1.9]}})",
         [](const AppSettings& s) {
             // 300 - 256 = 44, -1 has all low bits set and gives 255, and 1.9 is cut to 1.
             EXPECT_EQ(s.backgroundColor.red, 44);
             EXPECT_EQ(s.backgroundColor.green, 255);
             EXPECT_EQ(s.backgroundColor.blue, 1);
         }},
        {"large and negative fractional components",
         R"({"name":"a","window":{"background-color":[300.7,-1.5,1e20]}})",
         [](const AppSettings& s) {
             // The fraction goes first, then the high bits: 300.7 to 300 to 44, and -1.5 to -1 to
             // 255. 1e20 doesn't fit in 64 bits, and its own low 8 bits are 0 because it is a
             // multiple of 2^20, so the 255 pins how out-of-range numbers convert.
             EXPECT_EQ(s.backgroundColor.red, 44);
             EXPECT_EQ(s.backgroundColor.green, 255);
             EXPECT_EQ(s.backgroundColor.blue, 255);
         }},
        {"booleans as components, extra elements ignored",
         R"({"name":"a","window":{"background-color":[true,false,0,"x"]}})",
         [](const AppSettings& s) {
             // The fourth element is a string, which would raise type error 302 if it were
             // converted like the first three.
             EXPECT_EQ(s.backgroundColor.red, 1);
             EXPECT_EQ(s.backgroundColor.green, 0);
             EXPECT_EQ(s.backgroundColor.blue, 0);
         }},
        {"colour that is no array", R"({"name":"a","window":{"background-color":"red"}})",
         [](const AppSettings& s) { EXPECT_EQ(s.backgroundColor.red, 0); }},
        {"remote content keeps the default main", R"({"name":"a","settings":{"content-mode":"remote"}})",
         [](const AppSettings& s) {
             EXPECT_EQ(s.contentMode, ContentMode::Remote);
             EXPECT_EQ(s.main, "index.html");
         }},
        {"text after a NUL byte is ignored", std::string(R"({"name":"a","main":"m.html"})") + '\0' + "garbage{",
         [](const AppSettings& s) { EXPECT_EQ(s.main, "m.html"); }},
        {"byte-order mark", "\xEF\xBB\xBF{\"name\":\"a\",\"main\":\"b.html\"}",
         [](const AppSettings& s) { EXPECT_EQ(s.main, "b.html"); }},
        {"groups that are null or arrays", R"({"name":"a","bundle":null,"settings":[1],"messages":5})",
         [](const AppSettings& s) {
             // A group that is not an object counts as one without keys, so its settings take
             // their defaults and nothing is thrown.
             EXPECT_EQ(s.bundleType, BundleType::None);
             EXPECT_EQ(s.hostingMode, HostingMode::Windowed);
             EXPECT_EQ(s.installWebView2RequiredMessage, AppSettings::DefaultInstallWebView2RequiredMessage);
         }},
        {"keys are case-sensitive", R"({"name":"a","Main":"x.html","window":{"Width":5}})",
         [](const AppSettings& s) {
             // Keys in another case are ignored like unknown ones, not reported.
             EXPECT_EQ(s.main, "index.html");
             EXPECT_EQ(s.width, 1024);
         }},
    };
    for (const Case& c : cases) {
        // Names the row in failures raised inside its check function too, where the line alone may
        // not tell which case ran.
        SCOPED_TRACE(c.label);
        AppSettings s;
        ASSERT_EQ(Outcome(c.text, s), "ok");
        c.check(s);
    }
}

// Members nested far deeper than a copy or a walk of the value could recurse on the stack,
// in the groups that are read and beside them: only the keys read are looked at.
TEST(AppSettings, DeeplyNestedMembersAreNotWalked)
{
    // Deep enough that a copy or a walk of it would overflow the stack.
    const std::string nested = std::string(50000, '[') + std::string(50000, ']');
    AppSettings s;
    // The nesting sits in three places: under an unknown root key, under an unknown key of
    // "window" ahead of the title that is read, and as "settings" itself, which is an array here
    // and so has no keys.
    ASSERT_EQ(Outcome(R"({"deep": )" + nested + R"(, "name": "a", "window": {"x": )" + nested +
                          R"(, "title": "t"}, "settings": )" + nested + "}",
                      s),
              "ok");
    EXPECT_EQ(s.name, "a");
    EXPECT_EQ(s.title, "t");
}

// Each failure and, where two are present, which of them wins: the first in reading order
// (name, window with its colour, bundle type, distribution, hosting, content mode).
TEST(AppSettings, FailuresAndWhichWins)
{
    // The expected text is in the form Outcome builds. Of the library ids, 101 is a syntax error,
    // 302 a value of the wrong type and 401 an array index out of range, as when [255,128] is
    // asked for a third component.
    struct Case {
        const char* label;
        std::string text;
        const char* thrown;
    };
    const Case cases[] = {
        {"not JSON", "{name: a}", "parse error 101"},
        {"empty text", "", "parse error 101"},
        {"a comment", "{\"name\":\"a\" /* c */}", "parse error 101"},
        {"trailing text", R"({"name":"a"} x)", "parse error 101"},
        {"NUL before the end of the object", std::string("{\"name\":\"a\"") + '\0' + "}", "parse error 101"},
        {"empty object", "{}", "bare: invalid name"},
        {"root array", R"(["name"])", "bare: invalid name"},
        {"root number", "5", "bare: invalid name"},
        {"name a number", R"({"name":5})", "bare: invalid name"},
        {"name empty", R"({"name":""})", "bare: invalid name"},
        {"name holding a NUL", R"({"name":"victim\u0000"})", "bare: invalid name"},
        {"name beginning with a NUL", R"({"name":"\u0000x"})", "bare: invalid name"},
        {"name in other case", R"({"Name":"a"})", "bare: invalid name"},
        {"colour too short", R"({"name":"a","window":{"background-color":[255,128]}})", "out of range 401"},
        {"colour empty", R"({"name":"a","window":{"background-color":[]}})", "out of range 401"},
        {"colour element a string", R"({"name":"a","window":{"background-color":[1,"2",3]}})", "type error 302"},
        {"colour element null", R"({"name":"a","window":{"background-color":[null,2,3]}})", "type error 302"},
        {"colour element an array", R"({"name":"a","window":{"background-color":[1,2,[3]]}})", "type error 302"},
        {"bundle type in capitals", R"({"name":"a","bundle":{"type":"ASSET-BUNDLE"}})", "bare: invalid bundle type"},
        {"bundle type empty", R"({"name":"a","bundle":{"type":""}})", "bare: invalid bundle type"},
        {"distribution mode", R"({"name":"a","settings":{"distribution-mode":"Fixed"}})",
         "bare: invalid distribution mode"},
        {"hosting mode", R"({"name":"a","settings":{"hosting-mode":"visual "}})", "bare: invalid hosting mode"},
        {"content mode", R"({"name":"a","settings":{"content-mode":"local"}})", "bare: invalid content mode"},
        // Two failures at once.
        {"syntax error over a bad name", R"({"name":5,})", "parse error 101"},
        {"name over a short colour", R"({"window":{"background-color":[1]}})", "bare: invalid name"},
        {"colour over the bundle type", R"({"name":"a","window":{"background-color":[1]},"bundle":{"type":"x"}})",
         "out of range 401"},
        {"bundle type over hosting mode", R"({"name":"a","bundle":{"type":"x"},"settings":{"hosting-mode":"x"}})",
         "bare: invalid bundle type"},
        {"distribution over content mode",
         R"({"name":"a","settings":{"content-mode":"x","distribution-mode":"x"}})",
         "bare: invalid distribution mode"},
        {"hosting over content mode", R"({"name":"a","settings":{"content-mode":"x","hosting-mode":"x"}})",
         "bare: invalid hosting mode"},
    };
    // A mismatch doesn't stop the loop, so one run reports all the rows that differ.
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.text), c.thrown) << c.label;
}

} // namespace
