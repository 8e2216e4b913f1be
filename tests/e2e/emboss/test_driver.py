"""The real Emboss.exe under winrun, in export folders laid out here: the folders it visits,
in order, the files it embeds and deletes, its shell notification and its one message
box.

    test_driver.py PORTICO_EXE
"""
import json
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import bundles  # noqa: E402
import wineharness as wh  # noqa: E402
import emboss_lib as em  # noqa: E402
from emboss_lib import VELLUM_DATA  # noqa: E402

FAILURE = ("Failed to find or update any executable files. Check the folder structure is correct. "
           "(Try running this tool immediately after extracting an export, since Vellum exports with "
           "the expected folder structure.) Also check that you have write access to the executable files.")
SUCCESS_HEADING = "Successfully updated the following executable files:\n\n"

ICON = b"\x89PNG icon bytes"
SETTINGS = json.dumps({"name": "game", "bundle": {"type": "none"},
                       "vl-app-icons": [{"src": "icon.png", "width": 16, "height": 16}]}).encode()


def export(exe, settings_file="package.json"):
    """A folder that can be updated: a copy of Portico, its settings and its one icon."""
    return {exe: "portico", settings_file: SETTINGS, "icon.png": ICON}


def loose(src):
    """Settings whose one icon is the loose file src."""
    return json.dumps({"name": "game", "bundle": {"type": "none"},
                       "vl-app-icons": [{"src": src, "width": 16, "height": 16}]}).encode()


# Single-file exports: the icon comes from the bundle, which with the extensions file
# may lie anywhere the settings' paths lead.
SHARED_BUNDLE = bundles.bundle([("icon.png", ICON), ("index.html", b"<html>")])
OWN_BUNDLE = bundles.bundle([("icon.png", ICON), ("index.html", b"<p>own</p>")])
EXTENSIONS = {name: bundles.bundle([("Outrigger.dll", f"MZ {name}".encode())])
              for name in ("beside", "sibling", "inside")}


def single_file(assets, extensions):
    return json.dumps({"name": "game", "bundle": {"type": "single-file", "assets-path": assets,
                                                  "extensions-path": extensions},
                       "vl-app-icons": [{"src": "icon.png", "width": 16, "height": 16}]}).encode()


LEADS_OUT = single_file("../shared.vlab", "..\\x64-old\\ext.vlab")
LEADS_IN_AND_OUT = single_file("data/../../shared.vlab", "sub\\..\\..\\beside.vlab")
STAYS_INSIDE = single_file("data\\app.vlab", "data/../ext.vlab")


def embedded(settings, bundle, extensions):
    return {"PACKAGEJSON": settings, "ASSETBUNDLE": bundle, "EXTENSIONS": extensions}


# A NUL character in a settings path ("\u0000" in the JSON) names no file; the system
# calls would read the path up to the NUL and reach another file.
NUL = "\u0000"

# Kernel files whose size on disk (4096) is not what a read gives: one reads fewer bytes,
# the other fails to read.
SHORT_READ = "/sys/kernel/mm/transparent_hugepage/enabled"
FAILED_READ = "/sys/devices/software/power/autosuspend_delay_ms"


def kernel_files_here():
    """Whether both kernel files behave here as described."""
    try:
        with open(SHORT_READ, "rb") as f:
            short = len(f.read()) < os.path.getsize(SHORT_READ)
        with open(FAILED_READ, "rb") as f:
            try:
                f.read()
                return False
            except OSError:
                return short
    except OSError:
        return False


def kernel_file(root, subfolder, path):
    """path as a settings path relative to the folder root/subfolder."""
    return os.path.relpath(path, os.path.join(root, subfolder))


def deep_details(depth):
    """Settings whose "project-details" holds a member nested depth levels deep; the JSON
    library of this script would recurse on such a value, so the text is put together."""
    head = SETTINGS.decode()[:-1]
    return (head + ', "project-details": {"deep": ' + "[" * depth + "]" * depth + ', "name": "Deep"}}').encode()


# "extensions-path" naming the app's own executable, in spellings that all resolve to it.
EXTENSIONS_NAMING_THE_EXE = ("Game.exe", "GAME.EXE", "./Game.exe", "sub/../Game.exe")


# SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, no item, no item), as Wine's "shell"
# channel traces its arguments.
SHELL_ASSOCIATIONS_CHANGED = "0x08000000,0x00000000,00000000,00000000"
_NOTIFICATION = re.compile(r"^SHChangeNotify \((.*)\)$")


def shell_notifications(result):
    """The arguments of each SHChangeNotify call on Emboss's thread, in order."""
    found = []
    for channel, text in result["trace"]:
        match = _NOTIFICATION.match(text) if channel == "shell" else None
        if match:
            found.append(match.group(1))
    return found


def lay_out(root, folders):
    shutil.copyfile(wh.bin_path("Emboss.exe"), os.path.join(root, "Emboss.exe"))
    for subfolder, layout in folders.items():
        em.lay_out(os.path.join(root, subfolder), layout)


