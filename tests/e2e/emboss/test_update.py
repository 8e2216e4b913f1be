"""The update of one export folder, on copies of the real Portico.exe in folders laid out
here, read back with pefile and with the Windows resource functions.

    test_update.py GROUP PORTICO_EXE

GROUP is one of: icons, single-file, discard, selection, rerun. Every case of a group is
laid out first; the folder updates of the whole group then run in one probe run, and each
case is checked against the file as it was just before its update.
"""
import json
import ntpath
import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import bundles  # noqa: E402
import wineharness as wh  # noqa: E402
import emboss_lib as em  # noqa: E402
from emboss_lib import RT_GROUP_ICON, RT_ICON, RT_VERSION, US_ENGLISH, VELLUM_DATA  # noqa: E402


def image(tag):
    """Distinct image bytes; nothing reads them as an icon."""
    return (f"<{tag} image>".encode() * 5) + bytes(range(256))


def settings(bundle_type="none", icons=(), details=None, **bundle_keys):
    value = {"name": "game", "bundle": {"type": bundle_type, **bundle_keys},
             "vl-app-icons": [{"src": s, "width": w, "height": h} for s, w, h in icons]}
    if details is not None:
        value["project-details"] = details
    return json.dumps(value, indent=2).encode()


DETAILS = {"name": "Sky Game", "version": "2.5.1", "author": "Studio \u00c4rger",
           "description": "A game \U0001F600"}
TABLE_ORDER = [("ProductName", "Sky Game"), ("ProductVersion", "2.5.1"),
               ("CompanyName", "Studio \u00c4rger"), ("FileDescription", "A game \U0001F600")]

I16, I32, I64, I256, IALT = image(16), image(32), image(64), image(256), image("alt")
LOOSE_ICONS = [("icons/16.png", 16, 16), ("icons/32.png", 32, 32), ("icons/256.png", 256, 256)]
LOOSE_FILES = {"icons/16.png": I16, "icons/32.png": I32, "icons/256.png": I256}
# (size, bytes, id) of the images that LOOSE_ICONS give.
LOOSE_EXPECTED = [(16, I16, 1), (32, I32, 2), (256, I256, 3)]

APP_BUNDLE = bundles.bundle([("icons/16.png", I16), ("icons/32.png", I32), ("icons/256.png", I256),
                             ("index.html", b"<html>" * 100)], extra_chunks=[(b"meta", b"not a file")])
EXTENSIONS = bundles.bundle([("Outrigger.dll", b"MZ extension library")])


# ---------------------------------------------------------------------------------
# Checks
#
# Wine 8.0 differs from Windows in two ways that the checks allow for:
# - EndUpdateResourceW writes every resource that the file held back into it unless that
#   same name and language was written anew, so a removal of a held resource is lost. The
#   removals are therefore checked as the calls the update made (Wine's "resource" trace
#   channel), and the file is expected to keep what it held.
# - UpdateResourceW refuses data of 0 bytes, so an empty image fails its write there.

DATA_NAMES = {"PACKAGEJSON": "PackageJson", "ASSETBUNDLE": "AssetBundle", "EXTENSIONS": "Extensions"}


def transaction_of(case, transactions):
    exe = wh.to_wine(os.path.join(case["root"], case.get("exe", "Game.exe"))).lower()
    found = [t for t in transactions if t["exe"] == exe]
    return found[0] if len(found) == 1 else None if not found else {"calls": "several transactions"}


def pefile_text(text):
    """pefile shows a character outside the Basic Multilingual Plane as its two escaped
    surrogates."""
    out = ""
    for ch in text:
        if ord(ch) > 0xFFFF:
            v = ord(ch) - 0x10000
            out += "\\u%04x\\u%04x" % (0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF))
        else:
            out += ch
    return out


