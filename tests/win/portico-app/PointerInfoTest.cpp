// Pointer (touch and pen) input cannot be produced under Wine: GetPointerInfo knows no
// pointer, GetPointerDeviceRects and GetPointerPenInfo do not exist there, and its
// default window procedure makes no mouse messages of a pointer message. So what
// FillPointerInfo copies, and which pointer messages the window procedure keeps from
// default processing, are checked here just below those calls, with the system's
// answers made up for each case.
#include "app/VisualHostingManager.h"

#include <WebView2.h>
#include <gtest/gtest.h>
#include <wrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AssetBundleReader.h"
#include "app/ExtensionManager.h"
#include "app/Globals.h"
#include "app/VellumWebView.h"
#include "app/WndProc.h"
#include "core/AppSettings.h"
#include "webview2-standin/Unimplemented.h"

namespace {

// A pointer-info object that keeps every property it is given, by name.
class RecordingPointerInfo : public ICoreWebView2PointerInfo {
public:
    // No other interface is offered and the reference count is a constant, because the tests keep
    // these objects on the stack or as a member of the environment: a Release must not destroy
    // one.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Keyed by the property's name without its put_ prefix. A property that was never written has
    // no entry, so a test can tell one that was left out from one written as zero; a second write
    // replaces the first.
    std::map<std::string, std::vector<long long>> set;

// The setter files its value under the stringised name, so put_PenTiltX(-45) becomes
// set["PenTiltX"] = {-45}. The getters fail, so code that tried to read a property back would get
// no value from here.
#define RECORDED_PROPERTY(Type, Name)                                                  \
    HRESULT STDMETHODCALLTYPE get_##Name(Type*) override { return E_NOTIMPL; }         \
    HRESULT STDMETHODCALLTYPE put_##Name(Type value) override                          \
    {                                                                                  \
        set[#Name] = Values(value);                                                    \
        return S_OK;                                                                   \
    }
    RECORDED_PROPERTY(DWORD, PointerKind)
    RECORDED_PROPERTY(UINT32, PointerId)
    RECORDED_PROPERTY(UINT32, FrameId)
    RECORDED_PROPERTY(UINT32, PointerFlags)
    RECORDED_PROPERTY(RECT, PointerDeviceRect)
    RECORDED_PROPERTY(RECT, DisplayRect)
    RECORDED_PROPERTY(POINT, PixelLocation)
    RECORDED_PROPERTY(POINT, HimetricLocation)
    RECORDED_PROPERTY(POINT, PixelLocationRaw)
    RECORDED_PROPERTY(POINT, HimetricLocationRaw)
    RECORDED_PROPERTY(DWORD, Time)
    RECORDED_PROPERTY(UINT32, HistoryCount)
    RECORDED_PROPERTY(INT32, InputData)
    RECORDED_PROPERTY(DWORD, KeyStates)
    RECORDED_PROPERTY(UINT64, PerformanceCount)
    RECORDED_PROPERTY(INT32, ButtonChangeKind)
    RECORDED_PROPERTY(UINT32, PenFlags)
    RECORDED_PROPERTY(UINT32, PenMask)
    RECORDED_PROPERTY(UINT32, PenPressure)
    RECORDED_PROPERTY(UINT32, PenRotation)
    RECORDED_PROPERTY(INT32, PenTiltX)
    RECORDED_PROPERTY(INT32, PenTiltY)
    RECORDED_PROPERTY(UINT32, TouchFlags)
    RECORDED_PROPERTY(UINT32, TouchMask)
    RECORDED_PROPERTY(RECT, TouchContact)
    RECORDED_PROPERTY(RECT, TouchContactRaw)
    RECORDED_PROPERTY(UINT32, TouchOrientation)
    RECORDED_PROPERTY(UINT32, TouchPressure)
#undef RECORDED_PROPERTY

private:
    // Scalars become one element. POINT and RECT go to the two overloads below, since a plain
    // function wins over a template that matches equally well. The signed 64-bit element keeps
    // negative values such as a tilt of -45 negative, and large DWORD values positive.
    template <class T>
    static std::vector<long long> Values(T value)
    {
        return {static_cast<long long>(value)};
    }
    static std::vector<long long> Values(POINT value) { return {value.x, value.y}; }
    // The order left, top, right, bottom is the one in which the expected tables spell out their
    // rectangles.
    static std::vector<long long> Values(RECT value) { return {value.left, value.top, value.right, value.bottom}; }
};

using Values = std::vector<long long>;

// What the made-up system knows, and the calls it was asked.
struct System {
    // The defaults describe a system that can answer everything. Assigning a fresh System() brings
    // them back and also empties the call list and the two noted arguments, so one case cannot see
    // the traces of another.
    bool pointerKnown = true;
    POINTER_INFO pointer = {};
    bool rectsKnown = true;
    bool touchKnown = true;
    bool penKnown = true;
    // In the order asked: "info" with the pointer id, then "rects", "touch" or "pen". Failed calls
    // are listed too.
    std::vector<std::string> calls;
    HANDLE rectsDevice = nullptr;
    // Stays 0 as long as neither touch nor pen data is asked for.
    UINT32 detailPointerId = 0;
};
// Global because the fakes are plain function pointers with the signatures of the system calls,
// which leave no room for a context argument.
System g_system;

BOOL WINAPI FakeGetPointerInfo(UINT32 pointerId, POINTER_INFO* info)
{
    // Noted before the answer is chosen, so a call that fails is still seen. The id is only
    // written down, not compared with the pointer that is handed back.
    g_system.calls.push_back("info " + std::to_string(pointerId));
    if (!g_system.pointerKnown)
        return FALSE;
    *info = g_system.pointer;
    return TRUE;
}

BOOL WINAPI FakeGetPointerDeviceRects(HANDLE device, RECT* deviceRect, RECT* displayRect)
{
    g_system.calls.push_back("rects");
    // Kept to check that the rectangles are asked for the pointer's source device and not for some
    // other handle.
    g_system.rectsDevice = device;
    if (!g_system.rectsKnown)
        return FALSE;
    *deviceRect = {0, 0, 15000, 10000};
    *displayRect = {-1920, 0, 0, 1080};
    return TRUE;
}

// Records a call for a pointer's touch or pen data; true when the system knows it.
bool AskDetail(const char* call, UINT32 pointerId, bool known)
{
    // Both the name and the id are stored whatever the answer is, which lets the cases with
    // unknown touch or pen data still check that the question was put.
    g_system.calls.push_back(call);
    g_system.detailPointerId = pointerId;
    return known;
}

BOOL WINAPI FakeGetPointerTouchInfo(UINT32 pointerId, POINTER_TOUCH_INFO* info)
{
    if (!AskDetail("touch", pointerId, g_system.touchKnown))
        return FALSE;
    // Contact and raw contact differ by one pixel on each side, so mixing them up would show. The
    // contact is a 20 x 20 square around the pointer: x from -1010 to -990 around -1000, y from
    // 490 to 510 around 500.
    info->pointerInfo = g_system.pointer;
    // A zero that must still be copied: the expected touch properties list TouchFlags with the
    // value 0.
    info->touchFlags = 0;
    info->touchMask = TOUCH_MASK_CONTACTAREA | TOUCH_MASK_ORIENTATION | TOUCH_MASK_PRESSURE;
    info->rcContact = {-1010, 490, -990, 510};
    info->rcContactRaw = {-1011, 489, -989, 511};
    info->orientation = 90;
    info->pressure = 1024;
    return TRUE;
}

BOOL WINAPI FakeGetPointerPenInfo(UINT32 pointerId, POINTER_PEN_INFO* info)
{
    if (!AskDetail("pen", pointerId, g_system.penKnown))
        return FALSE;
    info->pointerInfo = g_system.pointer;
    info->penFlags = PEN_FLAG_BARREL;
    info->penMask = PEN_MASK_PRESSURE | PEN_MASK_ROTATION | PEN_MASK_TILT_X | PEN_MASK_TILT_Y;
    info->pressure = 512;
    info->rotation = 359;
    // The two tilts differ in sign and size, so both a swap and a lost sign would be noticed.
    info->tiltX = -45;
    info->tiltY = 30;
    return TRUE;
}

// The order of the initialisers is that of the members: pointer, device rectangles, touch, pen.
// The table has static storage, so a visual host can keep its address for as long as it lives.
constexpr PointerCalls kFakeCalls = {FakeGetPointerInfo, FakeGetPointerDeviceRects, FakeGetPointerTouchInfo,
                                     FakeGetPointerPenInfo};

// A hidden frameless window whose client area starts at (300, 200) on the screen: the
// window the pointer's pixel locations are made relative to.
constexpr POINT kClientOrigin = {300, 200};

HWND OffsetWindow()
{
    // Registered and created on the first call only; later calls, from whichever test, get the
    // same window. Its procedure is the program's own WndProc, which is what lets a message sent
    // to it run the real dispatch.
    static const HWND window = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WndProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PorticoPointerTest";
        RegisterClassW(&windowClass);
        // A WS_POPUP window without border or caption has a client area that fills the whole
        // window, so the position given here is also the client origin.
        return CreateWindowExW(0, L"PorticoPointerTest", L"", WS_POPUP, kClientOrigin.x, kClientOrigin.y, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

// A pointer as the system reports one on a monitor left of the primary one: negative
// screen coordinates.
POINTER_INFO Pointer(POINTER_INPUT_TYPE type)
{
    // Nearly every field gets a value of its own, so that a property filled from the wrong field
    // does not match by chance; the raw locations are one off from the others for the same reason.
    POINTER_INFO pointer = {};
    pointer.pointerType = type;
    // The same id that the tests pass to FillPointerInfo and put in the low word of wParam.
    pointer.pointerId = 7;
    pointer.frameId = 1234;
    pointer.pointerFlags = POINTER_FLAG_INCONTACT | POINTER_FLAG_DOWN | POINTER_FLAG_PRIMARY;
    // Not a real handle: it is only carried along and compared.
    pointer.sourceDevice = reinterpret_cast<HANDLE>(0x5150);
    pointer.ptPixelLocation = {-1000, 500};
    pointer.ptHimetricLocation = {7800, 3900};
    pointer.ptPixelLocationRaw = {-1001, 501};
    pointer.ptHimetricLocationRaw = {7801, 3901};
    pointer.dwTime = 99;
    pointer.historyCount = 3;
    pointer.InputData = -5;
    pointer.dwKeyStates = MK_CONTROL;
    // Needs more than 32 bits: cut to 32 it would arrive as 0x23456789 and fail the comparison.
    pointer.PerformanceCount = 0x123456789ULL;
    pointer.ButtonChangeType = POINTER_CHANGE_FIRSTBUTTON_DOWN;
    return pointer;
}

// The properties every readable pointer gets from its POINTER_INFO.
std::map<std::string, Values> Common(DWORD kind)
{
    // The pixel differences work out to (-1300, 300) and, for the raw location, (-1301, 301). The
    // subtractions are left written out to show the client origin in them.
    return {
        {"PointerKind", {kind}},
        {"PointerId", {7}},
        {"FrameId", {1234}},
        {"PointerFlags", {POINTER_FLAG_INCONTACT | POINTER_FLAG_DOWN | POINTER_FLAG_PRIMARY}},
        // Pixel locations relative to the window's client area; himetric ones as given.
        {"PixelLocation", {-1000 - 300, 500 - 200}},
        {"HimetricLocation", {7800, 3900}},
        {"PixelLocationRaw", {-1001 - 300, 501 - 200}},
        {"HimetricLocationRaw", {7801, 3901}},
        {"Time", {99}},
        {"HistoryCount", {3}},
        {"InputData", {-5}},
        {"KeyStates", {MK_CONTROL}},
        {"PerformanceCount", {0x123456789LL}},
        {"ButtonChangeKind", {POINTER_CHANGE_FIRSTBUTTON_DOWN}},
    };
}

// Takes the base by value, so the shared tables stay as they are and calls can be nested. Where
// both maps name a property, the one in `more` wins.
std::map<std::string, Values> With(std::map<std::string, Values> base, const std::map<std::string, Values>& more)
{
    for (const auto& entry : more)
        base[entry.first] = entry.second;
    return base;
}

// Passed through as the system gives them: unlike the touch contacts, these rectangles are not
// moved by the client origin.
const std::map<std::string, Values> kRects = {{"PointerDeviceRect", {0, 0, 15000, 10000}},
                                              {"DisplayRect", {-1920, 0, 0, 1080}}};
// Both contact rectangles are made relative to the client area like the pixel locations: {-1010,
// 490, -990, 510} becomes {-1310, 290, -1290, 310}.
const std::map<std::string, Values> kTouch = {
    {"TouchContact", {-1010 - 300, 490 - 200, -990 - 300, 510 - 200}},
    {"TouchContactRaw", {-1011 - 300, 489 - 200, -989 - 300, 511 - 200}},
    {"TouchFlags", {0}},
    {"TouchMask", {TOUCH_MASK_CONTACTAREA | TOUCH_MASK_ORIENTATION | TOUCH_MASK_PRESSURE}},
    {"TouchOrientation", {90}},
    {"TouchPressure", {1024}},
};
const std::map<std::string, Values> kPen = {
    {"PenFlags", {PEN_FLAG_BARREL}},
    {"PenMask", {PEN_MASK_PRESSURE | PEN_MASK_ROTATION | PEN_MASK_TILT_X | PEN_MASK_TILT_Y}},
    {"PenPressure", {512}},
    {"PenRotation", {359}},
    {"PenTiltX", {-45}},
    {"PenTiltY", {30}},
};

struct Case {
    const char* name;
    POINTER_INPUT_TYPE type;
    // Copied into g_system before the call, to choose which of the later questions the system can
    // answer.
    bool rectsKnown, touchKnown, penKnown;
    // Compared as a whole, so the order counts, and a question too many fails as much as a missing
    // one.
    std::vector<std::string> calls;
    // The complete set of properties: one that is written without being listed here fails the case
    // as well.
    std::map<std::string, Values> expected;
};

TEST(FillPointerInfo, CopiesWhatTheSystemKnowsOfEachKindOfPointer)
{
    const HWND window = OffsetWindow();
    ASSERT_NE(window, nullptr);
    // The expected tables subtract a fixed 300 and 200, so they hold only if the window really
    // stands where it was asked to be. Checking this first keeps a misplaced window from looking
    // like a wrong conversion.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    ASSERT_EQ(origin.x, kClientOrigin.x);
    ASSERT_EQ(origin.y, kClientOrigin.y);
    // Mouse and touchpad pointers have no detail call in their lists even though touch and pen
    // data are available: the pointer's type decides what is asked.
    const Case cases[] = {
        {"finger", PT_TOUCH, true, true, true, {"info 7", "rects", "touch"}, With(With(Common(PT_TOUCH), kRects), kTouch)},
        {"pen", PT_PEN, true, true, true, {"info 7", "rects", "pen"}, With(With(Common(PT_PEN), kRects), kPen)},
        {"mouse", PT_MOUSE, true, true, true, {"info 7", "rects"}, With(Common(PT_MOUSE), kRects)},
        {"touchpad", PT_TOUCHPAD, true, true, true, {"info 7", "rects"}, With(Common(PT_TOUCHPAD), kRects)},
        // What cannot be read is left out; the pointer still goes to the web view.
        {"finger without device or contact", PT_TOUCH, false, false, true, {"info 7", "rects", "touch"},
         Common(PT_TOUCH)},
        {"pen without pen data", PT_PEN, true, true, false, {"info 7", "rects", "pen"}, With(Common(PT_PEN), kRects)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_system = System();
        g_system.pointer = Pointer(c.type);
        g_system.rectsKnown = c.rectsKnown;
        g_system.touchKnown = c.touchKnown;
        g_system.penKnown = c.penKnown;
        // A new object for each case, since properties recorded for an earlier pointer would
        // otherwise remain in the map.
        RecordingPointerInfo info;
        EXPECT_TRUE(FillPointerInfo(7, &info, window, kFakeCalls));
        EXPECT_EQ(g_system.calls, c.calls);
        EXPECT_EQ(info.set, c.expected);
        // The device rectangles are those of the pointer's own device; the touch and pen
        // details are asked for the pointer the message named.
        EXPECT_EQ(g_system.rectsDevice, reinterpret_cast<HANDLE>(0x5150));
        if (c.type == PT_TOUCH || c.type == PT_PEN) {
            EXPECT_EQ(g_system.detailPointerId, 7u);
        }
    }
}

TEST(FillPointerInfo, APointerThatCannotBeReadSetsNothing)
{
    g_system = System();
    g_system.pointerKnown = false;
    RecordingPointerInfo info;
    // The id 3 differs from the 7 of the made-up pointer, so the call list shows that the id
    // passed in is the one asked about. It also shows that nothing more is asked once that first
    // call has failed.
    EXPECT_FALSE(FillPointerInfo(3, &info, OffsetWindow(), kFakeCalls));
    EXPECT_EQ(g_system.calls, std::vector<std::string>{"info 3"});
    EXPECT_TRUE(info.set.empty());
}

// Under Wine, as on Windows 7, some of the calls are missing: they count as calls that
// found nothing, and one without GetPointerInfo reads no pointer at all.
TEST(FillPointerInfo, MissingSystemCallsFindNothing)
{
    g_system = System();
    g_system.pointer = Pointer(PT_PEN);
    RecordingPointerInfo info;
    // The touch call is present on purpose: a pen whose own call is missing must not get touch
    // data instead, so only the common properties are expected.
    const PointerCalls withoutRectsAndPen = {FakeGetPointerInfo, nullptr, FakeGetPointerTouchInfo, nullptr};
    EXPECT_TRUE(FillPointerInfo(7, &info, OffsetWindow(), withoutRectsAndPen));
    EXPECT_EQ(info.set, Common(PT_PEN));

    RecordingPointerInfo none;
    // Without the first call there is no type, device or location to go on, so the result is the
    // same as for an unknown pointer.
    const PointerCalls nothing = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_FALSE(FillPointerInfo(7, &none, OffsetWindow(), nothing));
    EXPECT_TRUE(none.set.empty());
}


// Every call this program makes to user32's DefWindowProcW, the host's window procedure
// among them, goes through its import address table; while a spy lives, that entry
// leads to it first, so the messages that reach default processing are seen.
class DefWindowProcSpy {
public:
    DefWindowProcSpy() : slot_(ImportSlot("user32.dll", "DefWindowProcW"))
    {
        if (!slot_)
            return;
        // Saved before the entry is overwritten, since Spy forwards through it from the first
        // message on.
        original_ = reinterpret_cast<WNDPROC>(*slot_);
        Write(reinterpret_cast<ULONG_PTR>(&Spy));
        // The list is static and outlives each spy, so the messages of the previous case have to
        // go.
        seen_.clear();
    }
    ~DefWindowProcSpy()
    {
        if (slot_)
            Write(reinterpret_cast<ULONG_PTR>(original_));
    }
    // A copy's destructor would put the original entry back while the first spy still counts on
    // being called.
    DefWindowProcSpy(const DefWindowProcSpy&) = delete;
    DefWindowProcSpy& operator=(const DefWindowProcSpy&) = delete;

    // To be checked before relying on Seen(): without a slot nothing is redirected, and an empty
    // list would prove nothing.
    bool Installed() const { return slot_ != nullptr; }
    static std::vector<UINT>& Seen() { return seen_; }

private:
    static LRESULT WINAPI Spy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Recorded before forwarding, so messages that default processing sends in turn come after
        // the one that caused them. The call is still carried out, and its result is returned
        // unchanged.
        seen_.push_back(message);
        return original_(window, message, wParam, lParam);
    }

    // The import address table entry of `function` from `dll` in this program, by name.
    static ULONG_PTR* ImportSlot(const char* dll, const char* function)
    {
        // The module handle of the program is the address its image is loaded at; the offsets read
        // from the headers below are relative to it.
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptor array carries no count here; it ends at an entry whose Name is zero.
        for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
             ++entry) {
            // DLL names are compared without regard to case, as their spelling in the table can
            // vary; function names below are compared exactly.
            if (lstrcmpiA(reinterpret_cast<char*>(base + entry->Name), dll) != 0)
                continue;
            // Two parallel arrays: the loader replaces the contents of FirstThunk with addresses,
            // while OriginalFirstThunk still leads to the names. The position of a name in one is
            // therefore the position of its address in the other.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // An import by ordinal has no name to read; its value would be mistaken for an
                // offset.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (lstrcmpA(reinterpret_cast<char*>(byName->Name), function) == 0)
                    return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            }
        }
        return nullptr;
    }

    void Write(ULONG_PTR value)
    {
        DWORD protection = 0;
        // The table may lie in a read-only page, so it is made writable for the one store and then
        // given its former protection back. VirtualProtect needs somewhere to put the old
        // protection, hence the variable's second use.
        VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &protection);
        *slot_ = value;
        VirtualProtect(slot_, sizeof(*slot_), protection, &protection);
    }

