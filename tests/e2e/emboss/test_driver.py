"""The real Emboss.exe under winrun, in export folders laid out here: the folders it visits,
in order, and its one message box.

    test_driver.py PORTICO_EXE
"""
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402
import emboss_lib as em  # noqa: E402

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


def lay_out(root, folders):
    shutil.copyfile(wh.bin_path("Emboss.exe"), os.path.join(root, "Emboss.exe"))
    for subfolder, layout in folders.items():
        em.lay_out(os.path.join(root, subfolder), layout)


def has_icon_group(path):
    return (em.RT_GROUP_ICON, "MAINICON", 0) in em.resources(path)


def test(report):
    counter = iter(range(100))

    def case(c):
        root = wh.work_dir(f"case{next(counter)}")
        lay_out(root, c["folders"])
        before = em.snapshot(root)
        result = wh.winrun(os.path.join(root, "Emboss.exe"))
        report.equal(result["exitCode"], 0, "exit code")
        report.equal(result["timedOut"], False, "timed out")
        report.equal([(b["caption"], b["text"]) for b in result["boxes"]], [("Emboss", c["text"])], "boxes")
        after = em.snapshot(root)
        changed = sorted(path for path in before if after.get(path) != before[path])
        report.equal(changed, sorted(c["updated"]), "files changed")
        for path in c["updated"]:
            report.check(has_icon_group(os.path.join(root, path)), f"{path} has no MAINICON")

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
    ], case)


def main():
    em.PORTICO = sys.argv[1]
    if not os.path.isfile(em.PORTICO):
        print(f"no Portico.exe at {em.PORTICO}: build the win64 tree first")
        sys.exit(1)
    wh.main(test)


main()
