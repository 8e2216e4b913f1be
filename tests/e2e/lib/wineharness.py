"""What every end-to-end driver needs to run Windows programs under this tree's Wine.

A driver is registered with portico_add_e2e_test, which hands it PORTICO_WINE_RUN,
PORTICO_BIN, PORTICO_SOURCE_DIR, PORTICO_WINE_DIR and PORTICO_TEST_DIR. Import it with

    sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
    import wineharness as wh

and write the test as a function of a Report:

    def test(report):
        result = wh.winrun(wh.bin_path("Portico.exe"), cwd=folder)
        report.equal(result["exitCode"], 1, "exit code")

    wh.main(test)

Standard library only: drivers run on Debian's /usr/bin/python3.
"""

import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

# Seconds a plain run may take before the driver gives up on it.
DEFAULT_TIMEOUT = 60
# winrun's own time-out, in milliseconds, unless a driver asks for another.
DEFAULT_WINRUN_TIMEOUT_MS = 30000


class HarnessError(Exception):
    """A failure of the test set-up itself (a program that cannot be run, a bad file)."""


def _env(name):
    value = os.environ.get(name)
    if not value:
        raise HarnessError(f"{name} is not set: run this driver through CTest")
    return value


def bin_path(name):
    """The Unix path of a program or library in this tree's bin folder."""
    return os.path.join(_env("PORTICO_BIN"), name)


def source_path(*parts):
    """A path below the source tree."""
    return os.path.join(_env("PORTICO_SOURCE_DIR"), *parts)


def wine_prefix():
    return os.path.join(_env("PORTICO_WINE_DIR"), "prefix")


# ---------------------------------------------------------------------------------
# Paths


