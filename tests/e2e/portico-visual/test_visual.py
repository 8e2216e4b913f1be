"""Portico in "visual" hosting mode, end to end under the stand-in runtime: the
DirectComposition tree and what the page's console is told when a step of it fails,
the window's mouse and pointer messages handed to the web view, and the web view's
cursor on the window.

    test_visual.py setup | failures | mouse | pointer | cursor

The tree is built on the stand-in DirectComposition DLL (Wine's own refuses the device)
wherever the run needs it to go further; a failing step comes from that DLL, from the
stand-in runtime (STANDIN_FAIL) or, for the Direct3D device, from Wine itself with its
"no3d" renderer, which the prefix sets for the executable name PorticoNo3d.exe.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import portico  # noqa: E402
import wineharness as wh  # noqa: E402

IDCOMPOSITION_DEVICE = "{C37EA93A-E7AA-450D-B16F-9746CB0407F3}"
WRAPPER_INIT = {"do": "post", "message": json.dumps({"type": "wrapper-init"})}
RESPONSE = {"registeredComponentIds": [], "type": "wrapper-init-response"}

WM_SIZE, WM_PAINT, WM_TIMER, WM_KEYDOWN = 0x0005, 0x000F, 0x0113, 0x0100
WM_NCRBUTTONDOWN, WM_NCRBUTTONUP = 0x00A4, 0x00A5
WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0200, 0x0201, 0x0202
WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP = 0x0204, 0x0205, 0x0207, 0x0208
WM_MOUSEWHEEL, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_MOUSEHWHEEL = 0x020A, 0x020B, 0x020C, 0x020E
WM_MOUSELEAVE = 0x02A3
MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_MBUTTON, MK_XBUTTON2 = 0x01, 0x02, 0x04, 0x10, 0x40
HTCAPTION, HTTOP = 2, 12

POINTER_FORWARDED = {"WM_POINTERUPDATE": 0x245, "WM_POINTERDOWN": 0x246, "WM_POINTERUP": 0x247,
                     "WM_POINTERENTER": 0x249, "WM_POINTERLEAVE": 0x24A, "WM_POINTERACTIVATE": 0x24B}
POINTER_OTHERS = {"WM_POINTERCAPTURECHANGED": 0x24C, "WM_POINTERWHEEL": 0x24E, "WM_POINTERHWHEEL": 0x24F}


def lparam(x, y):
    return ((y & 0xFFFF) << 16) | (x & 0xFFFF)


def send(msg, wParam=0, lParam=0):
    return {"do": "send", "msg": msg, "wParam": wParam, "lParam": lParam}


def make_export(case, hosting_mode="visual", exe_name="Portico.exe"):
    export = portico.Export("visual-" + case, "portico-visual-" + case, exe_name=exe_name)
    export.package({"name": export.name, "window": {"width": 400, "height": 300},
                    "settings": {"hosting-mode": hosting_mode}})
    export.write("www/index.html", "<p>visual</p>")
    return export


def finished(report, run):
    report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")
    report.equal([e["event"] for e in run.trace if e["event"] in ("watchdog", "scriptError", "configError",
                                                                  "dcompConfigError")], [], "broken runs")


def posted(run):
    return [json.loads(e["json"]) for e in run.events("postJson")]


def set_up(run):
    """The visual-hosting calls of the run up to the end of its script, in order, as
    (call, line): the stand-in DirectComposition's calls, the root visual target and the
    cursor handler. What follows the script's end is the teardown."""
    found = []
    for event in run.trace:
        if event["event"] == "done":
            break
        if event["event"] == "dcomp":
            found.append((event["call"], event))
        elif event["event"] == "rootVisualTarget":
            found.append(("rootVisualTarget", event))
        elif event["event"] == "handler" and event["name"] == "CursorChanged":
            found.append(("CursorChanged", event))
    return found


