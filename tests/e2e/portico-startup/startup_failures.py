"""Each stopping start-up failure of Portico, reached for real: its one message box
(text, caption and icon), exit code 1, and what it must and must not have done by then."""

import json
import os
import time

from portico_export import Export, wh

CAPTION = "Windows Portico"
SETTINGS_MISSING = "Failed to load package.json. Check the file is in the same folder as the app."
SETTINGS_INVALID = ("Failed to parse package.json. Check the file has valid JSON and that all "
                    "parameters are correct.")
NOT_BUNDLED = ("This app was exported for bundling in to a single file, but it has not been bundled "
               "yet. Run 'Emboss.exe' first to bundle this app.")
BUNDLE_UNREADABLE = "Error reading asset bundle"
DEFAULT_INSTALL = ("This app requires the Microsoft Edge WebView2 runtime. Please download and install "
                   "it in order to use this app. When you press OK, the web page where it can be "
                   "downloaded will open.")
FIXED_MISSING = ('This app is set to "fixed" distribution mode, but the WebView2 control failed to '
                 'initialize. Check there is a valid fixed distribution of Microsoft Edge WebView2 '
                 'runtime in the "webview2" subfolder.')
EXTENSIONS_UNREADABLE = "Error reading extensions asset bundle"
REGISTER_FAILED = "Failed to register window class"
CREATE_FAILED = "Failed to create window"
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/consumer/"

NO_RUNTIME = {"STANDIN_RUNTIME": "absent"}


def no_settings(export):
    pass


def empty_settings(export):
    export.write("package.json", b"")


def invalid_json(export):
    export.write("package.json", '{"name": "x", ')


def empty_name(export):
    export.package({"name": ""})


KEPT = "keep.txt"
KEPT_CONTENT = b"the app's own data"


def name_holding_nul(export):
    # Single-file mode empties the per-app folder's "vlext" at every start. With a NUL in
    # the name, the shell's deletion would be handed the folder named before the NUL: here
    # one that exists and holds a file, which must stay.
    os.makedirs(export.app_data)
    with open(os.path.join(export.app_data, KEPT), "wb") as f:
        f.write(KEPT_CONTENT)
    export.embed(package_json=json.dumps({"name": export.name + "\u0000"}))


def single_file_not_bundled(export):
    export.bundle("assets.vlab", [("index.html", "<p>hi</p>")])
    export.package(bundle={"type": "single-file", "assets-path": "assets.vlab"})


def malformed_bundle(export):
    export.write("assets.vlab", b"nope" + bytes(12))
    export.package(bundle={"type": "asset-bundle", "assets-path": "assets.vlab"})


def empty_bundle_file(export):
    export.write("assets.vlab", b"")
    export.package(bundle={"type": "asset-bundle", "assets-path": "assets.vlab"})


def bundle_path_is_folder(export):
    export.write("www/index.html", "<p>hi</p>")
    export.package(bundle={"type": "asset-bundle", "assets-path": "www"})


def bundle_path_empty(export):
    export.package(bundle={"type": "asset-bundle", "assets-path": ""})


def embedded_without_bundle(export):
    export.embed(package_json=export.package(bundle={"type": "asset-bundle"}))
    export.write("package.json", b"")


def runtime_missing(export):
    export.package(window={"title": "Sample Title"})


def runtime_missing_own_text(export):
    export.package(window={"title": "Caf\u00e9 \u2013 Sample"},
                   messages={"install-webview2-required": "Installez le runtime \u2713, puis OK."})


def fixed_runtime_missing(export):
    export.write("webview2/readme.txt", "no runtime here")
    export.package(window={"title": "Fixed App"}, settings={"distribution-mode": "fixed"})


def extensions_malformed(export):
    export.embed(package_json=export.settings_text(), extensions=b"this is no bundle")


def class_taken(export):
    export.package()
    export.probe()


def window_refused(export):
    export.package()
    export.probe()