def check_updated(report, case, before_files, before_res, result):
    root, exe = case["root"], case.get("exe", "Game.exe")
    report.equal(result["result"], case["result"], "result")
    exe_path = os.path.join(root, exe)
    after = em.resources(exe_path)
    icons, data = case["icons"], case.get("data", {})
    version_key = (RT_VERSION, 1, US_ENGLISH)
    version = after.get(version_key) if case.get("version") else None
    if case.get("version"):
        report.check(version is not None, "no version resource")

    # The calls of the transaction, in order: each image, with the removal of a US-English
    # image of its id; the removal of every group held; the group; the version block; the
    # embedded files.
    directory = em.group_directory([(size, len(image_bytes), ident) for size, image_bytes, ident in icons])
    calls = []
    for _, image_bytes, ident in icons:
        calls.append((RT_ICON, ident, 0, len(image_bytes)))
        if (RT_ICON, ident, US_ENGLISH) in before_res:
            calls.append((RT_ICON, ident, US_ENGLISH, "remove"))
    calls += [(RT_GROUP_ICON, name, language, "remove")
              for kind, name, language in before_res if kind == RT_GROUP_ICON]
    calls.append((RT_GROUP_ICON, "MAINICON", 0, len(directory)))
    if version is not None:
        calls.append((RT_VERSION, 1, US_ENGLISH, len(version)))
    for name in ("PACKAGEJSON", "ASSETBUNDLE", "EXTENSIONS"):
        if name in data:
            calls.append(("VellumData", DATA_NAMES[name], 0, len(data[name])))
    transaction = transaction_of(case, result["transactions"])
    report.equal(transaction and transaction["calls"], calls, "resource-update calls")
    report.equal(transaction and transaction["discarded"], False, "transaction discarded")

    # The file: what it held, with every resource written replaced or added.
    expected = dict(before_res)
    for _, image_bytes, ident in icons:
        expected[(RT_ICON, ident, 0)] = image_bytes
    expected[(RT_GROUP_ICON, "MAINICON", 0)] = directory
    for name, content in data.items():
        expected[(VELLUM_DATA, name, 0)] = content
    if version is not None:
        expected[version_key] = version
    report.equal(sorted(after, key=repr), sorted(expected, key=repr), "resources held")
    for key in expected:
        if key in after:
            report.equal(after[key], expected[key], f"bytes of {key}")
    if case.get("version"):
        check_version(report, exe_path, case["version"], result["read"]["version"])

    # The Windows resource functions find what Portico looks for, by the names it uses.
    read = result["read"]["resources"]
    report.equal(read[0], directory.hex(), "MAINICON through FindResourceExW")
    report.equal(read[1], icons[0][1].hex(), "image 1 through FindResourceExW")
    for index, name in enumerate(["PACKAGEJSON", "ASSETBUNDLE", "EXTENSIONS"], 2):
        content = expected.get((VELLUM_DATA, name, 0))
        report.equal(read[index], None if content is None else content.hex(),
                     f"{DATA_NAMES[name]} through FindResourceW")

    after_files = em.snapshot(root)
    expected_files = {path: content for path, content in before_files.items() if path not in case.get("deleted", [])}
    expected_files[exe] = after_files.get(exe)
    report.equal(sorted(after_files), sorted(expected_files), "files left in the folder")
    for path, content in expected_files.items():
        if path != exe and path in after_files:
            report.check(after_files[path] == content, f"{path} changed")


def check_version(report, exe_path, strings, windows):
    info = em.version_info(exe_path)
    if not report.check(info is not None, "pefile finds no version information"):
        return
    fields, tables, translations = info
    report.equal((fields["Signature"], fields["StrucVersion"], fields["FileType"]), (0xFEEF04BD, 0x10000, 1),
                 "fixed info signature, structure version and file type")
    report.equal((fields["FileVersionMS"], fields["FileVersionLS"]), (0x10000, 0), "file version 1.0.0.0")
    report.equal((fields["ProductVersionMS"], fields["ProductVersionLS"]), (0, 0), "product version 0.0.0.0")
    report.equal(tables, {"040904B0": [(k, pefile_text(v)) for k, v in strings]}, "string table, in order")
    report.equal(translations, ["0x0409 0x04b0"], "translation")
    report.equal(windows and windows.get("strings"), dict(strings), "strings through VerQueryValueW")
    report.equal(windows and windows.get("translation"), 0x04B00409, "translation through VerQueryValueW")