def teardown(report, run):
    """After the script: the web view lets go of the tree first, then every object the
    stand-in DirectComposition made is gone."""
    tail = run.trace[[e["event"] for e in run.trace].index("done"):]
    made = {e.get(k) for e in run.events("dcomp") if e["call"] != "finalRelease"
            for k in ("device", "target", "visual") if e.get(k) and e.get("result") == "0x00000000"}
    released = [e.get("device") or e.get("target") or e.get("visual")
                for e in tail if e["event"] == "dcomp" and e["call"] == "finalRelease"]
    report.equal(set(released), made, "objects released")
    detached = [i for i, e in enumerate(tail) if e["event"] == "rootVisualTarget"]
    report.equal([tail[i]["set"] for i in detached], [False], "root visual target cleared")
    if detached and released:
        first_release = next(i for i, e in enumerate(tail) if e.get("call") == "finalRelease")
        report.check(detached[0] < first_release, "the web view let go before the tree went")


def test_setup(report):
    """The whole tree on the stand-in: device on the DXGI device, the main window's
    topmost target, the visual as its root and as the web view's root visual target,
    the commit, then the cursor handler. The page is told of no failure."""
    export = make_export("setup")
    run = export.run([WRAPPER_INIT, {"do": "snapshot"}], dcomp=True)
    finished(report, run)
    calls = set_up(run)
    report.equal([c for c, _ in calls], ["createDevice", "createTargetForHwnd", "createVisual", "setRoot",
                                         "rootVisualTarget", "commit", "CursorChanged"], "set-up calls")
    if len(calls) == 7:
        line = {c: e for c, e in calls}
        device, target, visual = line["createDevice"], line["createTargetForHwnd"], line["createVisual"]
        report.equal((device["dxgiDevice"], device["iid"]), (True, IDCOMPOSITION_DEVICE), "device")
        report.equal((target["device"], target["windowClass"], target["topmost"]),
                     (device["device"], "WindowsPortico", True), "target")
        report.equal((line["setRoot"]["target"], line["setRoot"]["visual"]), (target["target"], visual["visual"]),
                     "root of the target")
        report.equal((line["rootVisualTarget"]["set"], line["rootVisualTarget"]["target"]),
                     (True, visual["visual"]), "root visual target")
        report.equal(line["commit"]["device"], device["device"], "commit")
    report.equal(posted(run), [RESPONSE], "page messages")
    teardown(report, run)


def console(text):
    return {"logType": "error", "message": text, "type": "log-to-console"}


ALL_CALLS = ["createDevice", "createTargetForHwnd", "createVisual", "setRoot", "rootVisualTarget", "commit"]

# Each failing step: how it is made to fail, the calls that are made up to it, and the
# one console line the page then gets after its "wrapper-init-response".
FAILURES = [
    {"name": "d3d11-no3d", "exe": "PorticoNo3d.exe", "dcomp": True, "calls": [],
     "text": "Composition: failed to create D3D11 device (-2147467259)"},
    {"name": "wine-dcomp", "dcomp": None, "calls": [], "probe": True,
     "text": "Composition: failed to get DirectComposition device (-2147467263)"},
    {"name": "device", "dcomp": "createDevice:0x887A0005", "calls": ALL_CALLS[:1],
     "text": "Composition: failed to get DirectComposition device (-2005270523)"},
    {"name": "target", "dcomp": "createTargetForHwnd", "calls": ALL_CALLS[:2],
     "text": "Composition: failed to create DirectComposition target (-2147467259)"},
    {"name": "visual", "dcomp": "createVisual:-2147024882", "calls": ALL_CALLS[:3],
     "text": "Composition: failed to create DirectComposition visual (-2147024882)"},
    {"name": "root", "dcomp": "setRoot", "calls": ALL_CALLS[:4],
     "text": "Composition: failed to set root (-2147467259)"},
    {"name": "root-visual-target", "dcomp": True, "fail": "put_RootVisualTarget:0x80070057", "calls": ALL_CALLS[:5],
     "text": "Composition: failed to set WebView root visual target (-2147024809)"},
    {"name": "commit", "dcomp": "commit:0x88980800", "calls": ALL_CALLS,
     "text": "Composition: failed to commit DirectComposition (-2003302400)"},
]


