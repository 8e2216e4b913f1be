"""The round trip of a single-file export: the real Emboss.exe finishes the export
folder, and the Portico.exe it stamped then runs from its own resources under the
stand-in WebView2 runtime, with nothing loose beside it.

    test_roundtrip.py WIN64_BIN

WIN64_BIN is the bin folder of the 64-bit tree: Portico.exe, the stand-in
WebView2Loader.dll and the probe extension library come from there. This tree's winrun
(32-bit) watches both programs.
"""
import json
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import bundles  # noqa: E402
import portico  # noqa: E402
import wineharness as wh  # noqa: E402
import emboss_lib as em  # noqa: E402
from emboss_lib import VELLUM_DATA  # noqa: E402

NOT_BUNDLED = ("This app was exported for bundling in to a single file, but it has not been bundled "
               "yet. Run 'Emboss.exe' first to bundle this app.")
SUCCESS = "Successfully updated the following executable files:\n\nPortico.exe\n"

RED, GREEN, BLUE = (220, 20, 20), (20, 200, 20), (20, 20, 220)
WINDOW_ICON = portico.png(24, 24, GREEN)
APP_FILES = [
    ("index.html", b"<!doctype html><title>Round trip</title><link rel=stylesheet href=style.css>"),
    ("style.css", b"body { background: #eef }"),
    ("levels/level 1.bin", random.Random(7).randbytes(300 * 1024)),
    ("icons/16.png", portico.png(16, 16, RED)),
    ("icons/32.png", portico.png(32, 32, BLUE)),
    # The window icon is one the executable's icon group does not hold, so that the
    # class icon can only have come from the embedded bundle.
    ("icons/window.png", WINDOW_ICON),
]
PROGRAMS = {"Emboss.exe", "Portico.exe", "WebView2Loader.dll"}


def lay_out(export):
    """The export as the authoring tool leaves it: Emboss and Portico, the settings, the
    bundle and the extensions bundle (the probe library and a data file in a folder).
    Returns the settings text and the two bundles' bytes, and the extension files."""
    shutil.copy(wh.bin_path("Emboss.exe"), export.folder)
    settings = {
        "name": export.name,
        "window": {"title": "Round Trip", "icon": "icons/window.png"},
        "bundle": {"type": "single-file", "assets-path": "app.vlab", "extensions-path": "ext.vlab"},
        "vl-app-icons": [{"src": "icons/16.png", "width": 16, "height": 16},
                         {"src": "icons/32.png", "width": 32, "height": 32}],
        "project-details": {"name": "Round Trip", "version": "1.2.3"},
    }
    # Spacing of its own: Portico must hand on the text exactly as Emboss embedded it.
    text = export.package(json.dumps(settings, indent=3) + "\n")
    app = export.bundle("app.vlab", APP_FILES)
    with open(export.probe_path(), "rb") as f:
        probe = f.read()
    extension_files = {"Outrigger.dll": probe, "data/config.json": b'{"level": 1}'}
    extensions = export.bundle("ext.vlab", list(extension_files.items()))
    return text.encode(), app, extensions, extension_files


def beside(export):
    """The files beside Portico.exe, apart from those the harness writes for a run."""
    return set(os.listdir(export.folder)) - export.run_files()


def request(path, **fields):
    return {"do": "request", "uri": portico.ORIGIN + path, **fields}


def test(report):
    export = portico.Export("roundtrip", "emboss-roundtrip", programs=WIN64_BIN)
    text, app, extensions, extension_files = lay_out(export)
    laid_out = beside(export)

    with report.case("before Emboss"):
        run = export.run()
        report.equal((run.exit_code, run.timed_out), (1, False), "exit code, time-out")
        report.equal([(b["caption"], b["text"], b["icon"]) for b in run.boxes],
                     [("Windows Portico", NOT_BUNDLED, "error")], "message boxes")
        report.equal(beside(export), laid_out, "files beside Portico")

    with report.case("Emboss"):
        result = wh.winrun(os.path.join(export.folder, "Emboss.exe"), cwd=export.folder)
        report.equal((result["exitCode"], result["timedOut"]), (0, False), "exit code, time-out")
        report.equal([(b["caption"], b["text"], b["icon"]) for b in result["boxes"]],
                     [("Emboss", SUCCESS, "information")], "message boxes")
        report.equal(beside(export), PROGRAMS, "files beside Portico")
        held = em.resources(export.exe)
        report.equal({name: held.get((VELLUM_DATA, name, 0)) == data
                      for name, data in (("PACKAGEJSON", text), ("ASSETBUNDLE", app), ("EXTENSIONS", extensions))},
                     {"PACKAGEJSON": True, "ASSETBUNDLE": True, "EXTENSIONS": True}, "embedded files equal")

    with report.case("finished Portico"):
        level = dict(APP_FILES)["levels/level 1.bin"]
        steps = [request(name.replace(" ", "%20")) for name, _ in APP_FILES[1:]]
        steps += [request("levels/level%201.bin", headers={"Range": "bytes=1000-1999"}), {"do": "snapshot"}]
        run = export.run(steps)
        report.equal((run.exit_code, run.timed_out, run.boxes), (0, False, []), "exit code, time-out, boxes")

        # Every file of the embedded bundle, the start page first, from memory.
        expected = [(portico.ORIGIN + name.replace(" ", "%20"), 200, portico.sha256(data), False)
                    for name, data in APP_FILES]
        expected.append((portico.ORIGIN + "levels/level%201.bin", 206, portico.sha256(level[1000:2000]), False))
        report.equal([(e.get("uri"), e.get("status"), e.get("bodySha256"), e.get("bodyFromFile"))
                      for e in run.events("response")], expected, "responses")
        window = run.events("window")
        report.equal([(w.get("title"), w.get("visible")) for w in window], [("Round Trip", True)],
                     "window title from the embedded settings")

        # The extension files, extracted below the per-app data folder, and the probe
        # library loaded from there with the embedded settings text.
        report.equal(wh.files_below(os.path.join(export.app_data, "vlext")), extension_files,
                     "extensions folder")
        init = run.call("Init")
        if report.check(init is not None, "Init not recorded once"):
            report.equal((init["appFolder"], init["extensionsFolder"], init["packageJson"]),
                         (export.wine_path(), export.app_data_wine + "\\vlext\\", text.decode()),
                         "Init's folders and settings text")
        created = run.call("OnMainWindowCreated")
        if report.check(created is not None, "OnMainWindowCreated not recorded once"):
            report.equal(created["classIcon"], {"width": 24, "height": 24, "centre": list(GREEN)}, "window icon")
        report.equal(beside(export), PROGRAMS, "files beside Portico after the run")


def main():
    global WIN64_BIN
    WIN64_BIN = sys.argv[1]
    if not os.path.isfile(os.path.join(WIN64_BIN, "Portico.exe")):
        print(f"no Portico.exe in {WIN64_BIN}: build the win64 tree first")
        sys.exit(1)
    wh.main(test)


main()