def check_untouched(report, case, before_files, result):
    report.equal(result["result"], "", "result")
    after = em.snapshot(case["root"])
    report.equal(sorted(after), sorted(before_files), "files left in the folder")
    for path, content in before_files.items():
        if path in after:
            report.check(after[path] == content, f"{path} is not byte-identical")
    transaction = transaction_of(case, result["transactions"])
    if case.get("begun"):
        report.equal(transaction and transaction["discarded"], True, "transaction discarded")
        if case.get("calls") is not None:
            report.equal(transaction and transaction["calls"], case["calls"], "resource-update calls")
    else:
        report.equal(transaction, None, "resource update begun")


def check_first_of_two(report, case, before_files, result):
    names = ["Alpha.exe", "Beta.exe"]
    report.check(result["result"] in names, f"result {result['result']!r} names neither executable")
    after = em.snapshot(case["root"])
    changed = sorted(path for path in before_files if after.get(path) != before_files[path])
    report.equal(changed, [result["result"]], "files changed")
    report.equal([ntpath.basename(t["exe"]) for t in result["transactions"]
                  if t["exe"].startswith(wh.to_wine(case["root"]).lower() + "\\")],
                 [result["result"].lower()], "executables whose update began")


# ---------------------------------------------------------------------------------
# Cases. "files": the layout below the case's folder ("portico" copies Portico.exe);
# "sub": the subfolder handed to the update; "result": what it must return; for an
# updated case "icons" (size, bytes, id), "data" (embedded files), "version" (the string
# table in order) and "deleted" (files the update removes). "seed": resources added
# before the run; "first": a run before the one under test, followed by "then".