    ULONG_PTR* slot_;
    static WNDPROC original_;
    static std::vector<UINT> seen_;
};
WNDPROC DefWindowProcSpy::original_ = nullptr;
std::vector<UINT> DefWindowProcSpy::seen_;

using Microsoft::WRL::ClassicCom;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Microsoft::WRL::RuntimeClass;
using Microsoft::WRL::RuntimeClassFlags;

// An environment that makes pointer-info objects, or fails to.
class PointerInfoEnvironment
    : public RuntimeClass<RuntimeClassFlags<ClassicCom>, standin::Unimplemented<ICoreWebView2Environment3>> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** info) override
    {
        *info = canCreate ? &made : nullptr;
        return canCreate ? S_OK : E_OUTOFMEMORY;
    }
    bool canCreate = true;
    // Read by the test after the message, to see what was filled in.
    RecordingPointerInfo made;

protected:
    HRESULT NotImplemented(const char*, const char*) override { return E_NOTIMPL; }
};

// A composition controller that records the kinds of pointer input it is sent.
class PointerInputController
    : public RuntimeClass<RuntimeClassFlags<ClassicCom>, standin::Unimplemented<ICoreWebView2CompositionController>> {
public:
    HRESULT STDMETHODCALLTYPE SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND kind, ICoreWebView2PointerInfo*) override
    {
        // Stored as a number because the event kinds have the values of the window messages they
        // stand for, which lets the test compare this list with the message it sent.
        sent.push_back(static_cast<UINT>(kind));
        return S_OK;
    }
    std::vector<UINT> sent;

