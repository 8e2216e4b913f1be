"""The page-host message protocol and the folder handles, under the stand-in runtime and
with the probe extension library: what the page receives in answer to its messages and
in which order, what its window commands do to the window, what reaches the library,
and what the library's folder tokens resolve to.

    test_protocol.py handshake | no-library | bad-id | without-handles | window | extension
                     | sources | desktop

"desktop" changes what every Wine process of the tree sees (the system DPI, a known
folder's place) and puts it back; it runs with no other test beside it.
"""

import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export as ex  # noqa: E402
import wineharness as wh  # noqa: E402

TOKENS = ["<app>", "<web-resource>", "<current-app-data>", "<local-app-data>", "<roaming-app-data>",
          "<desktop>", "<documents>", "<downloads>", "<pictures>", "<profile>", "<saved-games>",
          "<screenshots>", "<videos>"]
SHELL_FOLDERS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def post(message, **fields):
    """A page script step that posts a message: a dict (serialised compactly) or a text."""
    text = message if isinstance(message, str) else json.dumps(message, separators=(",", ":"))
    return {"do": "post", "message": text, **fields}


def typed(kind, **fields):
    return post({"type": kind, **fields})


WRAPPER_INIT = typed("wrapper-init")
SNAPSHOT = {"do": "snapshot"}


def posts(trace):
    """What the page received, in order: ("json", text) or ("objects", text, paths)."""
    received = []
    for e in trace:
        if e.get("event") == "postJson":
            received.append(("json", e.get("json")))
        elif e.get("event") == "postJsonWithObjects":
            received.append(("objects", e.get("json"), e.get("objects")))
    return received


def step_line(trace, number):
    """The index in the trace of the line of script step `number`."""
    for i, e in enumerate(trace):
        if e.get("step") == number and e.get("event") not in ("postJson", "postJsonWithObjects"):
            return i
    raise wh.HarnessError(f"no trace line for step {number}")


def posts_during(trace, number):
    """What the page received while step `number` ran: after the line of the step before
    it, before its own line (a step's line is written once the host's handlers have
    returned)."""
    start = step_line(trace, number - 1) if number > 0 else 0
    return posts(trace[start:step_line(trace, number)])


def user_folders():
    """The Windows paths of the known folders of the prefix's user, as Wine lays them out."""
    result = wh.run("cmd", "/c", "echo %USERPROFILE%^|%LOCALAPPDATA%^|%APPDATA%")
    profile, local, roaming = result.stdout.strip().split("|")
    return {"<local-app-data>": local, "<roaming-app-data>": roaming, "<desktop>": profile + "\\Desktop",
            "<documents>": profile + "\\Documents", "<downloads>": profile + "\\Downloads",
            "<pictures>": profile + "\\Pictures", "<profile>": profile, "<saved-games>": profile + "\\Saved Games",
            "<videos>": profile + "\\Videos"}


def folder_paths(export):
    """Every token's path after the first "wrapper-init"; "<screenshots>" has none under
    Wine, whose shell has no such folder."""
    paths = {"<app>": export.wine_path(), "<web-resource>": export.wine_path("www") + "\\",
             "<current-app-data>": export.app_data_wine, "<screenshots>": ""}
    paths.update(user_folders())
    return paths


def handles_message(export):
    """The "directory-handles" message as the page receives it: the handles' paths in
    token order, null where no handle was made."""
    paths = folder_paths(export)
    return ("objects", '{"type":"directory-handles"}', [paths[t] or None for t in TOKENS])


def response(ids):
    return ("json", json.dumps({"registeredComponentIds": ids, "type": "wrapper-init-response"},
                               separators=(",", ":"), ensure_ascii=False))


def new_export(case, **kwargs):
    return ex.Export("protocol-" + case, www={"index.html": b"<p>protocol</p>"}, **kwargs)


def finished(report, run):
    report.equal((run.exit_code, run.boxes, run.timed_out), (0, [], False), "exit code, boxes, time-out")