def icons_cases():
    return [
        {"name": "loose images: only square 16, 32, 64, 128 and 256, duplicates kept, 32.0 read as 32",
         "files": {"Game.exe": "portico", "package.json": settings("none", [
             ("icons/16.png", 16, 16), ("icons/48.png", 48, 48), ("icons/32.png", 32, 16),
             ("icons/32.png", 32.0, 32.0), ("icons/64.png", 64, 64), ("icons/alt.png", 32, 32),
             ("icons/256.png", 256, 256)], DETAILS),
             "icons/16.png": I16, "icons/32.png": I32, "icons/64.png": I64, "icons/alt.png": IALT,
             "icons/256.png": I256, "icons/48.png": image(48)},
         "result": "Game.exe",
         "icons": [(16, I16, 1), (32, I32, 2), (64, I64, 3), (32, IALT, 4), (256, I256, 5)],
         "version": TABLE_ORDER},
        {"name": "images from the bundle in a subfolder, not from loose files of the same names",
         "sub": "x64\\", "exe": "x64/Game.exe",
         "files": {"x64/Game.exe": "portico",
                   "x64/package.json": settings("asset-bundle", [
                       ("icons/16.png", 16, 16), ("icons/64.png", 64, 64), ("icons/256.png", 256, 256)],
                       **{"assets-path": "data\\app.vlab"}),
                   "x64/data/app.vlab": bundles.bundle([("icons/256.png", I256), ("icons/16.png", I16),
                                                        ("icons/64.png", I64)],
                                                       extra_chunks=[(b"meta", b"skipped chunk")]),
                   "x64/icons/16.png": IALT, "x64/icons/64.png": IALT, "x64/icons/256.png": IALT},
         "result": "x64\\Game.exe",
         "icons": [(16, I16, 1), (64, I64, 2), (256, I256, 3)]},
        {"name": "asset-bundle whose bundle file is missing takes loose images",
         "files": {"Game.exe": "portico", "package.json": settings("asset-bundle", LOOSE_ICONS,
                                                                   **{"assets-path": "missing.vlab"}),
                   **LOOSE_FILES},
         "result": "Game.exe", "icons": LOOSE_EXPECTED},
        {"name": "settings read up to their first NUL byte",
         "files": {"Game.exe": "portico",
                   "package.json": settings("none", LOOSE_ICONS, {"name": "Nul"}) + b"\0{trailing",
                   **LOOSE_FILES},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Nul")]},
        {"name": "details too long for a version resource: icons written, no version",
         "files": {"Game.exe": "portico",
                   "package.json": settings("none", LOOSE_ICONS, {"description": "d" * 40000}),
                   **LOOSE_FILES},
         "result": "Game.exe", "icons": LOOSE_EXPECTED},
    ]


def single_file_cases():
    def sf(icons=LOOSE_ICONS, **keys):
        keys.setdefault("assets-path", "app.vlab")
        return settings("single-file", icons, {"name": "Solo"}, **keys)

    package = sf(**{"extensions-path": "ext.vlab"})
    icons_json = sf()
    return [
        {"name": "settings, bundle and extensions embedded, then their files deleted",
         "files": {"Game.exe": "portico", "package.json": package, "app.vlab": APP_BUNDLE,
                   "ext.vlab": EXTENSIONS, "readme.txt": b"keep", "www/index.html": b"<html>",
                   "Outrigger.dll": b"MZ"},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Solo")],
         "data": {"PACKAGEJSON": package, "ASSETBUNDLE": APP_BUNDLE, "EXTENSIONS": EXTENSIONS},
         "deleted": ["package.json", "app.vlab", "ext.vlab"]},
        {"name": "icons.json in place of an empty package.json",
         "files": {"Game.exe": "portico", "package.json": b"", "icons.json": icons_json,
                   "app.vlab": APP_BUNDLE},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Solo")],
         "data": {"PACKAGEJSON": icons_json, "ASSETBUNDLE": APP_BUNDLE},
         "deleted": ["package.json", "app.vlab"]},
        {"name": "icons.json when package.json is missing",
         "files": {"Game.exe": "portico", "icons.json": icons_json, "app.vlab": APP_BUNDLE},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Solo")],
         "data": {"PACKAGEJSON": icons_json, "ASSETBUNDLE": APP_BUNDLE},
         "deleted": ["app.vlab"]},
        {"name": "extensions file missing: no Extensions resource",
         "files": {"Game.exe": "portico", "package.json": sf(**{"extensions-path": "none.vlab"}),
                   "app.vlab": APP_BUNDLE},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Solo")],
         "data": {"PACKAGEJSON": sf(**{"extensions-path": "none.vlab"}), "ASSETBUNDLE": APP_BUNDLE},
         "deleted": ["package.json", "app.vlab"]},
        {"name": "extensions file empty: no Extensions resource, the file stays",
         "files": {"Game.exe": "portico", "package.json": sf(**{"extensions-path": "ext.vlab"}),
                   "app.vlab": APP_BUNDLE, "ext.vlab": b""},
         "result": "Game.exe", "icons": LOOSE_EXPECTED, "version": [("ProductName", "Solo")],
         "data": {"PACKAGEJSON": sf(**{"extensions-path": "ext.vlab"}), "ASSETBUNDLE": APP_BUNDLE},
         "deleted": ["package.json", "app.vlab"]},
    ]


def discard_cases():
    # begun: the update reaches its resource-update transaction, which is then discarded.
    # calls: the resource-update calls the transaction made before it was discarded.
    def case(name, files, begun=False, calls=None):
        layout = {"Game.exe": "portico", **LOOSE_FILES, **files}
        return {"name": name, "files": layout, "result": "", "begun": begun, "calls": calls}

    sf = settings("single-file", LOOSE_ICONS, {"name": "Solo"}, **{"assets-path": "app.vlab"})
    sf_extensions = settings("single-file", LOOSE_ICONS, **{"assets-path": "app.vlab", "extensions-path": "ext.vlab"})
    loose_images = [(RT_ICON, ident, 0, len(data)) for _, data, ident in LOOSE_EXPECTED]
    from_bundle = [("icons/16.png", 16, 16), ("Icons/32.png", 32, 32)]
    bad_magic = b"VLAB" + APP_BUNDLE[4:]
    many = {"name": "game", "bundle": {"type": "none"},
            "vl-app-icons": [{"src": "icons/16.png", "width": 16, "height": 16}] * 65536}
    element = {"src": "icons/16.png", "width": 16, "height": 16}

    def raw(value):
        return json.dumps(value).encode()

    return [
        # Every write is attempted, the extensions after the missing bundle among them,
        # and the update is discarded only then.
        case("single-file whose bundle file is missing", {"package.json": sf_extensions, "ext.vlab": EXTENSIONS},
             begun=True, calls=loose_images + [
                 (RT_GROUP_ICON, "MAINICON", 0, len(em.group_directory([(16, 0, 1), (32, 0, 2), (256, 0, 3)]))),
                 ("VellumData", "PackageJson", 0, len(sf_extensions)),
                 ("VellumData", "Extensions", 0, len(EXTENSIONS))]),
        case("single-file whose bundle file is empty", {"package.json": sf, "app.vlab": b""}),
        case("bundle entry named in another letter case",
             {"package.json": settings("asset-bundle", from_bundle, **{"assets-path": "app.vlab"}),
              "app.vlab": APP_BUNDLE, "Icons/32.png": I32}, begun=True),
        case("bundle entry missing",
             {"package.json": settings("asset-bundle", [("icons/16.png", 16, 16), ("icons/64.png", 64, 64)],
                                       **{"assets-path": "app.vlab"}),
              "app.vlab": APP_BUNDLE, "icons/64.png": I64}, begun=True),
        # The empty image is handed over as 0 bytes from a pointer that is not null (null
        # with 0 bytes would remove the image). Windows writes it; Wine refuses the write,
        # and that refusal is what discards: nothing is written after it.
        case("bundle entry of 0 bytes",
             {"package.json": settings("asset-bundle", [("icons/16.png", 16, 16), ("empty.png", 32, 32)],
                                       **{"assets-path": "app.vlab"}),
              "app.vlab": bundles.bundle([("icons/16.png", I16), ("empty.png", b"")]), "empty.png": I32},
             begun=True, calls=[(RT_ICON, 1, 0, len(I16)), (RT_ICON, 2, 0, 0)]),
        case("malformed bundle", {"package.json": settings("asset-bundle", LOOSE_ICONS,
                                                           **{"assets-path": "app.vlab"}),
                                  "app.vlab": bad_magic}),
        case("bundle shorter than its directory says",
             {"package.json": settings("asset-bundle", LOOSE_ICONS, **{"assets-path": "app.vlab"}),
              "app.vlab": APP_BUNDLE[:-3]}),
        case("loose image missing", {"package.json": settings("none", LOOSE_ICONS + [("icons/64.png", 64, 64)])},
             begun=True),
        case("loose image empty", {"package.json": settings("none", LOOSE_ICONS + [("icons/64.png", 64, 64)]),
                                   "icons/64.png": b""}, begun=True),
        case("no accepted icon", {"package.json": settings("none", [("icons/16.png", 48, 48),
                                                                    ("icons/32.png", 32, 16)])}),
        case("no icon list", {"package.json": raw({"bundle": {"type": "none"}})}),
        case("icon list not an array", {"package.json": raw({"bundle": {"type": "none"},
                                                             "vl-app-icons": {"0": element}})}),
        case("icon entry not an object", {"package.json": raw({"bundle": {"type": "none"},
                                                               "vl-app-icons": [element, "icons/32.png"]})}),
        case("icon without src", {"package.json": raw({"bundle": {"type": "none"},
                                                       "vl-app-icons": [element, {"width": 32, "height": 32}]})}),
        case("icon width as text", {"package.json": raw({"bundle": {"type": "none"}, "vl-app-icons": [
            element, {"src": "icons/32.png", "width": "32", "height": 32}]})}),
        case("icon height null", {"package.json": raw({"bundle": {"type": "none"}, "vl-app-icons": [
            {"src": "icons/32.png", "width": 32, "height": None}]})}),
        case("no bundle member", {"package.json": raw({"vl-app-icons": [element]})}),
        case("bundle type not a text", {"package.json": raw({"bundle": {"type": 1}, "vl-app-icons": [element]})}),
        case("asset-bundle without assets-path", {"package.json": raw({"bundle": {"type": "asset-bundle"},
                                                                       "vl-app-icons": [element]})}),
        case("extensions-path not a text", {"package.json": raw({
            "bundle": {"type": "single-file", "assets-path": "app.vlab", "extensions-path": 5},
            "vl-app-icons": [element]}), "app.vlab": APP_BUNDLE}),
        case("settings not JSON", {"package.json": b"{\"bundle\": "}),
        case("settings with a comment", {"package.json": b"// settings\n" + raw({"bundle": {"type": "none"},
                                                                                "vl-app-icons": [element]})}),
        case("settings followed by text", {"package.json": raw({"bundle": {"type": "none"},
                                                                 "vl-app-icons": [element]}) + b" more"}),
        case("settings an array", {"package.json": raw([{"bundle": {"type": "none"}, "vl-app-icons": [element]}])}),
        case("neither package.json nor icons.json", {}),
        case("both settings files empty", {"package.json": b"", "icons.json": b""}),
        case("more icons than 16-bit ids can name", {"package.json": raw(many)}),
        {"name": "only helper and tool executables",
         "files": {"Emboss.exe": "portico", "NOTIFICATION_HELPER.EXE": "portico", "dxwebsetup.exe": "portico",
                   "Tinct.exe": "portico", "bullion.exe": "portico",
                   "package.json": settings("none", LOOSE_ICONS), **LOOSE_FILES},
         "result": ""},
    ]


def selection_cases():
    return [
        {"name": "the first acceptable of two executables, never a skipped one",
         "files": {"Alpha.exe": "portico", "Beta.exe": "portico", "emboss.exe": "portico",
                   "notification_helper.exe": "portico", "package.json": settings("none", LOOSE_ICONS),
                   **LOOSE_FILES},
         "check": check_first_of_two},
        {"name": "an acceptable executable beside skipped ones",
         "files": {"Emboss.exe": "portico", "Tinct.exe": "portico", "My Game.exe": "portico",
                   "package.json": settings("none", LOOSE_ICONS, DETAILS), **LOOSE_FILES},
         "exe": "My Game.exe", "result": "My Game.exe", "icons": LOOSE_EXPECTED, "version": TABLE_ORDER},
    ]


def rerun_cases():
    four = [("icons/16.png", 16, 16), ("icons/32.png", 32, 32), ("icons/64.png", 64, 64),
            ("icons/256.png", 256, 256)]
    two = [("second/32.png", 32, 32), ("second/256.png", 256, 256)]
    S32, S256 = image("second 32"), image("second 256")
    sf = settings("single-file", LOOSE_ICONS, {"name": "Solo"}, **{"assets-path": "app.vlab"})

    def write(relative, data):
        def apply(root):
            with open(os.path.join(root, relative), "wb") as f:
                f.write(data)
        return apply

    def seeded(kind, name, language, data):
        return {"type": kind, "name": name, "language": language, "hex": data.hex()}

    return [
        {"name": "second run: ids 1 to n replaced, higher ids stay, one MAINICON",
         "files": {"Game.exe": "portico", "package.json": settings("none", four), **LOOSE_FILES,
                   "icons/64.png": I64, "second/32.png": S32, "second/256.png": S256},
         "first": True, "then": write("package.json", settings("none", two, {"version": "2"})),
         "result": "Game.exe", "icons": [(32, S32, 1), (256, S256, 2)], "version": [("ProductVersion", "2")]},
        {"name": "groups of every name and language removed, US-English images only where taken",
         "files": {"Game.exe": "portico", "package.json": settings("none", LOOSE_ICONS), **LOOSE_FILES},
         "seed": [seeded(RT_GROUP_ICON, "OldGroup", US_ENGLISH, em.group_directory([(16, 4, 1)])),
                  seeded(RT_GROUP_ICON, 5, 0x0407, em.group_directory([(32, 4, 7)])),
                  seeded(RT_GROUP_ICON, "MAINICON", 0, em.group_directory([(48, 4, 9)])),
                  seeded(RT_ICON, 1, US_ENGLISH, b"us-1"), seeded(RT_ICON, 7, US_ENGLISH, b"us-7"),
                  seeded(RT_ICON, 2, 0x0809, b"uk-2"), seeded(RT_ICON, 9, 0, b"neutral-9"),
                  seeded(RT_ICON, 1, 0, b"neutral-1")],
         "result": "Game.exe", "icons": LOOSE_EXPECTED},
        {"name": "after a single-file commit without settings files: not updated",
         "files": {"Game.exe": "portico", "package.json": sf, "app.vlab": APP_BUNDLE, **LOOSE_FILES},
         "first": True, "result": ""},
        {"name": "after a single-file commit with a new icons.json: updated, embedded data kept",
         "files": {"Game.exe": "portico", "package.json": sf, "app.vlab": APP_BUNDLE, **LOOSE_FILES,
                   "second/32.png": S32},
         "first": True, "then": write("icons.json", settings("none", [("second/32.png", 32, 32)])),
         "result": "Game.exe", "icons": [(32, S32, 1)]},
    ]


GROUPS = {"icons": icons_cases, "single-file": single_file_cases, "discard": discard_cases,
          "selection": selection_cases, "rerun": rerun_cases}


def run_group(report, name):
    cases = GROUPS[name]()
    work = wh.work_dir(name)
    for index, case in enumerate(cases):
        case["root"] = os.path.join(work, f"case{index:02d}")
        em.lay_out(case["root"], case["files"])

    # Runs before the one under test: seeding, and first updates.
    seeds = [{"exe": wh.to_wine(os.path.join(c["root"], c.get("exe", "Game.exe"))), "resources": c["seed"]}
             for c in cases if "seed" in c]
    firsts = [[em.app_folder(c["root"]), c.get("sub", "")] for c in cases if c.get("first")]
    if seeds or firsts:
        earlier = em.probe(work, {"seed": seeds, "update": firsts})
        report.equal(earlier["seed"], [True] * len(seeds), "seeding")
        report.check(all(earlier["update"]), f"a first run updated nothing: {earlier['update']}")
        for case in cases:
            if "then" in case:
                case["then"](case["root"])

    before = []
    for case in cases:
        exe = os.path.join(case["root"], case.get("exe", "Game.exe"))
        before.append((em.snapshot(case["root"]), em.resources(exe) if os.path.exists(exe) else {}))
    queries = [{"type": RT_GROUP_ICON, "name": "MAINICON", "language": 0},
               {"type": RT_ICON, "name": 1, "language": 0},
               {"type": "VellumData", "name": "PackageJson"},
               {"type": "VellumData", "name": "AssetBundle"},
               {"type": "VellumData", "name": "Extensions"}]
    response, transactions = em.probe(work, {
        "update": [[em.app_folder(c["root"]), c.get("sub", "")] for c in cases],
        "read": [{"exe": wh.to_wine(os.path.join(c["root"], c.get("exe", "Game.exe"))), "queries": queries}
                 for c in cases]}, trace=True)

    for index, case in enumerate(cases):
        with report.case(case["name"]):
            files, res = before[index]
            result = {"result": response["update"][index], "read": response["read"][index],
                      "transactions": transactions}
            if "check" in case:
                case["check"](report, case, files, result)
            elif case["result"]:
                check_updated(report, case, files, res, result)
            else:
                check_untouched(report, case, files, result)


def main():
    group, em.PORTICO = sys.argv[1], sys.argv[2]
    if not os.path.isfile(em.PORTICO):
        print(f"no Portico.exe at {em.PORTICO}: build the win64 tree first")
        sys.exit(1)
    wh.main(lambda report: run_group(report, group))


main()