protected:
    HRESULT NotImplemented(const char*, const char*) override { return E_NOTIMPL; }
};

// Visual gives the host a visual hosting manager with the fakes; Windowed leaves it without one.
enum class Host { Visual, Windowed };

struct MessageCase {
    const char* name;
    UINT message;
    Host host;
    // The two flags make one step fail each: reading the pointer, or creating the object that is
    // to hold its data.
    bool pointerKnown;
    bool pointerInfoMade;
    bool sentToWebView;
    bool defaultProcessing;
};

TEST(WndProc, APointerMessageHandedToTheWebViewSkipsDefaultProcessing)
{
    const MessageCase cases[] = {
        // Default processing would make mouse messages of these, a second copy of the
        // contact for the web view.
        {"down", WM_POINTERDOWN, Host::Visual, true, true, true, false},
        {"update", WM_POINTERUPDATE, Host::Visual, true, true, true, false},
        {"up", WM_POINTERUP, Host::Visual, true, true, true, false},
        {"enter", WM_POINTERENTER, Host::Visual, true, true, true, false},
        {"leave", WM_POINTERLEAVE, Host::Visual, true, true, true, false},
        // Its answer decides whether the window is activated.
        {"activate", WM_POINTERACTIVATE, Host::Visual, true, true, true, true},
        // Not handed on: the system's mouse messages are then what carries the contact.
        {"no visual host", WM_POINTERDOWN, Host::Windowed, true, true, false, true},
        {"pointer unknown", WM_POINTERDOWN, Host::Visual, false, true, false, true},
        {"no pointer info object", WM_POINTERUP, Host::Visual, true, false, false, true},
        {"never handed on", WM_POINTERWHEEL, Host::Visual, true, true, false, true},
        // Raw input is cleaned up by the system in default processing.
        {"raw input", WM_INPUT, Host::Visual, true, true, false, true},
    };
    // Fetched before the loop and shared by its cases; only the host behind it changes.
    const HWND window = OffsetWindow();
    ASSERT_NE(window, nullptr);
    ExtensionManager extensions("C:\\app\\", "www\\", "C:\\data", "C:\\app\\", "{}");
    g_extensionManager = &extensions;
    AppSettings settings;
    AssetBundleReader bundle;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_system = System();
        g_system.pointer = Pointer(PT_TOUCH);
        g_system.pointerKnown = c.pointerKnown;
        ComPtr<PointerInfoEnvironment> environment = Make<PointerInfoEnvironment>();
        ComPtr<PointerInputController> composition = Make<PointerInputController>();
        environment->canCreate = c.pointerInfoMade;
        {
            // Declared in an inner block so that the host is gone before the environment and the
            // controller it points to are let go.
            VellumWebView host(settings, &bundle, window, "C:\\app\\", "www\\", nullptr, "C:\\data");
            // The host's plain pointer gets a reference of its own, separate from the one the
            // ComPtr holds; the controller below is treated the same way.
            host.environment = environment.Get();
            host.environment->AddRef();
            if (c.host == Host::Visual) {
                host.visualHost = std::make_unique<VisualHostingManager>(&host);
                host.visualHost->hwnd = window;
                host.visualHost->compositionController = composition.Get();
                composition->AddRef();
                host.visualHost->pointerCalls = &kFakeCalls;
            }
            // Set only once the host is completely wired up, and cleared right after the message,
            // so that the window procedure finds neither a half-built host nor one being
            // destroyed.
            g_webView = &host;
            // Installed last, so messages caused by setting up the host are not counted. It is
            // also destroyed first, which puts the entry back before the host goes.
            DefWindowProcSpy spy;
            ASSERT_TRUE(spy.Installed());
            // For a pointer message the low word of wParam is the pointer id and lParam holds the
            // screen position. SendMessageW returns only after the window procedure has finished,
            // so everything recorded is complete here.
            const LRESULT result = SendMessageW(window, c.message, MAKEWPARAM(7, POINTER_MESSAGE_FLAG_INCONTACT),
                                                MAKELPARAM(-1000, 500));
            g_webView = nullptr;

            const std::vector<UINT> sent = c.sentToWebView ? std::vector<UINT>{c.message} : std::vector<UINT>{};
            EXPECT_EQ(composition->sent, sent);
            const std::vector<UINT> defaults =
                c.defaultProcessing ? std::vector<UINT>{c.message} : std::vector<UINT>{};
            // The full list is compared, so no other message may have reached default processing
            // either.
            EXPECT_EQ(DefWindowProcSpy::Seen(), defaults);
            // Where default processing runs, the answer is the system's own and is not compared.
            if (!c.defaultProcessing) {
                EXPECT_EQ(result, 0);
            }
            if (c.sentToWebView) {
                // One converted property is enough to show that the object was filled before it
                // was sent: -1000 - 300 and 500 - 200.
                EXPECT_EQ(environment->made.set["PixelLocation"], (Values{-1300, 300}));
            }
        }
    }
    g_extensionManager = nullptr;
}

}  // namespace
