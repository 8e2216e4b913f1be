"""Successful starts of Portico from each source of its files: loose files, a mapped
bundle file, the embedded single-file resources and no bundle at all. Each shows where
the start page and the window icon came from, the window it created, the runtime folder
it used, and exit code 0 once the stand-in has closed the window."""

import hashlib

from portico_export import ORIGIN, Export, png, wh
import bundles  # noqa: E402  (on the path portico_export set)

RED = (220, 20, 20)
GREEN = (20, 200, 20)
BLUE = (20, 20, 220)
BUNDLE_PAGE = "<p>from the bundle</p>"
LOOSE_PAGE = "<p>from www</p>"
SHARED_DATA = "shared by x64 and x86"


def sha256(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def icon(colour, size):
    return {"width": size, "height": size, "centre": list(colour)}


def loose_files(export):
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/icons/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "icons/app.png"})
    export.probe()


def bundle_file(export):
    # The bundle wins over loose files of the same names; the icon setting, written with
    # a backslash, is looked up with '/'.
    export.bundle("data/assets.vlab", [("index.html", BUNDLE_PAGE), ("img/app.png", png(24, 24, RED))])
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/img/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "img\\app.png"},
                   bundle={"type": "asset-bundle", "assets-path": "data/assets.vlab"})
    export.probe()


def bundle_file_missing(export):
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "app.png"},
                   bundle={"type": "asset-bundle", "assets-path": "missing.vlab"})
    export.probe()


def icon_through_parent(export):
    # A loose icon named through "..": resolved as a plain path, it lies beside "www".
    export.write("www/index.html", LOOSE_PAGE)
    export.write("icons/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "../icons/app.png"})
    export.probe()


# A NUL in a settings path names no file, though the file named before the NUL exists.
def bundle_path_holding_nul(export):
    export.bundle("assets.vlab", [("index.html", BUNDLE_PAGE)])
    export.write("www/index.html", LOOSE_PAGE)
    export.package(bundle={"type": "asset-bundle", "assets-path": "assets.vlab\u0000.old"})
    export.probe()


def icon_path_holding_nul(export):
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "app.png\u0000.old"})
    export.probe()


def icon_not_in_bundle(export):
    # A bundle that lacks the icon gives the fallback icon: "www" is not tried.
    export.bundle("assets.vlab", [("index.html", BUNDLE_PAGE)])
    export.write("www/app.png", png(40, 40, GREEN))
    export.package(window={"icon": "app.png"}, bundle={"type": "asset-bundle", "assets-path": "assets.vlab"})
    export.probe()


def icon_undecodable(export):
    # An icon that cannot be loaded gives the fallback icon; start-up goes on.
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/app.png", b"\x89PNG but not really")
    export.package(window={"icon": "app.png"})
    export.probe()


def no_icon(export):
    export.write("www/index.html", LOOSE_PAGE)
    export.package()
    export.probe()


def extensions_with_probe(export):
    return bundles.write(export.path("extensions.vlab"),
                         [("Outrigger.dll", open(wh.bin_path("OutriggerProbe.dll"), "rb").read())])


def single_file(export):
    # Nothing loose: settings, bundle and the probe library all come from the executable.
    bundle = bundles.write(export.path("assets.vlab"), [("index.html", BUNDLE_PAGE), ("app.png", png(32, 32, BLUE))])
    export.embed(package_json=export.settings_text(window={"icon": "app.png"},
                                                   bundle={"type": "asset-bundle", "assets-path": "assets.vlab"}),
                 asset_bundle=bundle, extensions=extensions_with_probe(export))


def single_file_type_none(export):
    # Type "none" uses no bundle even when the executable holds one.
    bundle = bundles.write(export.path("assets.vlab"), [("index.html", BUNDLE_PAGE), ("app.png", png(32, 32, BLUE))])
    export.write("www/index.html", LOOSE_PAGE)
    export.write("www/app.png", png(40, 40, GREEN))
    export.embed(package_json=export.settings_text(window={"icon": "app.png"}, bundle={"type": "none"}),
                 asset_bundle=bundle, extensions=extensions_with_probe(export))


def fixed_runtime(export):
    export.write("webview2/msedgewebview2.exe", b"MZ")
    export.write("www/index.html", LOOSE_PAGE)
    export.package(settings={"distribution-mode": "fixed"})
    export.probe()


