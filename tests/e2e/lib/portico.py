"""An export folder for one Portico run under the stand-in WebView2 runtime.

An Export is a fresh folder under PORTICO_TEST_DIR with Portico.exe and the stand-in
WebView2Loader.dll copied in, and an app "name" of its own, so that runs in parallel
never share a per-app data folder (which is wiped when the export is made). The case
writes package.json and whatever content it needs; run() plays a page script under
winrun and returns a Run: winrun's report, the stand-in's trace, the probe library's
log and the shell-open log.

    export = Export("case", "driver-case")
    export.package({"name": export.name})
    export.write("www/index.html", "<p>hi</p>")
    run = export.run([{"do": "snapshot"}])
    report.equal(run.exit_code, 0, "exit code")

Standard library only: drivers run on Debian's /usr/bin/python3.
"""

import hashlib
import json
import os
import shutil
import struct
import zlib

import bundles
import wineharness as wh

# The app origin under which Portico serves the app in "bundle" content mode.
ORIGIN = "https://portico.localhost/"

_local_app_data = None


def local_app_data_wine():
    """The Windows path of the prefix's local application data folder."""
    global _local_app_data
    if _local_app_data is None:
        result = wh.run("cmd", "/c", "echo %LOCALAPPDATA%")
        _local_app_data = result.stdout.strip()
        if not _local_app_data or "%" in _local_app_data:
            raise wh.HarnessError(f"no local application data folder: {result.stdout!r}")
    return _local_app_data


def local_app_data():
    """The Unix path of the prefix's local application data folder."""
    return wh.from_wine(local_app_data_wine())


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def png(width, height, rgb):
    """A PNG image of one opaque colour, which Portico can load as its window icon."""
    row = b"\0" + bytes(tuple(rgb) + (255,)) * width

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def events(trace, kind):
    """The trace events of one kind, in order."""
    return [e for e in trace if e.get("event") == kind]


def _bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else data


class NotEmulated(Exception):
    """Portico called a WebView2 method that the stand-in runtime does not emulate: the
    run shows nothing of what that call would do on a real runtime."""


def check_emulated(trace):
    """Raises NotEmulated when the trace holds a `notImplemented` line."""
    calls = [f"{e.get('interface')}::{e.get('method')}" for e in events(trace, "notImplemented")]
    if calls:
        raise NotEmulated("Portico called what the stand-in does not emulate: " + ", ".join(calls))


class NotPlayed(Exception):
    """The stand-ins did not play the run as the case set it up: a step they could not
    read was skipped, a failure to inject was not understood, the stand-in itself
    failed, or the script stalled until its watchdog. Whatever the case then checks,
    above all that something did not happen, proves nothing."""


# The trace lines that say so.
NOT_PLAYED = ("scriptError", "configError", "dcompConfigError", "internalError", "watchdog")


def check_played(trace):
    """Raises NotPlayed when the trace holds one of the NOT_PLAYED lines."""
    lines = [e for e in trace if e.get("event") in NOT_PLAYED]
    if lines:
        raise NotPlayed("the stand-ins did not play the run as set up: "
                        + "; ".join(json.dumps(e, ensure_ascii=False) for e in lines))


class Run:
    """What one run of Portico left behind. A run in which Portico called a method that
    the stand-in does not emulate raises NotEmulated, and one that the stand-ins did not
    play as set up raises NotPlayed, so every driver fails on either."""

    def __init__(self, export, report):
        self.report = report
        self.exit_code = report["exitCode"]
        self.timed_out = report["timedOut"]
        self.boxes = report["boxes"]
        self.trace = wh.read_jsonl(export.trace_path)
        check_emulated(self.trace)
        check_played(self.trace)
        self.probe = wh.read_jsonl(export.probe_log)
        self.export = export

    def events(self, kind):
        return events(self.trace, kind)

    def calls(self, name):
        """The probe library's records of one call, in order."""
        return [r for r in self.probe if r.get("call") == name]

    def call(self, name):
        """The one probe record of that call, or None."""
        found = self.calls(name)
        return found[0] if len(found) == 1 else None

    def shell_opens(self, count=0, timeout=10):
        """The shell-open records; waits for count of them (the recorder runs apart)."""
        if count:
            return wh.wait_for_jsonl(self.export.shell_log, count, timeout)
        return wh.read_jsonl(self.export.shell_log)


