"""Export folders for Portico's start-up, shutdown and extension tests.

Each case lays out its own folder (Portico.exe and the stand-in WebView2Loader.dll
copied in, plus whatever the case needs) under its own app "name", runs Portico under
winrun with the stand-in runtime, and reads back what it left: the exit code and
message boxes, the stand-in's trace, the probe library's log and the shell-open log.
"""

import json
import os
import shutil
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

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


def png(width, height, rgb):
    """A PNG image of one opaque colour."""
    row = b"\0" + bytes(rgb + (255,)) * width
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def _bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else data


def make_bundle(path, files):
    """Writes an asset bundle at path holding files, a list of (name, bytes) pairs in the
    order given (names may be anything, '..' and drives included)."""
    staging = path + ".parts"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    args = []
    for index, (name, data) in enumerate(files):
        part = os.path.join(staging, str(index))
        with open(part, "wb") as f:
            f.write(_bytes(data))
        args += ["--file", name, wh.to_wine(part)]
    result = wh.run(wh.bin_path("mkbundle.exe"), "-o", wh.to_wine(path), *args)
    shutil.rmtree(staging, ignore_errors=True)
    if result.returncode != 0:
        raise wh.HarnessError(f"mkbundle failed: {result.stderr.strip()}")
    with open(path, "rb") as f:
        return f.read()


class Run:
    """What one run of Portico left behind."""

    def __init__(self, export, report):
        self.exit_code = report["exitCode"]
        self.timed_out = report["timedOut"]
        self.boxes = report["boxes"]
        self.trace = wh.read_jsonl(export.trace_path)
        self.probe = wh.read_jsonl(export.probe_log)
        self.export = export

    def events(self, kind):
        return [e for e in self.trace if e.get("event") == kind]

    def calls(self, name):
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
    """One export folder of Portico, for one case with its own app name."""

    def __init__(self, driver, case):
        self.folder = wh.work_dir(case)
        # Unique across every test of the tree, so no two cases share a per-app folder.
        self.name = f"startup-{driver}-{case}"
        shutil.copy(wh.bin_path("Portico.exe"), self.folder)
        shutil.copy(wh.bin_path("WebView2Loader.dll"), self.folder)
        self.exe = os.path.join(self.folder, "Portico.exe")
        self.trace_path = os.path.join(self.folder, "trace.jsonl")
        self.probe_log = os.path.join(self.folder, "probe.jsonl")
        self.shell_log = os.path.join(self.folder, "shell-open.jsonl")
        self.script_path = os.path.join(self.folder, "script.json")
        self.app_data = os.path.join(local_app_data(), self.name)
        self.app_data_wine = local_app_data_wine() + "\\" + self.name
        shutil.rmtree(self.app_data, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def write(self, relative, data):
        """Writes a file below the export folder, creating its folders."""
        target = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(_bytes(data))
        return target

    def settings(self, **members):
        """The "package.json" object of this case: its name plus the given members."""
        return {"name": self.name, **members}

    def settings_text(self, **members):
        return json.dumps(self.settings(**members))

    def package(self, content=None, **members):
        """Writes package.json: the given object or text, or else this case's settings
        with the given members. Returns the text written."""
        if content is None:
            content = self.settings(**members)
        text = content if isinstance(content, str) else json.dumps(content)
        self.write("package.json", text)
        return text

    def bundle(self, relative, files):
        """Writes an asset bundle below the export folder; returns its bytes."""
        target = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        return make_bundle(target, files)

    def files_below(self, folder):
        """{relative name with '/': bytes} of every file below a Unix folder, or None
        when the folder does not exist."""
        if not os.path.isdir(folder):
            return None
        found = {}
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
        return found

    def probe(self, variant="OutriggerProbe", into=None):
        """Copies a probe library variant in as Outrigger.dll (into the export folder,
        or the given folder)."""
        shutil.copy(wh.bin_path(variant + ".dll"), os.path.join(into or self.folder, "Outrigger.dll"))

    def embed(self, package_json=None, asset_bundle=None, extensions=None):
        """Writes the single-file resources into this folder's Portico.exe, as the
        finisher would (each argument is the resource's bytes, or None to leave it out)."""
        args = []
        for option, data in (("--package-json", package_json), ("--asset-bundle", asset_bundle),
                             ("--extensions", extensions)):
            if data is None:
                continue
            part = self.path("resource" + option.replace("-", "_"))
            with open(part, "wb") as f:
                f.write(_bytes(data))
            args += [option, wh.to_wine(part)]
        result = wh.run(wh.bin_path("vellumdata.exe"), wh.to_wine(self.exe), *args)
        if result.returncode != 0:
            raise wh.HarnessError(f"vellumdata failed: {result.stderr.strip()}")

    def run(self, steps=None, keep_open=False, probe=None, env=None, timeout_ms=None):
        """Runs Portico under winrun with the stand-in playing the given page-script steps
        (then closing the window, unless keep_open) and the probe configured by probe."""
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
            "PROBE_LOG": wh.to_wine(self.probe_log),
            "PROBE_CONFIG": json.dumps(probe or {}),
            "SHELL_OPEN_LOG": wh.to_wine(self.shell_log),
            "STANDIN_RUNTIME": None,
            "STANDIN_WITHOUT": None,
        }
        full_env.update(env or {})
        kwargs = {"timeout_ms": timeout_ms} if timeout_ms else {}
        return Run(self, wh.winrun(self.exe, env=full_env, cwd=self.folder, **kwargs))

    def wine_path(self, *parts):
        """The Windows form of a path below the export folder (the folder itself ends
        with '\\')."""
        return wh.to_wine(self.folder) + "\\" + "\\".join(parts)