def to_wine(path):
    """The Windows form of a Unix path, on drive Z: (the whole Unix file system)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def from_wine(path):
    """The Unix form of a Windows path: any drive letter of the prefix (its dosdevices
    links say where each one points), with '\\' or '/' as separators."""
    if len(path) < 2 or path[1] != ":":
        raise HarnessError(f"not an absolute Windows path: {path!r}")
    rest = path[2:].replace("\\", "/").lstrip("/")
    drive = path[0].lower()
    if drive == "z":
        root = "/"
    else:
        root = os.path.realpath(os.path.join(wine_prefix(), "dosdevices", drive + ":"))
    return os.path.join(root, rest)


def work_dir(name):
    """A fresh, empty folder PORTICO_TEST_DIR/name (wiped first if it exists)."""
    folder = os.path.join(_env("PORTICO_TEST_DIR"), name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def files_below(folder):
    """{relative name with '/': bytes} of every file below a Unix folder, or None when
    the folder does not exist."""
    if not os.path.isdir(folder):
        return None
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


# ---------------------------------------------------------------------------------
# Running programs


def run(program, *args, env=None, cwd=None, timeout=DEFAULT_TIMEOUT):
    """Runs a Windows program through PORTICO_WINE_RUN and waits for it.

    program is a Unix or Windows path; args are passed as they are (convert paths with
    to_wine). env adds to (or, with a value of None, removes from) the driver's own
    environment, which the program sees. Returns a subprocess.CompletedProcess with
    stdout and stderr as text. A program still running after timeout seconds is killed
    and raises HarnessError.
    """
    full_env = dict(os.environ)
    for key, value in (env or {}).items():
        if value is None:
            full_env.pop(key, None)
        else:
            full_env[key] = value
    command = [_env("PORTICO_WINE_RUN"), program, *args]
    # Output goes to files, not pipes: a process that the program started and that
    # outlives it (a shell "open", a Wine helper) keeps a pipe open, and would make the
    # wait last as long as that process.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            process = subprocess.run(command, env=full_env, cwd=cwd, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{os.path.basename(program)} still running after {timeout} s;"
                               f" stderr: {_text(_written(err))!r}") from None
        return subprocess.CompletedProcess(command, process.returncode, _text(_written(out)), _text(_written(err)))


def _written(file):
    """What the processes wrote to file so far. Read without moving the file's position,
    which they share: a process that outlives the run and writes on (a Wine helper with
    the trace on) must add at the end, not over what is being read."""
    return os.pread(file.fileno(), os.fstat(file.fileno()).st_size, 0)


def _text(data):
    return data.decode("utf-8", "replace")


def winrun(program, *args, env=None, cwd=None, timeout_ms=DEFAULT_WINRUN_TIMEOUT_MS, trace=()):
    """Runs a program under winrun.exe and returns its report as a dict:

        {"exitCode": int, "timedOut": bool, "threadId": int,
         "boxes": [{"caption", "text", "icon", "threadId", "hasIcon", "seenTick", "okTick"}, ...],
         "trace": [(channel, text), ...]}

    program is a Unix or Windows path. Every message box is answered with OK. A box's
    "icon" is "error", "question", "warning" or "information", or None for a box without
    one: the system icon that the box loaded, as Wine's "cursor" channel traces it on the
    box's thread. The ticks are GetTickCount64 values, the same clock as the shell-open
    recorder's "tick". trace names further Wine debug channels to trace in the program;
    "trace" holds what they wrote on the program's first thread ("threadId"), in order,
    as (channel, the text after "trace:CHANNEL:"). A program still running after
    timeout_ms is ended with everything it started ("timedOut": true, "exitCode": 124).
    """
    if program.startswith("/"):
        # winrun starts the program itself, as a Windows path.
        program = to_wine(program)
    channels = ["cursor", *trace]
    result = run(bin_path("winrun.exe"), "--timeout", str(timeout_ms), "--trace", ",".join(channels),
                 program, *args, env=env, cwd=cwd, timeout=timeout_ms / 1000 + 30)
    if result.returncode != 0:
        raise HarnessError(f"winrun failed with {result.returncode}: stderr {result.stderr.strip()!r},"
                           f" stdout {result.stdout.strip()!r}")
    try:
        report = json.loads(result.stdout)
    except ValueError:
        raise HarnessError(f"winrun printed no JSON: {result.stdout!r}") from None
    lines = _trace_lines(result.stderr)
    _name_box_icons(report["boxes"], lines)
    report["trace"] = [(channel, text) for thread, channel, text in lines
                       if thread == report["threadId"] and channel in trace]
    return report


# One line of Wine's trace: "TID:trace:CHANNEL:TEXT", the thread id in hexadecimal.
_TRACE_LINE = re.compile(r"^([0-9a-f]+):trace:([a-z0-9_]+):(.*)$")
# A message box loads its system icon by id (IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION,
# IDI_ASTERISK) from no module; the program's own LoadIcon calls name its module.
_BOX_ICON_LOAD = re.compile(r"^LoadIconW 0+, #(7f0[1-4])$")
_BOX_ICONS = {"7f01": "error", "7f02": "question", "7f03": "warning", "7f04": "information"}


def _trace_lines(stderr):
    """(thread id, channel, text) of each Wine trace line, in order."""
    found = []
    for line in stderr.splitlines():
        match = _TRACE_LINE.match(line)
        if match:
            found.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return found


def _name_box_icons(boxes, lines):
    # A thread shows one box at a time, and each box with an icon loads it once, before
    # it is shown: so the icon loads of a thread belong, in order, to its boxes that
    # show an icon.
    loads = {}
    for thread, channel, text in lines:
        match = _BOX_ICON_LOAD.match(text) if channel == "cursor" else None
        if match:
            loads.setdefault(thread, []).append(_BOX_ICONS[match.group(1)])
    for box in boxes:
        if not box["hasIcon"]:
            box["icon"] = None
        else:
            queue = loads.get(box["threadId"], [])
            box["icon"] = queue.pop(0) if queue else "not traced"


# The calls of the stand-in DirectComposition DLL that STANDIN_DCOMP_FAIL can make fail.
DCOMP_CALLS = ("createDevice", "createTargetForHwnd", "createVisual", "setRoot", "commit")


def dcomp_standin(folder, dcomp):
    """Sets up a folder for one run of a program from it with or without the stand-in
    DirectComposition DLL, and returns the environment to add for that run.

    dcomp: None or False for Wine's own dcomp.dll (a stand-in left by an earlier run is
    taken out of the folder); True for the stand-in; a text "call" or "call:HRESULT" for
    the stand-in with that call failing (STANDIN_DCOMP_FAIL; HRESULT in hexadecimal or
    signed decimal, E_FAIL by default). The stand-in is copied in beside the program and
    the run loads only that one ("dcomp=n": a program that imports dcomp.dll fails to
    start rather than fall back on Wine's). It traces to STANDIN_TRACE."""
    target = os.path.join(folder, "dcomp.dll")
    if not dcomp:
        if os.path.exists(target):
            os.remove(target)
        return {"STANDIN_DCOMP_FAIL": None}
    if isinstance(dcomp, str) and dcomp.split(":", 1)[0] not in DCOMP_CALLS:
        raise HarnessError(f"no stand-in DirectComposition call {dcomp!r} to fail")
    shutil.copy(bin_path(os.path.join("dcomp-standin", "dcomp.dll")), target)
    overrides = os.environ.get("WINEDLLOVERRIDES")
    return {
        "WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "dcomp=n",
        "STANDIN_DCOMP_FAIL": dcomp if isinstance(dcomp, str) else None,
    }


def wine_processes(name):
    """Process ids of the running Windows programs whose file name is name (compared
    case-insensitively). Under Wine a program's Unix command line is its Windows one,
    so a program copied under a unique name can be found, and shown to be gone."""
    name = name.lower()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = f.read().split(b"\0", 1)[0].decode("utf-8", "replace")
        except OSError:
            continue
        if program.replace("\\", "/").rsplit("/", 1)[-1].lower() == name:
            found.append(int(entry))
    return found


def read_jsonl(path):
    """The objects of a JSON Lines file (a trace or the shell-open log), in order. A
    missing file has none. The file may be read while a process writes to it: a last
    line without its newline is still being written, and is left for a later read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    # Lines end at "\n" alone: the texts in them may hold other line separators.
    lines = data[:data.rfind(b"\n") + 1].decode("utf-8").split("\n")
    records = []
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            records.append(json.loads(line))
        except ValueError:
            raise HarnessError(f"{path}:{number}: not JSON: {line!r}") from None
    return records


def wait_for_jsonl(path, count, timeout=10):
    """read_jsonl once the file holds at least count objects, or after timeout seconds
    with what it holds then: for logs written by processes that outlive the one run."""
    deadline = time.monotonic() + timeout
    while True:
        records = read_jsonl(path)
        if len(records) >= count or time.monotonic() >= deadline:
            return records
        time.sleep(0.1)


# ---------------------------------------------------------------------------------
# Reporting


class Report:
    """Collects failures, so that one run shows every mismatch, not only the first."""

    def __init__(self):
        self.failures = []
        self._context = []

    def _fail(self, what):
        prefix = "".join(f"[{c}] " for c in self._context)
        self.failures.append(prefix + what)
        print("FAIL:", prefix + what, flush=True)

    def check(self, condition, what):
        """Records what as a failure unless condition holds; returns condition."""
        if not condition:
            self._fail(what)
        return bool(condition)

    def equal(self, actual, expected, what):
        """Records a failure showing both values unless actual == expected."""
        if actual != expected:
            self._fail(f"{what}: got {actual!r}, expected {expected!r}")
            return False
        return True

    @contextlib.contextmanager
    def case(self, name):
        """Labels the failures of one case; an exception ends that case only, as a
        failure, and the driver goes on with the next."""
        self._context.append(name)
        try:
            yield
        except Exception as e:  # noqa: BLE001 - every error of a case is its failure
            detail = traceback.format_exc() if not isinstance(e, HarnessError) else ""
            self._fail(f"{type(e).__name__}: {e}\n{detail}".rstrip())
        finally:
            self._context.pop()

    def cases(self, table, body):
        """Runs body(case) for each case of a table; a case is a dict whose "name" labels
        it. Every case runs, whatever the others do."""
        for case in table:
            with self.case(case["name"]):
                body(case)

    def finish(self):
        if self.failures:
            print(f"{len(self.failures)} failure(s)")
            sys.exit(1)
        print("ok")
        sys.exit(0)


def main(test):
    """Runs test(report) and exits 0 when nothing failed, 1 otherwise."""
    report = Report()
    with report.case(os.path.basename(sys.argv[0])):
        test(report)
    report.finish()