CASES = [
    {"name": "no-settings", "layout": no_settings, "text": SETTINGS_MISSING},
    {"name": "empty-settings", "layout": empty_settings, "text": SETTINGS_MISSING},
    {"name": "invalid-json", "layout": invalid_json, "text": SETTINGS_INVALID},
    {"name": "empty-name", "layout": empty_name, "text": SETTINGS_INVALID},
    {"name": "name-holding-nul", "layout": name_holding_nul, "text": SETTINGS_INVALID, "kept": True},
    {"name": "single-file-not-bundled", "layout": single_file_not_bundled, "text": NOT_BUNDLED},
    {"name": "malformed-bundle", "layout": malformed_bundle, "text": BUNDLE_UNREADABLE},
    {"name": "empty-bundle-file", "layout": empty_bundle_file, "text": BUNDLE_UNREADABLE},
    {"name": "bundle-path-folder", "layout": bundle_path_is_folder, "text": BUNDLE_UNREADABLE},
    {"name": "bundle-path-empty", "layout": bundle_path_empty, "text": BUNDLE_UNREADABLE},
    {"name": "embedded-no-bundle", "layout": embedded_without_bundle, "text": BUNDLE_UNREADABLE},
    {"name": "runtime-missing", "layout": runtime_missing, "env": NO_RUNTIME,
     "text": DEFAULT_INSTALL, "caption": "Sample Title", "icon": "warning", "opens": [DOWNLOAD_PAGE]},
    {"name": "runtime-missing-own-text", "layout": runtime_missing_own_text, "env": NO_RUNTIME,
     "text": "Installez le runtime \u2713, puis OK.", "caption": "Caf\u00e9 \u2013 Sample",
     "icon": "warning", "opens": [DOWNLOAD_PAGE]},
    {"name": "fixed-runtime-missing", "layout": fixed_runtime_missing, "text": FIXED_MISSING,
     "caption": "Fixed App", "opens": []},
    {"name": "extensions-malformed", "layout": extensions_malformed, "text": EXTENSIONS_UNREADABLE},
    # The library's Init runs before the window class is registered, so a probe can take
    # the class name first, or refuse the window's creation: real failures of both calls.
    {"name": "class-taken", "layout": class_taken, "probe": {"registerClass": True},
     "text": REGISTER_FAILED, "library": "kept"},
    {"name": "window-refused", "layout": window_refused, "probe": {"refuseWindow": True},
     "text": CREATE_FAILED, "library": "kept"},
]


def test(report):
    def body(case):
        export = Export("failures", case["name"])
        # A probe beside every export shows how far start-up got: only the last two
        # cases reach the loading of the library.
        if "library" not in case:
            export.probe()
        case["layout"](export)
        run = export.run(probe=case.get("probe"), env=case.get("env"))
        report.equal(run.exit_code, 1, "exit code")
        report.equal(run.timed_out, False, "timed out")
        report.equal([(b["caption"], b["text"], b["icon"]) for b in run.boxes],
                     [(case.get("caption", CAPTION), case["text"], case.get("icon", "error"))], "message boxes")
        if case.get("kept"):
            kept = os.path.join(export.app_data, KEPT)
            report.check(os.path.isfile(kept) and open(kept, "rb").read() == KEPT_CONTENT, f"{kept} is not kept")
        if "library" not in case:
            report.equal(run.calls("attach"), [], "library loaded before the failure")
        else:
            # After these two failures the library gets no Release and is not freed: it
            # is detached only as the process ends.
            report.check(run.call("Init") is not None, "Init not called")
            report.equal(run.calls("Release"), [], "Release calls")
            report.equal([r["freeLibrary"] for r in run.calls("detach")], [False], "detach")
        if "opens" in case:
            opens = run.shell_opens(len(case["opens"]))
            if not case["opens"]:
                time.sleep(2)  # long enough for a recorder that had been started to log
                opens = run.shell_opens()
            report.equal([o["args"] for o in opens], [[url] for url in case["opens"]], "shell opens")
            # The page opens only once the box has been answered.
            for o in opens:
                report.check(o["tick"] >= run.boxes[0]["okTick"],
                             f"page opened at {o['tick']}, before the box was answered at {run.boxes[0]['okTick']}")

    report.cases(CASES, body)


wh.main(test)
