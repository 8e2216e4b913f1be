"""An export folder for one Portico run under the stand-in WebView2 runtime.

Each case lays out its own folder (Portico.exe, WebView2Loader.dll, package.json and
whatever content the case needs) with its own app "name", so cases run in parallel
without sharing a per-app data folder. A run plays a page script and returns winrun's
report together with the stand-in's trace. The folder and the run are
tests/e2e/lib/portico.py's; this module lays out a case's settings and files.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import portico  # noqa: E402
import wineharness as wh  # noqa: E402,F401
from portico import ORIGIN, events, sha256  # noqa: E402,F401


class Export(portico.Export):
    """A fresh export folder under PORTICO_TEST_DIR named after the case; the app name
    is unique to it. `package` is merged into package.json; `www` maps relative names
    (with '/') to bytes; `bundle` is a list of (name, bytes) written as "assets.vlab"
    and named by "bundle"."assets-path"."""

    def __init__(self, case, package=None, www=None, bundle=None):
        super().__init__(case, "portico-webview-" + case)
        self.case = case
        settings = {"name": self.name}
        if bundle is not None:
            self.bundle("assets.vlab", bundle)
            settings["bundle"] = {"type": "asset-bundle", "assets-path": "assets.vlab"}
        settings.update(package or {})
        self.package(settings)
        os.makedirs(self.www(), exist_ok=True)
        for name, data in (www or {}).items():
            self.put(name, data)

    def www(self, name=""):
        return os.path.join(self.folder, "www", *name.split("/"))

    def put(self, name, data):
        self.write("www/" + name, data)

    def session(self, steps, without=(), probe=None, timeout_ms=40000):
        """Plays the steps in one Portico run with the probe library configured by probe;
        returns the whole portico.Run (trace, probe log, boxes, exit code)."""
        return super().run(steps, without=without, probe=probe, timeout_ms=timeout_ms)

    def run(self, steps, without=(), keep_open=False, timeout_ms=40000):
        """Plays the steps in one Portico run; returns (winrun report, trace events)."""
        run = super().run(steps, keep_open=keep_open, without=without, timeout_ms=timeout_ms)
        return run.report, run.trace
