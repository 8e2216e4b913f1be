"""Fullscreen, the client size and pointer lock, asked for by page scripts under the
stand-in runtime: what they do to the window and the cursor (snapshots), what the web
view's bounds follow, and what the page is told.

    test_window_modes.py fullscreen | size | dpi | pointer-lock | background

"dpi" changes the system DPI of every Wine process of the tree and puts it back;
"pointer-lock" and "background" hide, clip and move the one cursor of the desktop, and
"background" brings another program's window in front. These three run with no other
test beside them.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_protocol as tp  # noqa: E402
from test_protocol import SNAPSHOT, WRAPPER_INIT, posts, typed  # noqa: E402
import wineharness as wh  # noqa: E402

# The one monitor of the test display, which Wine gives the size of the Xvfb screen.
MONITOR = [0, 0, 1280, 1024]
WS_CAPTION, WS_THICKFRAME = 0x00C00000, 0x00040000
EDGE_EX_STYLES = 0x20301
WM_SYSCOMMAND, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE = 0x0112, 0xF020, 0xF030, 0xF120


def new_export(case, **window):
    return tp.new_export("modes-" + case, package={"window": {"width": 500, "height": 300, **window}})


def fullscreen(value):
    return typed("set-fullscreen", fullscreen=value)


def element(value):
    return {"do": "fullscreenElement", "value": value}


def received(kind, **fields):
    """A host message as the page receives it: compact, its keys in byte order."""
    return ("json", json.dumps({"type": kind, **fields}, separators=(",", ":"), sort_keys=True))


def change(is_fullscreen):
    return received("fullscreen-change", isFullscreen=is_fullscreen)


def lock(enabled):
    return typed("set-pointer-lock-enabled", isEnabled=enabled)


def lock_response(enabled):
    return received("set-pointer-lock-enabled-response", isEnabled=enabled, isOk=True)


def movement(x, y):
    return received("pointer-lock-movement", movementX=x, movementY=y)


def mouse(dx, dy):
    return {"do": "mouse", "dx": dx, "dy": dy}


def snapshots(run):
    """The window snapshots of the script, by step number."""
    return {e["step"]: e for e in run.events("window") if "step" in e}


def caused_by(run, numbers):
    """What the page received because of each of the given steps. A step's own calls come
    before its line; the input of a mouse step arrives on a later turn of the loop, after
    its line and within the 100 ms before the next step."""
    caused = {n: [] for n in numbers}
    pending = []
    after_mouse = None
    for e in run.trace:
        if e.get("event") in ("postJson", "postJsonWithObjects"):
            received = tp.posts([e])
            if after_mouse is not None:
                caused.setdefault(after_mouse, []).extend(received)
            else:
                pending.extend(received)
        elif "step" in e and e.get("event") not in ("scriptError", "watchdog"):
            caused.setdefault(e["step"], []).extend(pending)
            pending = []
            after_mouse = e["step"] if e.get("event") == "mouse" else None
    return {n: caused[n] for n in numbers}


def bounds_during(run, number):
    """The web view's bounds set while a step ran."""
    start = tp.step_line(run.trace, number - 1) if number > 0 else 0
    return [e.get("rect") for e in run.trace[start:tp.step_line(run.trace, number)] if e.get("event") == "bounds"]


