"""The stand-in DirectComposition DLL in a real process, switched on per run.

dcomp_probe.exe imports dcomp.dll by name, as Portico does, and builds a window's visual
tree on a real Direct3D 11 device. Run from one folder three times through the e2e
library's switch (wineharness.dcomp_standin): with the stand-in, with the stand-in and a
call made to fail, and then without it, where Wine's own DirectComposition answers.
"""

import json
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

OK = "0x00000000"
E_NOTIMPL = "0x80004001"
DEVICE_IID = "{C37EA93A-E7AA-450D-B16F-9746CB0407F3}"


def run_probe(folder, dcomp):
    trace = os.path.join(folder, "trace.jsonl")
    if os.path.exists(trace):
        os.remove(trace)
    env = {"STANDIN_TRACE": wh.to_wine(trace)}
    env.update(wh.dcomp_standin(folder, dcomp))
    result = wh.run(os.path.join(folder, "dcomp_probe.exe"), env=env, cwd=folder)
    if result.returncode != 0 or not result.stdout.strip():
        raise wh.HarnessError(f"dcomp_probe failed with {result.returncode}: {result.stderr.strip()!r}")
    return json.loads(result.stdout), [e for e in wh.read_jsonl(trace) if e["event"] == "dcomp"]


def test(report):
    folder = wh.work_dir("probe")
    shutil.copy(wh.bin_path("dcomp_probe.exe"), folder)
    standin_module = wh.to_wine(os.path.join(folder, "dcomp.dll")).lower()

    with report.case("stand-in"):
        probe, trace = run_probe(folder, True)
        report.equal(probe["module"].lower(), standin_module, "dcomp.dll loaded from")
        report.equal(probe["results"], {call: OK for call in ("d3d11", "dxgi") + wh.DCOMP_CALLS}, "results")
        report.equal([(e["call"], e.get("result")) for e in trace],
                     [(call, OK) for call in wh.DCOMP_CALLS] + [("finalRelease", None)] * 3,
                     "calls traced in order, then the releases at the end")
        create, target, visual, root, commit = trace[:5]
        report.equal((create["dxgiDevice"], create["iid"], create["device"]),
                     (True, DEVICE_IID, probe["device"]), "createDevice")
        report.equal((target["window"], target["topmost"], target["target"]),
                     (probe["window"], True, probe["target"]), "createTargetForHwnd")
        report.equal(visual["visual"], probe["visual"], "createVisual")
        report.equal((root["target"], root["visual"]), (probe["target"], probe["visual"]), "setRoot")
        report.equal(commit["device"], probe["device"], "commit")

    with report.case("stand-in with a failing call"):
        probe, trace = run_probe(folder, "createVisual:0x8007000E")
        report.equal(probe["results"], {"d3d11": OK, "dxgi": OK, "createDevice": OK, "createTargetForHwnd": OK,
                                        "createVisual": "0x8007000E"}, "results")
        report.equal([(e["call"], e["result"], e.get("injected", False)) for e in trace[:3]],
                     [("createDevice", OK, False), ("createTargetForHwnd", OK, False),
                      ("createVisual", "0x8007000E", True)], "calls traced")

    with report.case("Wine's own, in the same folder afterwards"):
        probe, trace = run_probe(folder, None)
        report.check(not os.path.exists(os.path.join(folder, "dcomp.dll")), "the stand-in was taken out")
        report.check(probe["module"].lower().endswith("\\system32\\dcomp.dll"), f"dcomp.dll from {probe['module']!r}")
        report.equal(probe["results"], {"d3d11": OK, "dxgi": OK, "createDevice": E_NOTIMPL}, "results")
        report.equal(trace, [], "trace")


wh.main(test)
