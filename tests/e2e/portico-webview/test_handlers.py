"""Portico's web view event handlers under the stand-in runtime, played through page
script steps: the window shown by DOMContentLoaded, caption removal, title, close, new
windows, permissions, navigation, F12, and the case-sensitive origin tests.

    test_handlers.py window | links | devtools | remote
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export as ex  # noqa: E402
import wineharness as wh  # noqa: E402

WS_CAPTION = 0x00C00000
VK_F5 = 0x74
VK_F12 = 0x7B
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020
SC_MAXIMIZE = 0xF030
SC_RESTORE = 0xF120


def steps_of(trace, kind):
    """The traced results of the script's steps of one kind, by step number."""
    return {e["step"]: e for e in trace if e.get("event") == kind and "step" in e}


def test_window(report):
    title = "Ein Fenster \u2014 \u2713 \U0001F600"
    export = ex.Export("handlers-window", package={"window": {"title": "Start Title", "caption": False}},
                       www={"index.html": b"<p>one</p>", "second.html": b"<p>two</p>"})
    steps = [
        {"do": "snapshot"},
        {"do": "title", "title": title},
        {"do": "snapshot"},
        {"do": "navigate", "uri": ex.ORIGIN + "second.html"},
        {"do": "snapshot"},
        {"do": "send", "msg": WM_SYSCOMMAND, "wParam": SC_MAXIMIZE},
        {"do": "snapshot"},
        {"do": "send", "msg": WM_SYSCOMMAND, "wParam": SC_MINIMIZE},
        {"do": "snapshot"},
        {"do": "send", "msg": WM_SYSCOMMAND, "wParam": SC_RESTORE},
        {"do": "snapshot"},
        {"do": "closeRequest"},
    ]
    # keepOpen: only the page's close request can end this run.
    result, trace = export.run(steps, keep_open=True, timeout_ms=30000)
    report.equal(result["timedOut"], False, "timed out")
    report.equal(result["exitCode"], 0, "exit code after the page's close request")
    report.equal(ex.events(trace, "watchdog"), [], "watchdog")

    kinds = [e.get("event") for e in trace]
    with report.case("hidden until DOMContentLoaded"):
        # Nothing shows the window or the web view before the first document has been
        # served; then each DOMContentLoaded makes the web view visible and focuses it.
        first_load = kinds.index("domContentLoaded") if "domContentLoaded" in kinds else len(kinds)
        document = kinds.index("response") if "response" in kinds else len(kinds)
        shown = [i for i, e in enumerate(trace) if e.get("event") == "visible" and e.get("value")]
        report.check(shown and document < shown[0] < first_load,
                     f"first visible at {shown[:1]}, document served at {document}, loaded at {first_load}")
        early = [e.get("event") for e in trace[:document] if e.get("event") in ("visible", "moveFocus", "window")]
        report.equal(early, [], "window or web view shown before the document loaded")
        report.equal(len(shown), 2, "web view made visible by each of the two loads")
        focus = [i for i, e in enumerate(trace) if e.get("event") == "moveFocus" and e.get("reason") == "programmatic"]
        report.check(all(any(s < f for f in focus) for s in shown), "focus given after each load")

    snapshots = steps_of(trace, "window")
    with report.case("window"):
        first, renamed, reloaded = snapshots.get(0, {}), snapshots.get(2, {}), snapshots.get(4, {})
        report.equal(first.get("visible"), True, "visible after the first load")
        report.equal(first.get("style", WS_CAPTION) & WS_CAPTION, 0, "caption bits after the first load")
        report.equal(first.get("title"), "Start Title", "title before the page names one")
        report.equal(renamed.get("title"), title, "title after the document's title changed")
        report.equal(reloaded.get("visible"), True, "visible after the second load")
        report.equal(reloaded.get("style", WS_CAPTION) & WS_CAPTION, 0, "caption bits after the second load")
        report.equal(reloaded.get("rect"), first.get("rect"), "window rectangle kept by the second load")

    with report.case("web view bounds follow the client area"):
        # The last bounds given before each snapshot are that window state's client
        # rectangle: maximised, minimised (empty) and restored.
        for number, state in ((6, "zoomed"), (8, "iconic"), (10, None)):
            snapshot = snapshots.get(number, {})
            if state:
                report.equal(snapshot.get(state), True, f"window {state} at step {number}")
            at = trace.index(snapshot) if snapshot in trace else 0
            bounds = [e.get("rect") for e in trace[:at] if e.get("event") == "bounds"]
            report.equal(bounds[-1:], [snapshot.get("client")], f"bounds before step {number}")
        report.check(snapshots.get(6, {}).get("client") != first.get("client"), "maximised client area differs")