def centre(rect):
    return [rect[0] + (rect[2] - rect[0]) // 2, rect[1] + (rect[3] - rect[1]) // 2]


def test_fullscreen(report):
    """The page's "set-fullscreen" and the content's fullscreen element drive one state:
    a change covers the whole monitor without caption and sizing frame and tells the page
    once; leaving gives back the rectangle and both styles exactly; while fullscreen the
    window cannot be sized or moved. A change before "wrapper-init" is posted at once,
    while the library's text waits for the handshake."""
    steps = [
        SNAPSHOT,                                             # 0
        fullscreen("true"),                                   # 1: a string reads as false
        SNAPSHOT,                                             # 2
        fullscreen(True),                                     # 3
        SNAPSHOT,                                             # 4
        fullscreen(True),                                     # 5
        typed("set-window-size", windowWidth=800, windowHeight=600),   # 6
        typed("set-window-position", windowX=10, windowY=20),          # 7
        SNAPSHOT,                                             # 8
        fullscreen(False),                                    # 9
        SNAPSHOT,                                             # 10
        element(True),                                        # 11
        SNAPSHOT,                                             # 12
        fullscreen(False),                                    # 13: the page ends what the content began
        fullscreen(True),                                     # 14
        element(False),                                       # 15: and the content what the page began
        element(False),                                       # 16
        SNAPSHOT,                                             # 17
        WRAPPER_INIT,                                         # 18
    ]
    export = new_export("fullscreen")
    export.probe()
    held = '{"type":"held"}'
    run = export.session(steps, probe={"post": [held], "ids": []})
    tp.finished(report, run)
    shots = snapshots(run)
    if not report.equal(sorted(shots), [0, 2, 4, 8, 10, 12, 17], "snapshots"):
        return
    windowed, full = shots[0], shots[4]

    def look(shot):
        return {k: shot.get(k) for k in ("rect", "client", "style", "exStyle")}

    with report.case("window"):
        report.equal(look(shots[2]), look(windowed), "after a fullscreen that is no boolean")
        report.equal(look(full), {"rect": MONITOR, "client": MONITOR,
                                  "style": windowed["style"] & ~(WS_CAPTION | WS_THICKFRAME),
                                  "exStyle": windowed["exStyle"] & ~EDGE_EX_STYLES}, "fullscreen")
        report.check(windowed["style"] & WS_CAPTION == WS_CAPTION and windowed["style"] & WS_THICKFRAME,
                     f"the window had its caption and sizing frame: {windowed['style']:#x}")
        report.equal(look(shots[8]), look(full), "after asking for fullscreen again, a size and a position")
        report.equal(look(shots[10]), look(windowed), "back from fullscreen")
        report.equal(look(shots[12]), look(full), "the content's fullscreen element")
        report.equal(look(shots[17]), look(windowed), "after the page and the content ended it")
    with report.case("what the page was told"):
        expected = {n: [] for n in range(1, 18)}
        for n in (3, 11, 14):
            expected[n] = [change(True)]
        for n in (9, 13, 15):
            expected[n] = [change(False)]
        report.equal(caused_by(run, range(1, 18)), expected, "posted while each step ran")
        report.equal(posts(run.trace)[6:], [tp.handles_message(export), tp.response([]), ("json", held)],
                     "after the changes, the handshake and only then the held text")
        # The resize arrives inside the change: the bounds already match when the page
        # hears of it.
        report.equal(bounds_during(run, 3), [MONITOR], "bounds while entering")
        report.equal(bounds_during(run, 9), [windowed["client"]], "bounds while leaving")
        start, end = tp.step_line(run.trace, 2), tp.step_line(run.trace, 3)
        kinds = [e["event"] for e in run.trace[start:end] if e.get("event") in ("bounds", "postJson")]
        report.equal(kinds, ["bounds", "postJson"], "bounds, then the change")


def test_size(report):
    """"set-window-size" sizes the client area at 96 DPI, the top-left corner kept, a
    fraction cut; a width or height that is not positive changes nothing; a window whose
    caption was taken away is sized without one. Maximising and minimising, from the
    page's commands and from the system menu, tell the page and size the web view;
    restoring tells nothing."""
    steps = [
        SNAPSHOT,                                                           # 0
        typed("set-window-size", windowWidth=800, windowHeight=600),        # 1
        SNAPSHOT,                                                           # 2
        typed("set-window-size", windowWidth=640.9, windowHeight=480.5),    # 3
        SNAPSHOT,                                                           # 4
        typed("set-window-size", windowWidth=0, windowHeight=500),          # 5
        typed("set-window-size", windowWidth=700, windowHeight=-1),         # 6
        typed("set-window-size", windowWidth=-700, windowHeight=500),       # 7
        typed("set-window-size", windowWidth="700", windowHeight=500),      # 8: reads as 0
        SNAPSHOT,                                                           # 9
    ]
    run = new_export("size").session(steps)
    tp.finished(report, run)
    shots = snapshots(run)
    if report.equal(sorted(shots), [0, 2, 4, 9], "snapshots"):
        report.equal(shots[2]["client"], [0, 0, 800, 600], "client for 800 by 600")
        report.equal(shots[4]["client"], [0, 0, 640, 480], "client for 640.9 by 480.5")
        report.equal({tuple(shots[n]["rect"][:2]) for n in (0, 2, 4)}, {tuple(shots[0]["rect"][:2])}, "top-left corner")
        report.equal(shots[9]["rect"], shots[4]["rect"], "after sizes that are not positive")
        report.equal(bounds_during(run, 1), [[0, 0, 800, 600]], "the web view's bounds")
        report.equal(posts(run.trace), [], "messages to the page")

    with report.case("without caption"):
        steps = [SNAPSHOT, typed("set-window-size", windowWidth=800, windowHeight=600), SNAPSHOT]
        run = new_export("size-no-caption", caption=False).session(steps)
        tp.finished(report, run)
        shots = snapshots(run)
        if report.equal(sorted(shots), [0, 2], "snapshots"):
            report.equal(shots[0]["style"] & WS_CAPTION, 0, "caption taken away")
            report.equal(shots[2]["client"], [0, 0, 800, 600], "client")

    def commands(case):
        steps = [SNAPSHOT]
        for command in ("maximize", "restore", "minimize", "restore"):
            steps += [case["step"](command), SNAPSHOT]
        run = new_export("size-" + case["name"]).session(steps)
        tp.finished(report, run)
        shots = snapshots(run)
        if not report.equal(sorted(shots), [0, 2, 4, 6, 8], "snapshots"):
            return
        report.equal([(shots[n]["zoomed"], shots[n]["iconic"]) for n in (2, 4, 6, 8)],
                     [(True, False), (False, False), (False, True), (False, False)], "zoomed, iconic")
        told = list(caused_by(run, (1, 3, 5, 7)).values())
        report.equal(told, [[received("window-maximized")], [], [received("window-minimized")], []],
                     "told while each command ran")
        # Each size change gives the web view the client area, empty while minimised.
        report.equal([bounds_during(run, n)[-1:] for n in (1, 3, 5, 7)],
                     [[shots[2]["client"]], [shots[0]["client"]], [[0, 0, 0, 0]], [shots[0]["client"]]],
                     "the web view's last bounds after each command")

    system = {"maximize": SC_MAXIMIZE, "minimize": SC_MINIMIZE, "restore": SC_RESTORE}
    report.cases([
        {"name": "page", "step": lambda command: typed(command + "-window")},
        {"name": "system-menu", "step": lambda command: {"do": "send", "msg": WM_SYSCOMMAND, "wParam": system[command]}},
    ], commands)


def test_dpi(report):
    """At 120 DPI (Wine reads it from the prefix when a process starts) 800 by 600 gives
    a client area of 1000 by 750, the top-left corner kept."""
    before = tp.reg_value(tp.DESKTOP_KEY, "LogPixels")
    tp.reg("add", tp.DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "120", "/f")
    try:
        run = new_export("dpi-120").session(
            [SNAPSHOT, typed("set-window-size", windowWidth=800, windowHeight=600), SNAPSHOT])
    finally:
        tp.restore_value(tp.DESKTOP_KEY, "LogPixels", before)
    tp.finished(report, run)
    shots = snapshots(run)
    if report.equal(sorted(shots), [0, 2], "snapshots"):
        report.equal(shots[0]["client"], [0, 0, 625, 375], "client of the 500 by 300 window")
        report.equal(shots[2]["client"], [0, 0, 1000, 750], "client for 800 by 600")
        report.equal(shots[2]["rect"][:2], shots[0]["rect"][:2], "top-left corner")


def test_pointer_lock(report):
    """Pointer lock on: answered, the cursor hidden, clipped to the window and put at its
    centre; relative moves reach the page with their deltas, (0, 0) sends nothing, and
    the cursor is drawn back to the centre. The same request again, and a first "off"
    while off, get no answer. Off: the cursor shown and free, no more re-centring and no
    more movement."""
    steps = [
        lock(False),            # 0
        SNAPSHOT,               # 1
        lock(True),             # 2
        SNAPSHOT,               # 3
        mouse(0, 0),            # 4
        mouse(3, -5),           # 5
        mouse(-6, 6),           # 6
        SNAPSHOT,               # 7
        lock(True),             # 8
        lock(False),            # 9
        SNAPSHOT,               # 10
        mouse(4, 4),            # 11
        SNAPSHOT,               # 12
    ]
    run = new_export("pointer-lock").session(steps)
    tp.finished(report, run)
    shots = snapshots(run)
    if not report.equal(sorted(shots), [1, 3, 7, 10, 12], "snapshots"):
        return
    rect = shots[1]["rect"]

    def cursor(shot):
        return {k: shot.get(k) for k in ("cursorShowing", "clip", "cursorPos")}

    with report.case("cursor"):
        report.equal(cursor(shots[3]), {"cursorShowing": False, "clip": rect, "cursorPos": centre(rect)}, "on")
        report.equal(cursor(shots[7]), cursor(shots[3]), "after the moves")
        off = cursor(shots[10])
        report.equal(off, {"cursorShowing": True, "clip": shots[1]["clip"], "cursorPos": centre(rect)}, "off")
        moved = [c + d for c, d in zip(centre(rect), (4, 4))]
        report.equal(cursor(shots[12]), dict(off, cursorPos=moved), "after a move while off")
    with report.case("what the page was told"):
        expected = {n: [] for n in range(12)}
        expected[2] = [lock_response(True)]
        expected[5] = [movement(3, -5)]
        expected[6] = [movement(-6, 6)]
        expected[9] = [lock_response(False)]
        report.equal(caused_by(run, range(12)), expected, "what each step caused")
        report.equal(len(posts(run.trace)), 4, "messages in all")


def test_background(report):
    """With pointer lock on and another program's window in front, the cursor is still
    clipped and drawn back to the centre, and movement keeps reaching the page. The
    page's "focus-window" then brings Portico's window back to the front."""
    steps = [
        lock(True),                  # 0
        # The other window comes to the front as soon as Portico's is shown.
        {"do": "wait", "ms": 1500},  # 1
        SNAPSHOT,                    # 2
        mouse(3, -5),                # 3
        mouse(-6, 6),                # 4
        SNAPSHOT,                    # 5
        lock(False),                 # 6
        typed("focus-window"),       # 7
        SNAPSHOT,                    # 8
    ]
    export = new_export("background")
    front = subprocess.Popen([os.environ["PORTICO_WINE_RUN"], wh.bin_path("front_window.exe")],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run = export.session(steps)
    finally:
        try:
            front_code = front.wait(timeout=30)
        except subprocess.TimeoutExpired:
            front.kill()
            front_code = None
    tp.finished(report, run)
    report.equal(front_code, 0, "exit code of the other program (0: its window was in front)")
    shots = snapshots(run)
    if not report.equal(sorted(shots), [2, 5, 8], "snapshots"):
        return
    rect = shots[2]["rect"]
    for n in (2, 5):
        report.equal({k: shots[n].get(k) for k in ("foreground", "clip", "cursorPos")},
                     {"foreground": False, "clip": rect, "cursorPos": centre(rect)}, f"snapshot {n}")
    report.equal(caused_by(run, (3, 4)), {3: [movement(3, -5)], 4: [movement(-6, 6)]},
                 "movement while behind the other window")
    report.equal(shots[8].get("foreground"), True, "in front after focus-window")
    focus = [e.get("reason") for e in run.trace[tp.step_line(run.trace, 6):tp.step_line(run.trace, 7)]
             if e.get("event") == "moveFocus"]
    report.check("programmatic" in focus, f"focus moves while focus-window is handled: {focus}")


GROUPS = {"fullscreen": test_fullscreen, "size": test_size, "dpi": test_dpi, "pointer-lock": test_pointer_lock,
          "background": test_background}

if __name__ == "__main__":
    wh.main(GROUPS[sys.argv[1]])