def has_icon_group(path):
    return (em.RT_GROUP_ICON, "MAINICON", 0) in em.resources(path)


def test(report):
    counter = iter(range(100))

    def case(c):
        root = c.get("root") or wh.work_dir(f"case{next(counter)}")
        lay_out(root, c["folders"])
        before = em.snapshot(root)
        result = wh.winrun(os.path.join(root, "Emboss.exe"), trace=["shell"])
        report.equal(result["exitCode"], 0, "exit code")
        report.equal(result["timedOut"], False, "timed out")
        icon = "information" if c["updated"] else "error"
        report.equal([(b["caption"], b["text"], b["icon"]) for b in result["boxes"]], [("Emboss", c["text"], icon)],
                     "boxes")
        # The shell hears of changed associations once, and only when something was
        # updated, so that the new icons show.
        report.equal(shell_notifications(result), [SHELL_ASSOCIATIONS_CHANGED] if c["updated"] else [],
                     "shell notifications")
        after = em.snapshot(root)
        deleted = c.get("deleted", [])
        changed = sorted(path for path in before if after.get(path) != before[path])
        report.equal(changed, sorted(c["updated"] + deleted), "files changed or deleted")
        report.equal([path for path in deleted if path in after], [], "files left that were to be deleted")
        for path in c["updated"]:
            if not report.check(path in after, f"{path} is gone"):
                continue
            report.check(has_icon_group(os.path.join(root, path)), f"{path} has no MAINICON")
            held = em.resources(os.path.join(root, path))
            if path in c.get("embedded", {}):
                report.equal({name: held.get((VELLUM_DATA, name, 0)) for name in c["embedded"][path]},
                             c["embedded"][path], f"files embedded in {path}")
            if path in c.get("image", {}):
                report.equal(held.get((em.RT_ICON, 1, 0)), c["image"][path], f"image 1 of {path}")
            if path in c.get("version", {}):
                info = em.version_info(os.path.join(root, path))
                report.equal(info and info[1], {"040904B0": c["version"][path]}, f"version strings of {path}")

    with open(em.PORTICO, "rb") as f:
        portico = f.read()
    kernel_cases = []
    if kernel_files_here():
        with open(SHORT_READ, "rb") as f:
            short = f.read()
        # The paths lead from each folder to the kernel file, so the case's folder is
        # known first.
        root = wh.work_dir("kernel-files")
        kernel_cases.append(
            {"name": "files that read short or fail: what they hold is embedded, a failed read neither",
             # Root: an icon that reads short. x64: extensions that read short. x86:
             # extensions whose read fails, left out. win64: an icon whose read fails.
             "root": root,
             "folders": {"": {"Game.exe": "portico", "package.json": loose(kernel_file(root, "", SHORT_READ))},
                         "x64": {"Game.exe": "portico", "app.vlab": OWN_BUNDLE,
                                 "package.json": single_file("app.vlab", kernel_file(root, "x64", SHORT_READ))},
                         "x86": {"Game.exe": "portico", "app.vlab": OWN_BUNDLE,
                                 "package.json": single_file("app.vlab", kernel_file(root, "x86", FAILED_READ))},
                         "win64": {"Game.exe": "portico",
                                   "package.json": loose(kernel_file(root, "win64", FAILED_READ))}},
             "text": SUCCESS_HEADING + "Game.exe\nx86\\Game.exe\nx64\\Game.exe\n",
             "updated": ["Game.exe", "x86/Game.exe", "x64/Game.exe"],
             "deleted": ["x64/package.json", "x64/app.vlab", "x86/package.json", "x86/app.vlab"],
             "image": {"Game.exe": short},
             "embedded": {"x64/Game.exe": {"EXTENSIONS": short}, "x86/Game.exe": {"EXTENSIONS": None}}})
    else:
        print(f"skipped the kernel files: {SHORT_READ} or {FAILED_READ} is not as expected here")
    report.cases([
        {"name": "nothing to update: the failure box",
         # A root with settings but only Emboss itself, and a subfolder with an executable
         # but no settings.
         "folders": {"": {"package.json": SETTINGS, "icon.png": ICON},
                     "x64": {"Game.exe": "portico"}},
         "text": FAILURE, "updated": []},
        {"name": "updates listed in folder order: every folder visited, present or not",
         # x86 and win32 are missing, arm64 fails (no settings): the folders after them
         # are still visited.
         "folders": {"": export("Sp\u00e4l.exe"),
                     "x64": export("Game.exe"),
                     "arm64": {"Game.exe": "portico", "icon.png": ICON},
                     "win64": export("Other.exe", "icons.json")},
         "text": SUCCESS_HEADING + "Sp\u00e4l.exe\nx64\\Game.exe\nwin64\\Other.exe\n",
         "updated": ["Sp\u00e4l.exe", "x64/Game.exe", "win64/Other.exe"]},
        {"name": "x86 and win32 too",
         "folders": {"x86": export("A.exe"), "win32": export("B.exe")},
         "text": SUCCESS_HEADING + "x86\\A.exe\nwin32\\B.exe\n",
         "updated": ["x86/A.exe", "win32/B.exe"]},
        {"name": "single-file: embedded from wherever the paths lead, deleted only inside the folder",
         # x64 and x86 share a bundle beside them; x64's extensions lie in a sibling folder
         # whose name begins with "x64"; x86 leads through a subfolder and back out, with
         # both separators. win64 keeps its files inside, one in a subfolder and one named
         # through a subfolder and back.
         "folders": {"": {"shared.vlab": SHARED_BUNDLE, "beside.vlab": EXTENSIONS["beside"],
                          "x64-old/ext.vlab": EXTENSIONS["sibling"]},
                     "x64": {"Game.exe": "portico", "package.json": LEADS_OUT},
                     "x86": {"Game.exe": "portico", "package.json": LEADS_IN_AND_OUT},
                     "win64": {"Game.exe": "portico", "package.json": STAYS_INSIDE,
                               "data/app.vlab": OWN_BUNDLE, "ext.vlab": EXTENSIONS["inside"]}},
         "text": SUCCESS_HEADING + "x86\\Game.exe\nx64\\Game.exe\nwin64\\Game.exe\n",
         "updated": ["x86/Game.exe", "x64/Game.exe", "win64/Game.exe"],
         "deleted": ["x64/package.json", "x86/package.json",
                     "win64/package.json", "win64/data/app.vlab", "win64/ext.vlab"],
         "embedded": {"x64/Game.exe": embedded(LEADS_OUT, SHARED_BUNDLE, EXTENSIONS["sibling"]),
                      "x86/Game.exe": embedded(LEADS_IN_AND_OUT, SHARED_BUNDLE, EXTENSIONS["beside"]),
                      "win64/Game.exe": embedded(STAYS_INSIDE, OWN_BUNDLE, EXTENSIONS["inside"])}},
    ] + [
        # The executable's bytes, as they were before the update, are embedded as the
        # extensions; the executable itself stays, the settings and the bundle go.
        {"name": f"single-file: extensions-path {spelling!r} names the executable, which stays",
         "folders": {"x64": {"Game.exe": "portico", "package.json": single_file("app.vlab", spelling),
                             "app.vlab": OWN_BUNDLE}},
         "text": SUCCESS_HEADING + "x64\\Game.exe\n",
         "updated": ["x64/Game.exe"],
         "deleted": ["x64/package.json", "x64/app.vlab"],
         "embedded": {"x64/Game.exe": embedded(single_file("app.vlab", spelling), OWN_BUNDLE, portico)}}
        for spelling in EXTENSIONS_NAMING_THE_EXE
    ] + [
        {"name": "paths through a NUL name no file: nothing embedded from or deleted for another",
         # x64: the bundle's path, so the bundle is missing and the update is discarded.
         # x86: the extensions' path, so they are left out and stay. win64: an icon's
         # path, so the image is missing and the update is discarded.
         "folders": {"x64": {"Game.exe": "portico",
                             "package.json": single_file("app.vlab" + NUL + ".old", "ext.vlab"),
                             "app.vlab": OWN_BUNDLE, "ext.vlab": EXTENSIONS["inside"], "icon.png": ICON},
                     "x86": {"Game.exe": "portico", "package.json": single_file("app.vlab", "ext.vlab" + NUL),
                             "app.vlab": OWN_BUNDLE, "ext.vlab": EXTENSIONS["inside"]},
                     "win64": {"Game.exe": "portico", "package.json": loose("icon.png" + NUL + ".bak"),
                               "icon.png": ICON}},
         "text": SUCCESS_HEADING + "x86\\Game.exe\n",
         "updated": ["x86/Game.exe"],
         "deleted": ["x86/package.json", "x86/app.vlab"],
         "embedded": {"x86/Game.exe": embedded(single_file("app.vlab", "ext.vlab" + NUL), OWN_BUNDLE, None)}},
        {"name": "project-details nested deeper than a copy could go: built, and every folder visited",
         "folders": {"x64": {"Game.exe": "portico", "package.json": deep_details(200000), "icon.png": ICON},
                     "win64": export("Other.exe")},
         "text": SUCCESS_HEADING + "x64\\Game.exe\nwin64\\Other.exe\n",
         "updated": ["x64/Game.exe", "win64/Other.exe"],
         "version": {"x64/Game.exe": [("ProductName", "Deep")]}},
    ] + kernel_cases, case)


def main():
    em.PORTICO = sys.argv[1]
    if not os.path.isfile(em.PORTICO):
        print(f"no Portico.exe at {em.PORTICO}: build the win64 tree first")
        sys.exit(1)
    wh.main(test)


main()