def test_handshake(report):
    """The library posts one text during Init and another in answer to an
    "extension-message" that the page sends before "wrapper-init": the page gets the
    handles, the ids in the library's order, then both held texts unchanged and in
    order; a second "wrapper-init" repeats the first two and nothing held; once ready,
    the library's texts go out at once. The tokens resolve only after the first
    "wrapper-init", and the texts handed out stay the same pointers."""
    export = new_export("handshake")
    export.probe()
    held_init = '{ "type": "from-init",  "text": "caf\u00e9" }'
    early = '{"type":"extension-message","n":1}'
    late = '{"type":"extension-message","n":2}'
    steps = [post(early), WRAPPER_INIT, WRAPPER_INIT, post(late)]
    run = export.session(steps, probe={"post": [held_init], "ids": ["component-b", "component-a"], "echo": True,
                                       "tokens": TOKENS})
    finished(report, run)

    echo = lambda text: ("json", json.dumps({"message": text, "type": "probe-echo"}, separators=(",", ":")))  # noqa: E731
    handles = handles_message(export)
    answer = response(["component-b", "component-a"])
    with report.case("what the page received"):
        report.equal(posts(run.trace), [handles, answer, ("json", held_init), echo(early), handles, answer, echo(late)],
                     "messages in order")
        report.equal(posts_during(run.trace, 0), [], "posted before wrapper-init")
        report.equal([(e.get("path"), e.get("permission")) for e in run.events("directoryHandle")],
                     [(p, "readWrite") for p in handles[2] if p] * 2, "handles made")

    with report.case("folder tokens"):
        messages = run.calls("OnExtensionMessage")
        if report.equal([m.get("message") for m in messages], [early, late], "extension messages"):
            report.equal(messages[0].get("folderPaths"), {t: "" for t in TOKENS}, "before wrapper-init")
            report.equal(messages[1].get("folderPaths"), folder_paths(export), "after wrapper-init")
            report.equal(messages[1].get("keptSame"), {}, "nothing kept before the handles")
        release = run.call("Release")
        if report.check(release is not None, "Release not recorded once"):
            # Kept from the second extension message; a later "wrapper-init" wrote the
            # entries again without moving their texts.
            report.equal(release.get("folderPaths"), folder_paths(export), "during Release")
            resolved = [t for t in TOKENS if folder_paths(export)[t]]
            report.equal(release.get("keptSame"), {t: True for t in resolved}, "same texts handed out")


def test_no_library(report):
    export = new_export("no-library")
    run = export.session([WRAPPER_INIT])
    finished(report, run)
    report.equal(posts(run.trace), [handles_message(export), response([])], "messages in order")


def test_bad_id(report):
    """A component id that is not UTF-8 makes the answer fail: the handles have gone out,
    the library's texts stay held (also one it posts afterwards) and the page stays not
    ready, also after a second try."""
    export = new_export("bad-id")
    export.probe()
    steps = [WRAPPER_INIT, typed("extension-message"), WRAPPER_INIT]
    run = export.session(steps, probe={"post": ['{"type":"held"}'], "ids": ["fine", [0x62, 0xFF, 0x61]], "echo": True})
    finished(report, run)
    report.equal(posts(run.trace), [handles_message(export)] * 2, "messages in order")
    report.equal(len(run.calls("OnExtensionMessage")), 1, "extension messages that reached the library")


def test_without_handles(report):
    """A runtime without either newer interface: no handles, no "directory-handles", and
    no token resolves; "wrapper-init" is still answered."""
    def body(case):
        export = new_export("without-" + case["name"])
        export.probe()
        run = export.session([WRAPPER_INIT, typed("extension-message")], without=[case["name"]],
                             probe={"ids": ["only"], "tokens": ["<documents>", "<app>"]})
        finished(report, run)
        report.equal(posts(run.trace), [response(["only"])], "messages in order")
        report.equal(run.events("directoryHandle"), [], "handles made")
        messages = run.calls("OnExtensionMessage")
        report.equal([m.get("folderPaths") for m in messages], [{"<documents>": "", "<app>": ""}], "folder paths")

    report.cases([{"name": "ICoreWebView2_23"}, {"name": "ICoreWebView2Environment14"}], body)