def test_links(report):
    export = ex.Export("handlers-links", www={"index.html": b"<p>index</p>", "second.html": b"<p>2</p>"})
    new_windows = [
        ("https://example.test/page?x=1#top", True),
        ("HTTP://Example.test/Upper", True),
        ("ftp://files.example.test/x", False),
        ("mailto:someone@example.test", False),
        ("httpx://example.test/", False),
        ("about:blank", False),
    ]
    permissions = [
        (ex.ORIGIN + "index.html", "allow"),
        (ex.ORIGIN, "allow"),
        ("https://Portico.localhost/index.html", "default"),
        ("https://portico.localhost", "default"),
        ("https://portico.localhost.example.test/", "default"),
        ("https://other.example.test/", "default"),
    ]
    navigations = [
        ("https://other.example.test/", True),
        ("HTTPS://PORTICO.LOCALHOST/second.html", True),
        ("https://portico.localhost", True),
        ("https://portico.localhost.example.test/second.html", True),
        (ex.ORIGIN + "second.html", False),
    ]
    steps = [{"do": "newWindow", "uri": uri} for uri, _ in new_windows]
    steps += [{"do": "permission", "uri": uri, "kind": 2} for uri, _ in permissions]
    steps += [{"do": "navigate", "uri": uri} for uri, _ in navigations]
    result, trace = export.run(steps)
    report.equal(result["exitCode"], 0, "exit code")

    opened = steps_of(trace, "newWindow")
    for number, (uri, _) in enumerate(new_windows):
        report.equal(opened.get(number, {}).get("handled"), True, f"new window {uri} handled")
    # The recorder runs apart from Portico: wait for the expected lines, then a little
    # longer for any that should not be there.
    expected = [[uri] for uri, shell in new_windows if shell]
    wh.wait_for_jsonl(export.shell_log, len(expected))
    time.sleep(1)
    report.equal([line.get("args") for line in wh.read_jsonl(export.shell_log)], expected,
                 "addresses handed to the shell")

    asked = steps_of(trace, "permission")
    for offset, (uri, state) in enumerate(permissions):
        report.equal(asked.get(len(new_windows) + offset, {}).get("state"), state, f"permission from {uri}")

    started = [e for e in ex.events(trace, "navigation") if e.get("uri") != ex.ORIGIN + "index.html"]
    report.equal([(e.get("uri"), e.get("cancelled")) for e in started], navigations, "navigations cancelled")
    loads = [e.get("uri") for e in ex.events(trace, "domContentLoaded")]
    report.equal(loads, [ex.ORIGIN + "index.html", ex.ORIGIN + "second.html"], "documents loaded")


# Each row: "enable-devtools", the interfaces the runtime lacks, and who opens the
# developer tools for F12 (down and up each count for the host's handler; F5 never).
DEVTOOLS = [
    {"name": "enabled", "enable": True, "without": [], "host": 2, "browser": 0},
    {"name": "disabled", "enable": False, "without": [], "host": 0, "browser": 0},
    {"name": "browser-keys-enabled", "enable": True, "without": ["ICoreWebView2Settings3"], "host": 0, "browser": 1},
    {"name": "browser-keys-disabled", "enable": False, "without": ["ICoreWebView2Settings3"], "host": 0, "browser": 0},
]