class Export:
    """One export folder of Portico, for one case with its own app name.

    folder names the folder under PORTICO_TEST_DIR; name is the app "name", unique
    across every test of the tree. Portico.exe, WebView2Loader.dll and the probe
    libraries come from the bin folder programs (default: this tree's). exe_name is the
    name Portico.exe gets in the folder: Wine keeps settings per executable name, so a
    case whose program needs settings of its own runs a copy under a name of its own."""

    def __init__(self, folder, name, programs=None, exe_name="Portico.exe"):
        self.folder = wh.work_dir(folder)
        self.name = name
        self.programs = programs or wh.bin_path("")
        self.exe = os.path.join(self.folder, exe_name)
        shutil.copy(os.path.join(self.programs, "Portico.exe"), self.exe)
        shutil.copy(os.path.join(self.programs, "WebView2Loader.dll"), self.folder)
        self.script_path = os.path.join(self.folder, "script.json")
        self.trace_path = os.path.join(self.folder, "trace.jsonl")
        self.probe_log = os.path.join(self.folder, "probe.jsonl")
        self.shell_log = os.path.join(self.folder, "shell-open.jsonl")
        self.app_data = os.path.join(local_app_data(), self.name)
        self.app_data_wine = local_app_data_wine() + "\\" + self.name
        shutil.rmtree(self.app_data, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def wine_path(self, *parts):
        """The Windows form of a path below the export folder (the folder itself ends
        with '\\')."""
        return wh.to_wine(self.folder) + "\\" + "\\".join(parts)

    def run_files(self):
        """The names of the files that runs of this export write into its folder."""
        return {os.path.basename(p) for p in (self.script_path, self.trace_path, self.probe_log, self.shell_log)}

    def write(self, relative, data):
        """Writes a file below the export folder ('/'-separated), creating its folders."""
        target = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(_bytes(data))
        return target

    def package(self, content):
        """Writes package.json: an object (as JSON) or a text exactly as given. Returns
        the text written."""
        text = content if isinstance(content, str) else json.dumps(content)
        self.write("package.json", text)
        return text

    def bundle(self, relative, entries, extra_chunks=()):
        """Writes an asset bundle below the export folder; returns its bytes."""
        return bundles.write(self.path(*relative.split("/")), entries, extra_chunks)

    def probe(self, variant="OutriggerProbe", into=None):
        """Copies a probe library variant in as Outrigger.dll (into the export folder,
        or the given folder)."""
        shutil.copy(self.probe_path(variant), os.path.join(into or self.folder, "Outrigger.dll"))

    def probe_path(self, variant="OutriggerProbe"):
        """The probe library variant beside the Portico.exe this export copied."""
        return os.path.join(self.programs, variant + ".dll")

    files_below = staticmethod(wh.files_below)

    def run(self, steps=None, keep_open=False, probe=None, env=None, timeout_ms=None, without=(), dcomp=None,
            cwd=None):
        """Runs Portico under winrun with the stand-in playing the given page-script steps
        (then closing the window, unless keep_open), without the named interfaces, and
        the probe library configured by probe. dcomp chooses Wine's DirectComposition or
        the stand-in, with a call made to fail (wineharness.dcomp_standin), for this run
        only. env adds to the environment. cwd is the current folder (default: the export
        folder)."""
        for stale in (self.trace_path, self.probe_log, self.shell_log):
            if os.path.exists(stale):
                os.remove(stale)
        script = {"steps": steps or []}
        if keep_open:
            script["keepOpen"] = True
        with open(self.script_path, "w", encoding="utf-8") as f:
            json.dump(script, f)
        full_env = {
            "STANDIN_SCRIPT": wh.to_wine(self.script_path),
            "STANDIN_TRACE": wh.to_wine(self.trace_path),
            "STANDIN_RUNTIME": None,
            "STANDIN_WITHOUT": ",".join(without) if without else None,
            "PROBE_LOG": wh.to_wine(self.probe_log),
            "PROBE_CONFIG": json.dumps(probe or {}),
            "SHELL_OPEN_LOG": wh.to_wine(self.shell_log),
        }
        full_env.update(wh.dcomp_standin(self.folder, dcomp))
        full_env.update(env or {})
        kwargs = {"timeout_ms": timeout_ms} if timeout_ms else {}
        return Run(self, wh.winrun(self.exe, env=full_env, cwd=cwd or self.folder, **kwargs))
