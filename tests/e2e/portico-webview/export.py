"""An export folder for one Portico run under the stand-in WebView2 runtime.

Each case lays out its own folder (Portico.exe, WebView2Loader.dll, package.json and
whatever content the case needs) with its own app "name", so cases run in parallel
without sharing a per-app data folder. A run plays a page script and returns winrun's
report together with the stand-in's trace.
"""

import hashlib
import json
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

# The app origin in "bundle" content mode.
ORIGIN = "https://portico.localhost/"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def write_bundle(path, entries):
    """An asset bundle of (name, bytes) entries, in the given order: the 16-byte header,
    a "blob" chunk with the bytes back to back, then the "fdir" directory."""
    blob = b""
    directory = struct.pack(">I", len(entries))
    for name, data in entries:
        raw_name = name.encode("utf-8") if isinstance(name, str) else name
        directory += struct.pack(">IIQQQBI", 0, 0, len(blob), len(data), 0, 0, len(raw_name)) + raw_name
        blob += data
    with open(path, "wb") as f:
        f.write(b"vlab" + struct.pack(">III", 0, 16, 0))
        f.write(b"blob" + struct.pack(">Q", len(blob)) + blob)
        f.write(b"fdir" + struct.pack(">Q", len(directory)) + directory)


class Export:
    """A fresh export folder under PORTICO_TEST_DIR named after the case; the app name
    is unique to it. `package` is merged into package.json; `www` maps relative names
    (with '/') to bytes; `bundle` is a list of (name, bytes) written as "assets.vlab"
    and named by "bundle"."assets-path"."""

    def __init__(self, case, package=None, www=None, bundle=None):
        self.case = case
        self.folder = wh.work_dir(case)
        self.name = "portico-webview-" + case
        for program in ("Portico.exe", "WebView2Loader.dll"):
            shutil.copy(wh.bin_path(program), self.folder)
        settings = {"name": self.name}
        if bundle is not None:
            write_bundle(os.path.join(self.folder, "assets.vlab"), bundle)
            settings["bundle"] = {"type": "asset-bundle", "assets-path": "assets.vlab"}
        settings.update(package or {})
        with open(os.path.join(self.folder, "package.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)
        os.makedirs(self.www(), exist_ok=True)
        for name, data in (www or {}).items():
            self.put(name, data)
        self.trace_path = os.path.join(self.folder, "trace.jsonl")
        self.shell_log = os.path.join(self.folder, "shell-open.jsonl")

    def www(self, name=""):
        return os.path.join(self.folder, "www", *name.split("/"))

    def put(self, name, data):
        path = self.www(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def start(self, steps, without=(), keep_open=False):
        """Writes the page script and returns the environment for a run."""
        script = {"steps": steps}
        if keep_open:
            script["keepOpen"] = True
        script_path = os.path.join(self.folder, "script.json")
        with open(script_path, "w", encoding="utf-8") as f:
            json.dump(script, f)
        for stale in (self.trace_path, self.shell_log):
            if os.path.exists(stale):
                os.remove(stale)
        return {
            "STANDIN_SCRIPT": wh.to_wine(script_path),
            "STANDIN_TRACE": wh.to_wine(self.trace_path),
            "STANDIN_WITHOUT": ",".join(without) if without else None,
            "STANDIN_RUNTIME": None,
            "SHELL_OPEN_LOG": wh.to_wine(self.shell_log),
        }

    def run(self, steps, without=(), keep_open=False, timeout_ms=40000):
        """Plays the steps in one Portico run; returns (winrun report, trace events)."""
        env = self.start(steps, without, keep_open)
        result = wh.winrun(os.path.join(self.folder, "Portico.exe"), env=env, cwd=self.folder,
                           timeout_ms=timeout_ms)
        return result, wh.read_jsonl(self.trace_path)


def events(trace, kind):
    """The trace events of one kind, in order."""
    return [e for e in trace if e.get("event") == kind]
