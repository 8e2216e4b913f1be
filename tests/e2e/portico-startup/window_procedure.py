"""Portico's window procedure, driven by messages that the stand-in sends to the main
window once the page has loaded: what reaches the web view controller (moves, sizes,
focus), the Alt-menu rule, timers, default processing of other system commands, and
the end of the loop when the window is destroyed."""

from portico_export import Export, wh

WM_MOVE, WM_SIZE, WM_SETFOCUS, WM_TIMER, WM_MOVING, WM_SYSCOMMAND = 0x0003, 0x0005, 0x0007, 0x0113, 0x0216, 0x0112
SC_KEYMENU, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE = 0xF100, 0xF020, 0xF030, 0xF120, 0xF060
CONTROLLER_EVENTS = ("parentMoved", "bounds", "moveFocus")


def send(msg, wParam=0, lParam=0):
    return {"do": "send", "msg": msg, "wParam": wParam, "lParam": lParam}


def start(case, steps):
    export = Export("window", case)
    export.write("www/index.html", "<p>window</p>")
    export.package(window={"width": 500, "height": 300})
    run = export.run(steps)
    return run


def caused_by_steps(run):
    """For each script step, the trace events that came after the previous step and up
    to this one's own event, which comes when its SendMessageW has returned."""
    groups = []
    current = []
    for event in run.trace:
        if "step" in event and event.get("event") not in ("scriptError", "watchdog"):
            groups.append((event, current))
            current = []
        else:
            current.append(event)
    return groups


def finished_cleanly(report, run):
    report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")
    report.equal([e["event"] for e in run.trace if e.get("event") in ("watchdog", "scriptError")], [],
                 "stalled or broken steps")


def controller_notices(report):
    with report.case("controller-notices"):
        run = start("controller-notices", [
            # What showing the window caused settles first, apart from the sends.
            {"do": "wait", "ms": 300},
            {"do": "snapshot"},
            send(WM_MOVE, 0, (40 << 16) | 30),
            send(WM_MOVING),
            send(WM_SIZE, 0, (300 << 16) | 500),
            send(WM_SETFOCUS),
            send(WM_TIMER, 1000),
            send(WM_TIMER, 7),
        ])
        finished_cleanly(report, run)
        # The window was created, and got its first move and size, before the web view
        # host existed: nothing of that reached a controller.
        kinds = [e.get("event") for e in run.trace]
        if report.check("controller" in kinds, "no controller was created"):
            early = [k for k in kinds[:kinds.index("controller")] if k in CONTROLLER_EVENTS]
            report.equal(early, [], "controller notices before the controller existed")
        seen = [(step["msg"], step["wParam"], step["result"],
                 [(e["event"], e.get("reason"), e.get("rect")) for e in caused if e.get("event") in CONTROLLER_EVENTS])
                for step, caused in caused_by_steps(run) if step.get("event") == "send"]
        report.equal(seen, [
            (WM_MOVE, 0, 0, [("parentMoved", None, None)]),
            (WM_MOVING, 0, 0, [("parentMoved", None, None)]),
            (WM_SIZE, 0, 0, [("bounds", None, [0, 0, 500, 300])]),
            (WM_SETFOCUS, 0, 0, [("moveFocus", "programmatic", None)]),
            (WM_TIMER, 1000, 0, []),
            (WM_TIMER, 7, 0, []),
        ], "what each message reached, and its result")


def alt_menu(report):
    # Alt alone, Alt with a letter and Alt with the space bar would open the window menu,
    # whose modal loop would hold the script until its watchdog; swallowed, they leave
    # the window as it was.
    with report.case("alt-menu"):
        run = start("alt-menu", [
            {"do": "snapshot"},
            send(WM_SYSCOMMAND, SC_KEYMENU, 0),
            send(WM_SYSCOMMAND, SC_KEYMENU, ord("f")),
            send(WM_SYSCOMMAND, SC_KEYMENU, ord(" ")),
            {"do": "snapshot"},
        ])
        finished_cleanly(report, run)
        report.equal([e["result"] for e in run.events("send")], [0, 0, 0], "results")
        before, after = ([{k: e.get(k) for k in ("visible", "rect", "iconic", "zoomed", "style")} for e in
                          run.events("window")] + [None, None])[:2]
        report.equal(after, before, "window after the Alt keys")


def other_commands(report):
    # Every other system command keeps its default processing, closing included.
    with report.case("other-commands"):
        run = start("other-commands", [
            send(WM_SYSCOMMAND, SC_MINIMIZE),
            {"do": "snapshot"},
            send(WM_SYSCOMMAND, SC_RESTORE),
            send(WM_SYSCOMMAND, SC_MAXIMIZE),
            {"do": "snapshot"},
            send(WM_SYSCOMMAND, SC_CLOSE),
            {"do": "snapshot"},
        ])
        report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")
        report.equal([(e.get("iconic"), e.get("zoomed")) for e in run.events("window")][:2],
                     [(True, False), (False, True)], "minimised, then maximised")
        # SC_CLOSE destroyed the window, so the loop ended before the stand-in's own close.
        report.equal(run.events("done"), [], "script ran to its end")


def test(report):
    controller_notices(report)
    alt_menu(report)
    other_commands(report)


wh.main(test)
