"""Portico's web view set-up under the stand-in runtime: which controller each hosting
mode gets on each runtime, the environment options and user data folder, the settings,
resource filter and handler registrations in their order, and the start page in both
content modes.

    test_setup.py controllers | registrations
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export as ex  # noqa: E402
import wineharness as wh  # noqa: E402

ENV10 = "ICoreWebView2Environment10"
ENV3 = "ICoreWebView2Environment3"

# The stand-in's values when the host gives no controller options at all.
RUNTIME_BACKGROUND = [255, 255, 255, 255]


def check_environment(report, export, environment, arguments, browser_folder=None, forced=None):
    report.equal(environment.get("additionalBrowserArguments"), arguments, "additional browser arguments")
    report.equal(environment.get("targetCompatibleBrowserVersion"), "148.0.3967.48", "target version")
    report.equal(environment.get("browserExecutableFolder"), browser_folder, "browser executable folder")
    report.equal(environment.get("forcedHostingMode"), forced, "forced hosting mode")
    # The per-app data folder in plain form: the local application data folder + name.
    folder = environment.get("userDataFolder") or ""
    report.check(folder.endswith("\\AppData\\Local\\" + export.name) and folder[1:3] == ":\\",
                 f"user data folder {folder!r}")


# Each row: the hosting mode, the interfaces the runtime lacks, and the controller the
# stand-in must see created. Background and host input come from package.json only
# when controller options with ControllerOptions4 are used.
CONTROLLERS = [
    {"name": "windowed-options", "mode": "windowed", "without": [],
     "kind": "windowed", "withOptions": True, "applied": True},
    {"name": "windowed-plain", "mode": "windowed", "without": [ENV10],
     "kind": "windowed", "withOptions": False, "applied": False},
    {"name": "windowed-options3", "mode": "windowed", "without": ["ICoreWebView2ControllerOptions4"],
     "kind": "windowed", "withOptions": True, "applied": False},
    {"name": "window-to-visual", "mode": "window-to-visual", "without": [ENV10],
     "kind": "windowed", "withOptions": False, "applied": False,
     "forced": "COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL"},
    {"name": "visual-options", "mode": "visual", "without": [],
     "kind": "composition", "withOptions": True, "applied": True},
    {"name": "visual-env3", "mode": "visual", "without": [ENV10],
     "kind": "composition", "withOptions": False, "applied": False, "fixed": True},
    {"name": "visual-plain", "mode": "visual", "without": [ENV10, ENV3],
     "kind": "windowed", "withOptions": False, "applied": False},
]


def test_controllers(report):
    def body(case):
        package = {
            "chromium-args": "--lang=fr --disable-features=Foo",
            "window": {"background-color": [255, 0, 0]},
            "settings": {"hosting-mode": case["mode"], "allow-host-input-processing": False},
        }
        if case.get("fixed"):
            package["settings"]["distribution-mode"] = "fixed"
        export = ex.Export("setup-" + case["name"], package=package, www={"index.html": b"<p>page</p>"})
        if case.get("fixed"):
            # The stand-in's fixed runtime: a "webview2" folder holding its browser.
            os.makedirs(os.path.join(export.folder, "webview2"))
            open(os.path.join(export.folder, "webview2", "msedgewebview2.exe"), "wb").close()
        result, trace = export.run([{"do": "snapshot"}], without=case["without"])
        report.equal(result["exitCode"], 0, "exit code")
        report.equal(result["boxes"], [], "message boxes")

        environments = ex.events(trace, "environment")
        if report.equal(len(environments), 1, "environments created"):
            check_environment(report, export, environments[0], "--lang=fr --disable-features=Foo",
                              "webview2" if case.get("fixed") else None, case.get("forced"))
        controllers = ex.events(trace, "controller")
        if not report.equal(len(controllers), 1, "controllers created"):
            return
        controller = controllers[0]
        report.equal(controller.get("kind"), case["kind"], "controller kind")
        report.equal(controller.get("withOptions"), case["withOptions"], "created with options")
        if case["applied"]:
            report.equal(controller.get("defaultBackgroundColor"), [255, 255, 0, 0], "background")
            report.equal(controller.get("allowHostInputProcessing"), False, "host input processing")
        else:
            # The options keep their defaults, or there are none.
            report.check(controller.get("defaultBackgroundColor") != [255, 255, 0, 0],
                         f"background {controller.get('defaultBackgroundColor')} not taken from package.json")
        if not case["withOptions"]:
            report.equal(controller.get("defaultBackgroundColor"), RUNTIME_BACKGROUND, "runtime background")

        # Whatever the controller, the page loads and shows the window.
        snapshots = ex.events(trace, "window")
        report.check(snapshots and snapshots[0].get("visible") is True, "window shown")
        report.equal([e.get("uri") for e in ex.events(trace, "navigate")], [ex.ORIGIN + "index.html"],
                     "start page")

    report.cases(CONTROLLERS, body)


def setting(name, value):
    return ("setting", name, value)


def handler(name):
    return ("handler", name)


BASE_SETTINGS = [
    setting("IsScriptEnabled", True),
    setting("AreHostObjectsAllowed", False),
    setting("AreDefaultScriptDialogsEnabled", True),
    setting("IsWebMessageEnabled", True),
    setting("IsZoomControlEnabled", False),
    setting("AreDefaultContextMenusEnabled", True),
]
ACCELERATOR_KEYS = [setting("AreBrowserAcceleratorKeysEnabled", False), handler("AcceleratorKeyPressed")]
SETTINGS8 = [setting("IsReputationCheckingRequired", False), setting("IsPinchZoomEnabled", False),
             setting("IsSwipeNavigationEnabled", False)]
BUNDLE_HANDLERS = [handler("WebResourceRequested"), handler("NavigationStarting")]
COMMON_HANDLERS = [handler(n) for n in ("PermissionRequested", "ContainsFullScreenElementChanged",
                                        "WindowCloseRequested", "NewWindowRequested", "WebMessageReceived",
                                        "DOMContentLoaded")]
BOUNDS = ("bounds", [0, 0, 1024, 768])
FILTER_ALL_SOURCES = ("filter", ex.ORIGIN + "*", "all", 0xFFFFFFFF)
FILTER = ("filter", ex.ORIGIN + "*", "all", None)

# Each row: package.json settings, the interfaces the runtime lacks, and every set-up
# call the host makes on the web view, in order, up to and including the first
# navigation.
REGISTRATIONS = [
    {"name": "bundle", "package": {}, "without": [],
     "calls": BASE_SETTINGS + [setting("AreDevToolsEnabled", True)] + ACCELERATOR_KEYS + SETTINGS8
     + [BOUNDS, handler("DocumentTitleChanged"), FILTER_ALL_SOURCES] + BUNDLE_HANDLERS + COMMON_HANDLERS
     + [("navigate", ex.ORIGIN + "index.html")], "served": [200, 200]},
    {"name": "older-runtime",
     "package": {"main": "app/start.html?mode=1", "settings": {"enable-devtools": False}},
     "without": ["ICoreWebView2Settings3", "ICoreWebView2Settings8", "ICoreWebView2_22"],
     "calls": BASE_SETTINGS + [setting("AreDevToolsEnabled", False), BOUNDS, handler("DocumentTitleChanged"),
                               FILTER] + BUNDLE_HANDLERS + COMMON_HANDLERS
     + [("navigate", ex.ORIGIN + "app/start.html?mode=1")], "served": [200, None]},
    {"name": "remote",
     "package": {"main": "https://remote.example/app/index.html", "settings": {"content-mode": "remote"}},
     "without": [],
     "calls": BASE_SETTINGS + [setting("AreDevToolsEnabled", True)] + ACCELERATOR_KEYS + SETTINGS8
     + [BOUNDS, handler("DocumentTitleChanged")] + COMMON_HANDLERS
     + [("navigate", "https://remote.example/app/index.html")], "served": [None, None]},
]


def set_up_calls(trace):
    """The host's set-up calls on the web view, up to the first navigation."""
    calls = []
    for event in trace:
        kind = event.get("event")
        if kind == "setting":
            calls.append(setting(event.get("name"), event.get("value")))
        elif kind == "handler":
            calls.append(handler(event.get("name")))
        elif kind == "filter":
            calls.append(("filter", event.get("uri"), event.get("context"), event.get("sourceKinds")))
        elif kind == "bounds":
            calls.append(("bounds", event.get("rect")))
        elif kind == "navigate":
            calls.append(("navigate", event.get("uri")))
            break
    return calls