def test_window(report):
    """The window commands the dispatcher carries out itself, at the system DPI of 96:
    what happened to the window, and what the page was told while each ran."""
    export = new_export("window")
    steps = [
        SNAPSHOT,                                                      # 0
        typed("set-window-position", windowX=100, windowY=-33),        # 1
        SNAPSHOT,                                                      # 2
        typed("set-window-position", windowX=20.7),                    # 3: no windowY: top edge to 0
        SNAPSHOT,                                                      # 4
        typed("set-window-position", windowX="300", windowY=True),     # 5: neither is a number
        SNAPSHOT,                                                      # 6
        typed("maximize-window"),                                      # 7
        SNAPSHOT,                                                      # 8
        typed("restore-window"),                                       # 9
        SNAPSHOT,                                                      # 10
        typed("minimize-window"),                                      # 11
        SNAPSHOT,                                                      # 12
        typed("restore-window"),                                       # 13
        # The window's activation reaches it later through the display, with a focus
        # move of its own; let that pass before the page asks for the focus.
        {"do": "wait", "ms": 500},                                     # 14
        typed("focus-window"),                                         # 15
        SNAPSHOT,                                                      # 16
        # None of these names a message the host knows.
        typed("Maximize-Window"),                                      # 17
        typed("maximize-window "),                                     # 18
        post('[{"type":"maximize-window"}]'),                          # 19
        post('{"type":"maximize-window"} trailing'),                   # 20
        post("not json"),                                              # 21
        SNAPSHOT,                                                      # 22
    ]
    run = export.session(steps)
    finished(report, run)
    trace = run.trace
    shots = {e["step"]: e for e in run.events("window") if "step" in e}

    def corner(number):
        return shots.get(number, {}).get("rect", [None] * 4)[:2]

    def size(number):
        rect = shots.get(number, {}).get("rect", [0] * 4)
        return rect[2] - rect[0], rect[3] - rect[1]

    with report.case("set-window-position"):
        report.equal(corner(2), [100, -33], "top-left corner")
        report.equal(corner(4), [20, 0], "a fraction cut, a missing windowY")
        report.equal(corner(6), [0, 0], "fields that are no numbers")
        report.equal({size(n) for n in (0, 2, 4, 6)}, {size(0)}, "window size")
    with report.case("maximise, restore, minimise"):
        report.equal((shots.get(8, {}).get("zoomed"), shots.get(8, {}).get("visible")), (True, True), "maximised")
        report.equal(shots.get(10, {}).get("zoomed"), False, "restored")
        report.equal(corner(10), [0, 0], "restored to where it was")
        report.equal(shots.get(12, {}).get("iconic"), True, "minimised")
        report.equal(shots.get(16, {}).get("iconic"), False, "restored from the minimised state")
    with report.case("what the page was told"):
        during = {n: posts_during(trace, n) for n in range(1, 23) if n not in shots}
        expected = {n: [] for n in during}
        expected[7] = [("json", '{"type":"window-maximized"}')]
        expected[11] = [("json", '{"type":"window-minimized"}')]
        report.equal(during, expected, "posted while each message was handled")
        report.equal(len(posts(trace)), 2, "messages in all")
    with report.case("focus-window"):
        start, end = step_line(trace, 14), step_line(trace, 15)
        moves = [e.get("reason") for e in trace[start:end] if e.get("event") == "moveFocus"]
        report.check(moves and set(moves) == {"programmatic"}, f"focus moves while focus-window is handled: {moves}")
    report.equal(shots.get(22, {}).get("zoomed"), False, "zoomed after messages nobody knows")


def test_extension(report):
    """An "extension-message" reaches the library byte for byte, white space and member
    order kept; a library without OnExtensionMessage gets nothing and the run goes on."""
    text = '{ "zeta" : [1,  2],\n\t"type":"extension-message", "alpha": "caf\u00e9 \\u00e9" }'

    def body(case):
        export = new_export("extension-" + case["name"])
        export.probe(case["variant"])
        run = export.session([post(text), WRAPPER_INIT], probe={"ids": []})
        finished(report, run)
        report.equal([m.get("message") for m in run.calls("OnExtensionMessage")], case["received"], "received")
        report.equal(posts(run.trace)[1:], [response([])], "messages after the handles")

    report.cases([{"name": "with", "variant": "OutriggerProbe", "received": [text]},
                  {"name": "without", "variant": "OutriggerProbeNoMessage", "received": []}], body)


def test_sources(report):
    """Messages from a source outside the origin, and values that are not strings, never
    reach the dispatcher: nothing is answered and the window is not touched. The same
    messages from the app's own page are answered."""
    export = new_export("sources")
    export.probe()
    outside = ["https://other.example/", "https://PORTICO.localhost/index.html", "https://portico.localhost.other/",
               "http://portico.localhost/index.html", "about:blank"]
    steps = []
    for source in outside:
        steps += [dict(WRAPPER_INIT, source=source), dict(typed("maximize-window"), source=source),
                  dict(typed("extension-message"), source=source)]
    steps += [{"do": "post", "json": {"type": "wrapper-init"}}, {"do": "post", "json": {"type": "maximize-window"}},
              SNAPSHOT, dict(WRAPPER_INIT, source=ex.ORIGIN + "index.html?x#y"), typed("maximize-window")]
    run = export.session(steps, probe={"ids": []})
    finished(report, run)
    snapshot = [e for e in run.events("window") if "step" in e]
    report.equal([s.get("zoomed") for s in snapshot], [False], "zoomed after the messages from outside")
    report.equal(run.calls("OnExtensionMessage"), [], "extension messages that reached the library")
    report.equal(posts(run.trace), [handles_message(export), response([]), ("json", '{"type":"window-maximized"}')],
                 "messages in order")


def reg(*args):
    result = wh.run("reg", *args)
    if result.returncode != 0:
        raise wh.HarnessError(f"reg {' '.join(args)}: {result.stdout.strip()} {result.stderr.strip()}")
    return result.stdout