def test_failures(report):
    """A step that fails is reported once, after the page's "wrapper-init-response" and
    in order with what the extension library posted before it; nothing after the step
    runs (no cursor handler either), and what was made is still released at the end."""
    def body(case):
        export = make_export("fail-" + case["name"], exe_name=case.get("exe", "Portico.exe"))
        # The extension library's texts, posted at its start, are held with the console line.
        held = ['{"type":"held","n":1}', '{"type":"held","n":2}'] if case.get("probe") else []
        if held:
            export.probe()
        env = {"STANDIN_FAIL": case["fail"]} if case.get("fail") else None
        run = export.run([WRAPPER_INIT], dcomp=case["dcomp"], env=env, probe={"post": held} if held else None)
        finished(report, run)
        report.equal([c for c, _ in set_up(run)], case["calls"], "set-up calls")
        injected = [e for _, e in set_up(run) if e.get("injected")]
        report.equal(len(injected), 1 if case["calls"] else 0, "calls made to fail")
        expected = [RESPONSE] + [json.loads(t) for t in held] + [console(case["text"])]
        report.equal(posted(run), expected, "page messages")
        teardown(report, run)
    report.cases(FAILURES, body)


def test_cursor(report):
    """The web view's cursor becomes the window's class cursor: a system cursor by its
    id, the page's own through get_Cursor."""
    export = make_export("cursor")
    run = export.run([{"do": "snapshot"},
                      {"do": "cursor", "systemCursorId": 32513}, {"do": "snapshot"},
                      {"do": "cursor", "systemCursorId": 0}, {"do": "snapshot"},
                      {"do": "cursor", "systemCursorId": 32512}, {"do": "snapshot"}], dcomp=True)
    finished(report, run)
    report.equal([e["classCursor"] for e in run.events("window")], [32512, 32513, "custom", 32512],
                 "class cursor after each change")
    queries = [[(e["call"], e.get("value", e.get("custom"))) for e in caused]
               for step, caused in by_step(run) if step["event"] == "cursorChanged"]
    report.equal(queries, [[("get_SystemCursorId", 32513)],
                           [("get_SystemCursorId", 0), ("get_Cursor", True)],
                           [("get_SystemCursorId", 32512)]], "what each change asked")


def by_step(run, kinds=("cursor",)):
    """Each step's line with the events of the given kinds that came after the previous
    step's line: what the step caused while its handlers ran."""
    groups, current = [], []
    for event in run.trace:
        if "step" in event and event["event"] not in ("scriptError", "watchdog"):
            groups.append((event, current))
            current = []
        elif event["event"] in kinds:
            current.append(event)
    return groups


def test_pointer(report):
    """Each of the six pointer messages asks the runtime for a pointer-info object to
    send; Wine knows no pointer, so none is sent. The other pointer messages, and every
    pointer message outside visual hosting, ask for nothing."""
    names = list(POINTER_FORWARDED) + list(POINTER_OTHERS)
    messages = {**POINTER_FORWARDED, **POINTER_OTHERS}

    def body(case):
        export = make_export("pointer-" + case["name"], hosting_mode=case["mode"])
        run = export.run([send(messages[name], 1, lparam(50, 50)) for name in names])
        finished(report, run)
        report.equal(run.events("controller")[0]["kind"] if run.events("controller") else None,
                     case["controller"], "controller")
        asked = [name for (step, caused), name in zip(by_step(run, ("createPointerInfo",)), names) if caused]
        report.equal(asked, case["asked"], "messages that asked for pointer info")
        report.equal(run.events("pointerInput"), [], "pointer input sent")
    report.cases([
        {"name": "visual", "mode": "visual", "controller": "composition", "asked": list(POINTER_FORWARDED)},
        {"name": "windowed", "mode": "windowed", "controller": "windowed", "asked": []},
    ], body)