CASES = [
    {"name": "loose-files", "layout": loose_files, "page": LOOSE_PAGE, "icon": icon(GREEN, 40)},
    {"name": "bundle-file", "layout": bundle_file, "page": BUNDLE_PAGE, "icon": icon(RED, 24)},
    {"name": "bundle-file-missing", "layout": bundle_file_missing, "page": LOOSE_PAGE, "icon": icon(GREEN, 40)},
    {"name": "icon-through-parent", "layout": icon_through_parent, "page": LOOSE_PAGE, "icon": icon(GREEN, 40)},
    {"name": "bundle-path-holding-nul", "layout": bundle_path_holding_nul, "page": LOOSE_PAGE, "icon": None},
    {"name": "icon-path-holding-nul", "layout": icon_path_holding_nul, "page": LOOSE_PAGE, "icon": None},
    {"name": "icon-not-in-bundle", "layout": icon_not_in_bundle, "page": BUNDLE_PAGE, "icon": None},
    {"name": "icon-undecodable", "layout": icon_undecodable, "page": LOOSE_PAGE, "icon": None},
    {"name": "no-icon", "layout": no_icon, "page": LOOSE_PAGE, "icon": None},
    {"name": "single-file", "layout": single_file, "page": BUNDLE_PAGE, "icon": icon(BLUE, 32),
     "single": True},
    {"name": "single-file-type-none", "layout": single_file_type_none, "page": LOOSE_PAGE,
     "icon": icon(GREEN, 40), "single": True},
    {"name": "fixed-runtime", "layout": fixed_runtime, "page": LOOSE_PAGE, "icon": None, "runtime": "webview2"},
]


def test(report):
    def body(case):
        export = Export("success", case["name"])
        case["layout"](export)
        run = export.run()
        report.equal((run.exit_code, run.timed_out, run.boxes), (0, False, []), "exit code, time-out, boxes")

        created = run.call("OnMainWindowCreated")
        if report.check(created is not None, "OnMainWindowCreated not recorded once"):
            report.equal(created["classIcon"], case["icon"], "class icon")
            report.check(created["smallIconIsClassIcon"], "small class icon differs from the class icon")
        init = run.call("Init")
        if report.check(init is not None, "Init not recorded once"):
            folder = export.wine_path() if not case.get("single") else init["appDataFolder"] + "\\vlext\\"
            report.equal(init["extensionsFolder"], folder, "extensions folder")

        documents = [e for e in run.events("response") if e.get("uri") == ORIGIN + "index.html"]
        report.equal([(e.get("status"), e.get("bodySha256")) for e in documents],
                     [(200, sha256(case["page"]))], "start page responses")
        folder = case.get("runtime")
        report.equal([e.get("browserExecutableFolder") for e in run.events("probe")], [folder],
                     "runtime probe folder")
        report.equal([e.get("browserExecutableFolder") for e in run.events("environment")], [folder],
                     "environment folder")

    report.cases(CASES, body)

    def shared_bundle(case):
        # Portico.exe in x64\ and a bundle beside that folder, which the folders of both
        # architectures share: the bundle's path is resolved as the file functions
        # resolve a plain path, so '.' and '..' segments and '/' work, even through a
        # folder that does not exist.
        export = Export("success", case["name"], subfolder="x64")
        export.bundle("../shared.vlab", [("index.html", BUNDLE_PAGE), ("data/info.txt", SHARED_DATA)])
        export.package(bundle={"type": "asset-bundle", "assets-path": case["assets-path"]})
        run = export.run([{"do": "request", "uri": ORIGIN + "data/info.txt"}])
        report.equal((run.exit_code, run.timed_out, run.boxes), (0, False, []), "exit code, time-out, boxes")
        report.equal([(e.get("uri"), e.get("status"), e.get("bodySha256")) for e in run.events("response")],
                     [(ORIGIN + "index.html", 200, sha256(BUNDLE_PAGE)),
                      (ORIGIN + "data/info.txt", 200, sha256(SHARED_DATA))], "responses")

    report.cases([
        {"name": "shared-bundle-slash", "assets-path": "../shared.vlab"},
        {"name": "shared-bundle-backslash", "assets-path": "..\\shared.vlab"},
        {"name": "shared-bundle-dot-segments", "assets-path": "./sub/../../shared.vlab"},
    ], shared_bundle)

    def window(case):
        # The main window as the library sees it right after its creation: hidden, of
        # the style that "caption" and "resizable" ask for, its client area the size
        # asked for (96 DPI here) and its title the app's.
        export = Export("success", case["name"])
        export.write("www/index.html", LOOSE_PAGE)
        export.package(window={"title": "Window \u00e9", "width": 640, "height": 360, **case["window"]})
        export.probe()
        run = export.run()
        report.equal(run.exit_code, 0, "exit code")
        created = run.call("OnMainWindowCreated")
        if report.check(created is not None, "OnMainWindowCreated not recorded once"):
            report.equal(created["style"] & 0x10CF0000, case["style"], "style")
            report.equal(created["exStyle"] & ~0x100, 0, "extended style")  # Windows adds WS_EX_WINDOWEDGE
            report.equal(created[case["sized"]], [640, 360], case["sized"] + " size")
            report.equal((created["className"], created["title"], created["visible"]),
                         ("WindowsPortico", "Window \u00e9", False), "class, title, visible")

    report.cases([
        {"name": "window-default", "window": {}, "style": 0x00CF0000, "sized": "client"},
        {"name": "window-fixed-size", "window": {"resizable": False}, "style": 0x00CA0000, "sized": "client"},
        # Style 0: the outer size is the client size asked for, but Windows still gives an
        # overlapped window a caption (and nothing more), which the page's load removes.
        {"name": "window-no-caption", "window": {"caption": False, "resizable": True}, "style": 0x00C00000,
         "sized": "outer"},
    ], window)


wh.main(test)
