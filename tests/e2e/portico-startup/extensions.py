"""The extension bridge and shutdown as the probe library sees them: which exports are
called, with what, and when; the texts it posts held back; the folder tokens and the
settings text it can read; single-file extraction of the extension files; the DLLs that
the library imports, found beside it; and the library released after the window is gone
and then unloaded."""

import json
import os
import shutil

from portico_export import Export, wh
import bundles  # noqa: E402  (on the path portico_export set)

EXTENSIONS_UNREADABLE = "Error reading extensions asset bundle"
TOKENS = ["<documents>", "<app>", "<current-app-data>"]
NO_PATHS = {token: "" for token in TOKENS}


def probe_bytes(variant="OutriggerProbe"):
    with open(wh.bin_path(variant + ".dll"), "rb") as f:
        return f.read()


def call_order(run):
    return [r["call"] for r in run.probe]


def check_shutdown(report, run):
    """Release once the window is gone, with the host's interface still usable; then the
    library unloaded by FreeLibrary, not by the end of the process."""
    release = run.call("Release")
    detach = run.call("detach")
    if report.check(release is not None, "Release not recorded once"):
        report.equal((release["windowAlive"], release["windowExists"]), (False, False),
                     "main window during Release")
    if report.check(detach is not None, "detach not recorded once"):
        report.equal(detach["freeLibrary"], True, "unloaded by FreeLibrary")
    return release


def bridge(report):
    export = Export("extensions", "bridge")
    # Written as the app has it: keys Portico ignores and its own spacing stay.
    text = ('{ "name": "%s",\n  "window": {"title": "Bridge"},\n  "x-extension": {"answer": 42} }\n'
            % export.name)
    export.package(text)
    export.write("www/index.html", "<p>bridge</p>")
    export.probe()
    posts = ['{"type":"held-1"}', '{"type":"held-2","text":"caf\u00e9"}']
    run = export.run(probe={"post": posts, "ids": ["component-a", "component-b"], "tokens": TOKENS})
    report.equal((run.exit_code, run.boxes), (0, []), "exit code and boxes")
    report.equal(call_order(run), ["attach", "Init", "OnMainWindowCreated", "Release", "detach"], "calls")

    init = run.call("Init")
    if init:
        report.equal({k: init[k] for k in ("appFolder", "contentSubfolder", "appDataFolder", "extensionsFolder")},
                     {"appFolder": export.wine_path(), "contentSubfolder": "www\\",
                      "appDataFolder": export.app_data_wine, "extensionsFolder": export.wine_path()},
                     "Init arguments")
        report.equal(init["windowExists"], False, "a main window during Init")
        report.equal(init["folderPaths"], NO_PATHS, "folder paths during Init")
        report.equal(init["packageJson"], text, "settings text during Init")
        report.equal(init["returned"], ["component-a", "component-b"], "ids Init returned")
    created = run.call("OnMainWindowCreated")
    if created:
        report.equal(created["folderPaths"], NO_PATHS, "folder paths during OnMainWindowCreated")
        report.equal(created["visible"], False, "window visible during OnMainWindowCreated")
    # The texts posted during Init wait for the page's "wrapper-init", which never came.
    report.equal(run.events("postJson"), [], "texts posted to the page")
    release = check_shutdown(report, run)
    if release:
        report.equal(release["packageJson"], text, "settings text during Release")
        # The web view host exists by then, but no handles were ever sent to the page.
        report.equal(release["folderPaths"], NO_PATHS, "folder paths during Release")


def incomplete(report):
    # A library that lacks any export is loaded but never initialised; the exports it has
    # are still called.
    def body(case):
        export = Export("extensions", case["name"])
        export.package()
        export.write("www/index.html", "<p>incomplete</p>")
        export.probe(case["variant"])
        run = export.run(probe={"ids": ["never"]})
        report.equal((run.exit_code, run.boxes), (0, []), "exit code and boxes")
        report.equal(call_order(run), ["attach", "OnMainWindowCreated", "Release", "detach"], "calls")
        check_shutdown(report, run)

    report.cases([
        {"name": "without-init", "variant": "OutriggerProbeNoInit"},
        {"name": "without-extension-message", "variant": "OutriggerProbeNoMessage"},
    ], body)