class MouseScript:
    """The steps of the mouse run and, for each, the mouse input the web view must get.

    Input that a step sends arrives while the step runs, before its own trace line; the
    real input of a `mouse` step, and what arrives during a `wait`, comes after the
    step's line, before the next step's. Where
    the cursor lands, and where the window's client area lies on the screen, are known
    only from the run's snapshots: an expected point may be a function of them."""

    def __init__(self):
        self.steps = []
        self.expected = []  # (number of the step line it comes before, kind, keys, data, point)

    def add(self, step, *inputs, after=False):
        self.steps.append(step)
        number = len(self.steps) - 1
        self.expected += [(number + (1 if after else 0),) + tuple(i) for i in inputs]
        return number

    def send(self, msg, wParam, lParam, *inputs):
        return self.add(send(msg, wParam, lParam), *inputs)

    def move(self, dx, dy, *inputs):
        return self.add({"do": "mouse", "dx": dx, "dy": dy}, *inputs, after=True)

    def snapshot(self):
        return self.add({"do": "snapshot"})

    def wait(self, ms, *inputs):
        # A wait's line is written when it starts: what arrives during it comes after.
        return self.add({"do": "wait", "ms": ms}, *inputs, after=True)


class Points:
    """Client points of the run: where a snapshot found the cursor, and a screen point."""

    def __init__(self, snapshots, first):
        self.snapshots = snapshots
        left, top, right, bottom = snapshots[first]["rect"]
        self.width, self.height = snapshots[first]["client"][2:]
        # The frame is as wide on every side; the caption lies above the client area.
        border = (right - left - self.width) // 2
        self.origin = (left + border, bottom - border - self.height)

    def cursor(self, number):
        x, y = self.snapshots[number]["cursorPos"]
        return [x - self.origin[0], y - self.origin[1]]

    def client(self, x, y):
        return [x - self.origin[0], y - self.origin[1]]

    def inside(self, point):
        return 0 <= point[0] < self.width and 0 <= point[1] < self.height