def test_registrations(report):
    def body(case):
        export = ex.Export("setup-" + case["name"], package=case["package"],
                           www={"index.html": b"<p>index</p>", "app/start.html": b"<p>start</p>"})
        steps = [{"do": "request", "uri": ex.ORIGIN + "index.html"},
                 {"do": "request", "uri": ex.ORIGIN + "index.html", "sourceKind": "serviceWorker"}]
        result, trace = export.run(steps, without=case["without"])
        report.equal(result["exitCode"], 0, "exit code")
        expected = case["calls"]
        actual = set_up_calls(trace)
        if actual != expected:
            report.equal(actual, expected, "set-up calls in order")
        environment = ex.events(trace, "environment")
        if environment:
            check_environment(report, export, environment[0], "")
        # A document's and a service worker's request under the app origin: without a
        # filter the host is never asked; the filter without source kinds admits
        # documents only.
        statuses = [r.get("status") for r in ex.events(trace, "response") if "step" in r]
        report.equal(statuses, case["served"], "statuses of a document's and a worker's request")

    report.cases(REGISTRATIONS, body)

    # ICoreWebView2_2 is required: without it no DOMContentLoaded handler exists, so
    # the window could never be shown. The host gives up at once instead of leaving an
    # invisible process behind.
    with report.case("no-ICoreWebView2_2"):
        export = ex.Export("setup-no-webview2-2", www={"index.html": b"<p>index</p>"})
        result, trace = export.run([{"do": "snapshot"}], without=["ICoreWebView2_2"], timeout_ms=20000)
        report.equal(result["timedOut"], False, "timed out")
        report.equal(result["exitCode"], 1, "exit code")
        report.equal(result["boxes"], [], "message boxes")
        report.equal(ex.events(trace, "navigate"), [], "navigations")
        report.equal([e for e in ex.events(trace, "visible") if e.get("value")], [], "web view made visible")


GROUPS = {"controllers": test_controllers, "registrations": test_registrations}

if __name__ == "__main__":
    wh.main(GROUPS[sys.argv[1]])