def null_arguments(report):
    # A library that hands the host null texts: a null message is dropped, a null token
    # resolves to the empty text, and the run goes on to its normal end.
    with report.case("null-arguments"):
        export = Export("extensions", "null-arguments")
        export.package()
        export.write("www/index.html", "<p>null arguments</p>")
        export.probe()
        run = export.run(probe={"nullArguments": True, "ids": []})
        report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")
        report.equal(call_order(run), ["attach", "Init", "OnMainWindowCreated", "Release", "detach"], "calls")
        release = check_shutdown(report, run)
        if release:
            report.equal(release.get("nullTokenPath"), "", "path of a null token")


def unloadable(report):
    with report.case("unloadable"):
        export = Export("extensions", "unloadable")
        export.package()
        export.write("www/index.html", "<p>no library</p>")
        export.write("Outrigger.dll", b"MZ but nothing a loader accepts")
        run = export.run()
        report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")


EXTENSION_FILES = [
    ("Outrigger.dll", None),  # the probe itself
    ("data/config.json", b'{"k": 1}'),
    ("data/deep/blob.bin", bytes(range(256)) * 3),
    ("readme.txt", b""),
]


def extraction(report):
    """Single-file mode: the extensions folder below the per-app data folder is emptied
    and re-created with its parents, and every file of the "Extensions" resource lands
    in it, sub-folders included."""

    def body(case):
        export = Export("extensions", case["name"])
        vlext = os.path.join(export.app_data, "vlext")
        for stale in case.get("stale", []):
            path = os.path.join(vlext, *stale.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"left from an earlier run")
        files = [(n, probe_bytes() if d is None else d) for n, d in case.get("files", [])]
        extensions = bundles.write(export.path("extensions.vlab"), files) if "files" in case else None
        export.write("www/index.html", "<p>single file</p>")
        export.embed(package_json=export.settings_text(), extensions=extensions)
        run = export.run(probe={"tokens": TOKENS})

        if "box" in case:
            report.equal((run.exit_code, [(b["text"], b["icon"]) for b in run.boxes]), (1, [(case["box"], "error")]),
                         "exit code, boxes")
        else:
            report.equal((run.exit_code, run.boxes), (0, []), "exit code and boxes")
        report.equal(export.files_below(vlext), {n: d for n, d in files if n in case["written"]}, "extracted files")
        for outside in case.get("outside", []):
            report.check(not os.path.exists(os.path.join(export.app_data, outside)), f"{outside} written")
        if case.get("loaded"):
            init = run.call("Init")
            if report.check(init is not None, "Init not recorded once"):
                report.equal((init["appDataFolder"], init["extensionsFolder"]),
                             (export.app_data_wine, export.app_data_wine + "\\vlext\\"), "folders")
            check_shutdown(report, run)

    names = [n for n, _ in EXTENSION_FILES]
    report.cases([
        # First run: neither the per-app data folder nor its "vlext" exist yet.
        {"name": "first-run", "files": EXTENSION_FILES, "written": names, "loaded": True},
        {"name": "stale-files", "stale": ["stale.txt", "old/sub/Outrigger.dll"], "files": EXTENSION_FILES,
         "written": names, "loaded": True},
        # Without the resource the folder is still emptied, and no library is found.
        {"name": "no-resource", "stale": ["Outrigger.dll", "old/x.txt"], "written": []},
        # Names that would leave the folder fail the extraction; files written before
        # stay on disk. ("/" and "C" sort before "a", "z" after it.)
        {"name": "parent-segment", "files": [("a.txt", b"a"), ("z/../../escape.txt", b"x")],
         "written": ["a.txt"], "outside": ["escape.txt"], "box": EXTENSIONS_UNREADABLE},
        {"name": "absolute-name", "files": [("/escape.txt", b"x"), ("a.txt", b"a")], "written": [],
         "box": EXTENSIONS_UNREADABLE},
        {"name": "drive-name", "files": [("C:escape.txt", b"x"), ("a.txt", b"a")], "written": [],
         "box": EXTENSIONS_UNREADABLE},
        # "data" is written as a file, so "data/x" cannot be opened.
        {"name": "target-unopenable", "files": [("data", b"file"), ("data/x", b"x")], "written": ["data"],
         "box": EXTENSIONS_UNREADABLE},
    ], body)