def test_devtools(report):
    def body(case):
        export = ex.Export("handlers-devtools-" + case["name"],
                           package={"settings": {"enable-devtools": case["enable"]}},
                           www={"index.html": b"<p>index</p>"})
        steps = [{"do": "key", "vk": VK_F5}, {"do": "key", "vk": VK_F12}, {"do": "key", "vk": VK_F12, "kind": "keyUp"}]
        result, trace = export.run(steps, without=case["without"])
        report.equal(result["exitCode"], 0, "exit code")
        opened = ex.events(trace, "devtools")
        report.equal(len([e for e in opened if e.get("source") == "host"]), case["host"], "opened by the host")
        report.equal(len([e for e in opened if e.get("source") == "browser"]), case["browser"],
                     "opened by the browser's own keys")
        keys = steps_of(trace, "key")
        report.equal([keys.get(n, {}).get("handled") for n in range(3)], [False] * 3, "keys marked handled")

    report.cases(DEVTOOLS, body)


def test_remote(report):
    main = "https://remote.example/app/"
    export = ex.Export("handlers-remote", package={"main": main, "settings": {"content-mode": "remote"}})
    permissions = [
        (main + "page.html", "allow"),
        (main, "allow"),
        ("https://remote.example/app", "default"),
        ("https://REMOTE.example/app/page.html", "default"),
        ("https://remote.example/other/", "default"),
    ]
    steps = [{"do": "permission", "uri": uri, "kind": 3} for uri, _ in permissions]
    steps += [{"do": "navigate", "uri": "https://elsewhere.example/"},
              {"do": "newWindow", "uri": "https://elsewhere.example/pop"},
              {"do": "request", "uri": ex.ORIGIN + "index.html"}]
    result, trace = export.run(steps)
    report.equal(result["exitCode"], 0, "exit code")
    asked = steps_of(trace, "permission")
    for number, (uri, state) in enumerate(permissions):
        report.equal(asked.get(number, {}).get("state"), state, f"permission from {uri}")
    # No navigation is tested in remote mode, and no request reaches the host.
    report.equal([(e.get("uri"), e.get("cancelled")) for e in ex.events(trace, "navigation")],
                 [(main, False), ("https://elsewhere.example/", False)], "navigations")
    report.equal([e.get("uri") for e in ex.events(trace, "domContentLoaded")],
                 [main, "https://elsewhere.example/"], "documents loaded")
    report.equal([e.get("status") for e in ex.events(trace, "response")], [None], "responses")
    report.equal([line.get("args") for line in wh.wait_for_jsonl(export.shell_log, 1)],
                 [["https://elsewhere.example/pop"]], "addresses handed to the shell")


def test_remote_boundary(report):
    # A remote "main" without a path: the origin test ends at a boundary of the
    # address, so a host name that merely begins with it, another port or a user-info
    # trick is not the app's own page.
    main = "https://remote.example"
    export = ex.Export("handlers-remote-boundary", package={"main": main, "settings": {"content-mode": "remote"}})
    permissions = [
        (main, "allow"),
        (main + "/page.html", "allow"),
        (main + "?q=1", "allow"),
        (main + "#top", "allow"),
        ("https://remote.example.other/", "default"),
        ("https://remote.example:8443/", "default"),
        ("https://remote.example@other.example/", "default"),
    ]
    steps = [{"do": "permission", "uri": uri, "kind": 3} for uri, _ in permissions]
    result, trace = export.run(steps)
    report.equal(result["exitCode"], 0, "exit code")
    asked = steps_of(trace, "permission")
    for number, (uri, state) in enumerate(permissions):
        report.equal(asked.get(number, {}).get("state"), state, f"permission from {uri}")


GROUPS = {"window": test_window, "links": test_links, "devtools": test_devtools, "remote": test_remote,
          "remote-boundary": test_remote_boundary}

if __name__ == "__main__":
    wh.main(GROUPS[sys.argv[1]])
