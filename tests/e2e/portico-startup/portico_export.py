"""Export folders for Portico's start-up, shutdown and extension tests.

Each case lays out its own folder (Portico.exe and the stand-in WebView2Loader.dll
copied in, plus whatever the case needs) under its own app "name", runs Portico under
winrun with the stand-in runtime, and reads back what it left: the exit code and
message boxes, the stand-in's trace, the probe library's log and the shell-open log.
The folder and the run are tests/e2e/lib/portico.py's; this module adds the settings
of a case and the single-file resources written by the vellumdata tool.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import portico  # noqa: E402
import wineharness as wh  # noqa: E402
from portico import ORIGIN, png  # noqa: E402,F401


def _bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else data


class Export(portico.Export):
    """One export folder of Portico, for one case with its own app name."""

    def __init__(self, driver, case, subfolder=None):
        # Unique across every test of the tree, so no two cases share a per-app folder.
        # With a subfolder, Portico.exe lies in that folder of the case's fresh folder,
        # as in an export that holds one folder per architecture.
        folder = case
        if subfolder:
            wh.work_dir(case)
            folder = case + "/" + subfolder
        super().__init__(folder, f"startup-{driver}-{case}")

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
        return super().package(content)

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