def reg_value(key, name):
    """(type, data) of a registry value, or None when it is not there."""
    result = wh.run("reg", "query", key, "/v", name)
    for line in result.stdout.splitlines():
        line = line.strip()
        if result.returncode == 0 and line.startswith(name + " "):
            parts = line[len(name):].split(None, 1)
            if len(parts) == 2:
                return parts[0], parts[1]
    return None


def restore_value(key, name, value):
    if value is None:
        wh.run("reg", "delete", key, "/v", name, "/f")
    else:
        reg("add", key, "/v", name, "/t", value[0], "/d", value[1], "/f")


def high_dpi(report):
    """At 144 DPI (Wine reads it from the prefix when a process starts) the position is
    scaled by 1.5 and raised to the next whole number: 100 gives 150, -33 gives -49."""
    before = reg_value(DESKTOP_KEY, "LogPixels")
    reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
    try:
        export = new_export("dpi-144", package={"window": {"width": 400, "height": 300}})
        run = export.session([SNAPSHOT, typed("set-window-position", windowX=100, windowY=-33), SNAPSHOT,
                              typed("set-window-position", windowX=-7, windowY=7), SNAPSHOT])
    finally:
        restore_value(DESKTOP_KEY, "LogPixels", before)
    finished(report, run)
    shots = [e.get("rect", [0] * 4) for e in run.events("window") if "step" in e]
    if report.equal(len(shots), 3, "snapshots"):
        report.equal(shots[1][:2], [150, -49], "top-left corner for (100, -33)")
        report.equal(shots[2][:2], [-10, 11], "top-left corner for (-7, 7)")
        sizes = {(r[2] - r[0], r[3] - r[1]) for r in shots}
        report.equal(len(sizes), 1, "window sizes")


def moved_folder(report):
    """A known folder that moves between two "wrapper-init"s: while its new place does
    not exist the token keeps its earlier path (and its slot has no handle); once it
    exists the token resolves to it, and the text the library was given first still
    reads the first path."""
    profile = user_folders()["<profile>"]
    old = profile + "\\Videos"
    missing = profile + "\\portico-no-such-videos"
    moved = profile + "\\portico-moved-videos"
    moved_unix = wh.from_wine(moved)
    os.makedirs(moved_unix, exist_ok=True)
    before = reg_value(SHELL_FOLDERS_KEY, "My Videos")

    def move_to(value):
        return typed("extension-message", probeShellFolder={"name": "My Videos", "value": value})

    steps = [WRAPPER_INIT, typed("extension-message"),
             move_to("%USERPROFILE%\\portico-no-such-videos"), WRAPPER_INIT, typed("extension-message"),
             move_to("%USERPROFILE%\\portico-moved-videos"), WRAPPER_INIT, typed("extension-message"),
             move_to(before[1] if before else "%USERPROFILE%\\Videos")]
    try:
        export = new_export("moved-folder")
        export.probe()
        run = export.session(steps, probe={"ids": [], "tokens": ["<videos>", "<documents>"], "shellFolders": True})
    finally:
        restore_value(SHELL_FOLDERS_KEY, "My Videos", before)
        shutil.rmtree(moved_unix, ignore_errors=True)
    finished(report, run)
    documents = user_folders()["<documents>"]
    handles = [e for e in posts(run.trace) if e[0] == "objects"]
    report.equal([h[2][TOKENS.index("<videos>")] if len(h) > 2 else "?" for h in handles], [old, None, moved],
                 "handle of <videos> in each directory-handles")
    messages = run.calls("OnExtensionMessage")
    report.equal([m.get("shellFolderSet") for m in messages], [None, True, None, True, None, True],
                 "shell folder moved by the library")
    seen = [(m.get("folderPaths", {}).get("<videos>"), m.get("keptPaths", {}).get("<videos>"),
             m.get("keptSame", {}).get("<videos>")) for m in messages]
    # After each "wrapper-init": the path, the text at the pointer first handed out, and
    # whether the pointer handed out is still that one.
    report.equal(seen[0::2], [(old, None, None), (old, old, True), (moved, old, False)],
                 "<videos>: resolved, first text handed out, same pointer")
    report.equal([m.get("keptSame", {}).get("<documents>") for m in messages[2::2]], [True, True],
                 "<documents> handed out as the same text")
    report.equal(messages[-1].get("folderPaths", {}).get("<documents>") if messages else None, documents,
                 "<documents> at the end")


def test_desktop(report):
    with report.case("dpi"):
        high_dpi(report)
    with report.case("moved-folder"):
        moved_folder(report)


GROUPS = {"handshake": test_handshake, "no-library": test_no_library, "bad-id": test_bad_id,
          "without-handles": test_without_handles, "window": test_window, "extension": test_extension,
          "sources": test_sources, "desktop": test_desktop}

if __name__ == "__main__":
    wh.main(GROUPS[sys.argv[1]])