def test_mouse(report):
    """The window's mouse messages as the web view gets them. The run keeps Wine's own
    DirectComposition, so the set-up has failed: input reaches the web view all the
    same. Real moves of the cursor show leave tracking and capture; buttons, wheels and
    the rest are sent to the window as the system would send them."""
    export = make_export("mouse")
    m = MouseScript()
    leave = (WM_MOUSELEAVE, 0, 0, [0, 0])
    m.wait(300)
    first = m.snapshot()
    # The cursor is where an earlier test left it, perhaps over the window when it
    # appeared: it is pinned to the screen's top-left corner, on the window's frame, and
    # what it caused until then is settled before the input is compared.
    m.move(-3000, -3000)
    settled = m.wait(800)
    # Leave tracking with the real cursor: moved into the client area, out of the window
    # (Wine's tracking then posts the leave), back in (a new request) and out again.
    m.move(50, 60, (WM_MOUSEMOVE, 0, 0, lambda p: p.cursor(inside_a)))
    inside_a = m.snapshot()
    m.move(400, 0)
    m.wait(800, leave)
    m.move(-400, 0, (WM_MOUSEMOVE, 0, 0, lambda p: p.cursor(inside_b)))
    inside_b = m.snapshot()
    m.move(400, 0)
    m.wait(800, leave)
    # Buttons, sent at client points while the cursor is elsewhere: a button going down
    # captures the mouse, and its coming up releases it.
    m.send(WM_LBUTTONDOWN, MK_LBUTTON, lparam(50, 40), (WM_LBUTTONDOWN, MK_LBUTTON, 0, [50, 40]))
    captured_l = m.snapshot()
    m.send(WM_LBUTTONUP, 0, lparam(51, 41), (WM_LBUTTONUP, 0, 0, [51, 41]))
    released_l = m.snapshot()
    m.send(WM_RBUTTONDOWN, MK_RBUTTON, lparam(0, 0), (WM_RBUTTONDOWN, MK_RBUTTON, 0, [0, 0]))
    m.send(WM_RBUTTONUP, 0, lparam(0, 0), (WM_RBUTTONUP, 0, 0, [0, 0]))
    m.send(WM_MBUTTONDOWN, MK_MBUTTON, lparam(399, 299), (WM_MBUTTONDOWN, MK_MBUTTON, 0, [399, 299]))
    m.send(WM_MBUTTONUP, 0, lparam(399, 299), (WM_MBUTTONUP, 0, 0, [399, 299]))
    m.send(WM_XBUTTONDOWN, (2 << 16) | MK_XBUTTON2, lparam(60, 70), (WM_XBUTTONDOWN, MK_XBUTTON2, 2, [60, 70]))
    captured_x = m.snapshot()
    m.send(WM_XBUTTONUP, 2 << 16, lparam(60, 70), (WM_XBUTTONUP, 0, 2, [60, 70]))
    released_x = m.snapshot()
    # The wheels and the non-client buttons carry screen points; a wheel step toward the
    # user is -120. A right click on the frame or the caption lies above the client area.
    # (A right button going down on the caption itself would start the window menu's own
    # tracking, which waits for the real button to come up; only the point counts here.)
    m.send(WM_MOUSEWHEEL, (0xFF88 << 16) | MK_SHIFT, lparam(100, 120),
           (WM_MOUSEWHEEL, MK_SHIFT, 0xFFFFFF88, lambda p: p.client(100, 120)))
    m.send(WM_MOUSEHWHEEL, 120 << 16, lparam(104, 33), (WM_MOUSEHWHEEL, 0, 120, lambda p: p.client(104, 33)))
    m.send(WM_NCRBUTTONDOWN, HTTOP, lparam(100, 1))
    m.send(WM_NCRBUTTONUP, HTCAPTION, lparam(100, 10))
    # The right and bottom edges lie outside. A move inside asks for a leave notice (the
    # cursor is elsewhere, so Wine's tracking never sends one); the next move outside
    # that reaches the window cancels it and sends the leave itself, once.
    m.send(WM_MOUSEMOVE, 0, lparam(399, 299), (WM_MOUSEMOVE, 0, 0, [399, 299]))
    m.send(WM_MOUSEMOVE, 0, lparam(400, 10), leave)
    m.send(WM_MOUSEMOVE, 0, lparam(10, 300))
    m.send(WM_MOUSEMOVE, 0, lparam(-1, -1))
    # Other messages are not mouse input, whatever their lParam holds.
    m.send(WM_TIMER, 7, lparam(10, 10))
    m.send(WM_PAINT, 0, lparam(10, 10))
    m.send(WM_KEYDOWN, 0x41, lparam(10, 10))
    m.send(WM_SIZE, 0, lparam(400, 300))
    # A drag out of the window: pressed inside, moved further outside (the capture
    # brings the real move to the window), released there; the next move outside
    # reaches nothing.
    m.send(WM_LBUTTONDOWN, MK_LBUTTON, lparam(30, 30), (WM_LBUTTONDOWN, MK_LBUTTON, 0, [30, 30]))
    m.move(3, 0, (WM_MOUSEMOVE, 0, 0, lambda p: p.cursor(dragged)))
    dragged = m.snapshot()
    m.send(WM_LBUTTONUP, 0, lparam(700, 50), (WM_LBUTTONUP, 0, 0, [700, 50]))
    dropped = m.snapshot()
    m.move(3, 0)
    m.wait(600)

    run = export.run(m.steps)
    finished(report, run)
    snapshots = {e["step"]: e for e in run.events("window")}
    if not report.check(first in snapshots, "no first snapshot"):
        return
    points = Points(snapshots, first)
    expected = [(number, kind, keys, data, point(points) if callable(point) else point)
                for number, kind, keys, data, point in m.expected]
    got, step_after = [], len(m.steps)  # after the last step: the end of the run
    for event in reversed(run.trace):
        if "step" in event:
            step_after = event["step"]
        elif event["event"] == "mouseInput":
            got.append((step_after, event["kind"], event["virtualKeys"], event["mouseData"], event["point"]))
    got = [entry for entry in got[::-1] if entry[0] > settled + 1]
    report.equal(got, expected, "mouse input, by the step it came before")
    report.equal([snapshots[n]["capture"] for n in (captured_l, released_l, captured_x, released_x, dragged, dropped)],
                 [True, False, True, False, True, False], "capture")
    report.check(points.inside(points.cursor(inside_a)) and points.inside(points.cursor(inside_b)),
                 "the cursor was moved into the client area")
    report.check(not points.inside(points.cursor(dragged)), "the cursor was dragged out of the client area")


TESTS = {"mouse": test_mouse, "setup": test_setup, "failures": test_failures, "cursor": test_cursor, "pointer": test_pointer}

if __name__ == "__main__":
    wh.main(TESTS[sys.argv[1]])