HELPER = "OutriggerProbeHelper.dll"


def library_imports(report):
    """A library that imports a DLL of its own (the probe variant that links against the
    helper, which reports the path it was loaded from): the import binds to the copy
    beside the library, in either mode, before a same-named DLL in the executable's
    folder; a copy in the executable's folder still serves when none lies beside it; the
    current folder and PATH are not searched, so a library whose helper lies only there
    is not loaded (which is no error)."""

    def body(case):
        export = Export("extensions", case["name"])
        current = export.path("current")
        on_path = export.path("on-path")
        os.makedirs(current)
        os.makedirs(on_path)
        places = {"app": export.folder, "current": current, "path": on_path}
        for place in case["copies"]:
            shutil.copy(wh.bin_path(HELPER), places[place])
        export.write("www/index.html", "<p>library imports</p>")
        if case["singleFile"]:
            files = [("Outrigger.dll", probe_bytes("OutriggerProbeWithHelper"))]
            if case["beside"]:
                with open(wh.bin_path(HELPER), "rb") as f:
                    files.append((HELPER, f.read()))
            extensions = bundles.write(export.path("extensions.vlab"), files)
            export.embed(package_json=export.settings_text(), extensions=extensions)
            library_folder = export.app_data_wine + "\\vlext\\"
        else:
            export.package()
            export.probe("OutriggerProbeWithHelper")
            if case["beside"]:
                shutil.copy(wh.bin_path(HELPER), export.folder)
            library_folder = export.wine_path()
        # Wine adds WINEPATH to the PATH that Windows programs see.
        run = export.run(cwd=current, env={"WINEPATH": wh.to_wine(on_path)})
        report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")
        if case["bound"] is None:
            report.equal(call_order(run), [], "calls of a library whose import is not found")
            return
        report.equal(call_order(run), ["attach", "Init", "OnMainWindowCreated", "Release", "detach"], "calls")
        init = run.call("Init")
        if init:
            bound = library_folder + HELPER if case["bound"] == "beside" else export.wine_path(HELPER)
            report.equal(init["helperPath"], bound, "helper the import bound to")

    report.cases([
        {"name": "import-beside-only", "singleFile": True, "beside": True, "copies": [], "bound": "beside"},
        {"name": "import-beside-and-elsewhere", "singleFile": True, "beside": True,
         "copies": ["app", "current", "path"], "bound": "beside"},
        {"name": "import-in-app-folder", "singleFile": True, "beside": False, "copies": ["app"], "bound": "app"},
        {"name": "import-on-search-path", "singleFile": True, "beside": False, "copies": ["current", "path"],
         "bound": None},
        # Beside the executable the library's folder is the executable's.
        {"name": "import-beside-executable", "singleFile": False, "beside": True, "copies": ["current", "path"],
         "bound": "beside"},
        {"name": "import-beside-executable-on-search-path", "singleFile": False, "beside": False,
         "copies": ["current", "path"], "bound": None},
    ], body)


def test(report):
    with report.case("bridge"):
        bridge(report)
    incomplete(report)
    null_arguments(report)
    unloadable(report)
    extraction(report)
    library_imports(report)


wh.main(test)
