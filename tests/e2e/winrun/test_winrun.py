"""winrun.exe on a program of this tree: message boxes, exit codes, time-out, refusals.

    test_winrun.py boxes | exit-codes | timeout
"""
import os
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

PROGRAM = wh.bin_path("watched_program.exe")


def boxes(report):
    # Arguments that only survive correct quoting on the way to the program.
    args = ["a", "b c", 'q"x', "back\\slash\\", ""]
    # The program inherits winrun's current folder and environment.
    folder = wh.work_dir("boxes")
    note = "from the driver"
    result = wh.winrun(PROGRAM, "boxes", *args, cwd=folder, env={"WATCHED_NOTE": note})
    report.equal(result["timedOut"], False, "timedOut")
    # 11: OK, not Cancel or a close, answered both boxes.
    report.equal(result["exitCode"], 11, "exit code")
    seen = [(b["caption"], b["text"], b["icon"]) for b in result["boxes"]]
    report.equal(seen, [
        ("Erste Prüfung 検査", "Prüfung €", "error"),
        ("Zweite Prüfung", "\n".join(["検査 ✓", "|".join(args), wh.to_wine(os.path.realpath(folder)), note]),
         "warning"),
    ], "boxes")
    if len(result["boxes"]) == 2:
        first, second = result["boxes"]
        report.check(first["seenTick"] <= first["okTick"] <= second["seenTick"] <= second["okTick"],
                     f"ticks out of order: {result['boxes']}")


def exit_codes(report):
    def case(c):
        result = wh.winrun(PROGRAM, "exit", c["arg"])
        report.equal((result["exitCode"], result["boxes"], result["timedOut"]), (c["code"], [], False), "report")

    report.cases([
        {"name": "three", "arg": "3", "code": 3},
        {"name": "zero", "arg": "0", "code": 0},
        # Above the signed range, as a crash ends a process.
        {"name": "access violation", "arg": "0xC0000005", "code": 0xC0000005},
        # The value that polling GetExitCodeProcess would take for "still running".
        {"name": "still-active value", "arg": "259", "code": 259},
    ], case)

    # winrun's own failures are never mistaken for a run: exit code 2, no JSON.
    def refusal(c):
        result = wh.run(wh.bin_path("winrun.exe"), *c["args"])
        report.equal(result.returncode, 2, "winrun exit code")
        report.equal(result.stdout, "", "stdout")
        report.check(result.stderr.startswith("winrun: "), f"stderr {result.stderr!r}")

    report.cases([
        {"name": "missing program", "args": ["Z:\\nonexistent\\missing.exe"]},
        {"name": "bad time-out", "args": ["--timeout", "soon", PROGRAM, "exit", "0"]},
        {"name": "no trace channel", "args": ["--trace", ",", PROGRAM, "exit", "0"]},
    ], refusal)


def timeout(report):
    # A copy under a name of its own, so that its processes can be told from those of
    # tests running beside this one.
    folder = wh.work_dir("timeout")
    name = f"hang-{os.getpid()}.exe"
    copy = os.path.join(folder, name)
    shutil.copy(PROGRAM, copy)

    outcome = {}

    def watch():
        try:
            outcome["result"] = wh.winrun(copy, "hang", timeout_ms=8000)
        except Exception as e:  # noqa: BLE001 - reported below, on the main thread
            outcome["error"] = e

    runner = threading.Thread(target=watch)
    runner.start()
    # The program and the sleeping copy it starts must both be seen running, or the
    # check that nothing is left would prove nothing.
    most = 0
    while runner.is_alive():
        most = max(most, len(wh.wine_processes(name)))
        time.sleep(0.1)
    runner.join()
    report.equal(most, 2, "processes seen running")

    if "error" in outcome:
        raise outcome["error"]
    result = outcome["result"]
    report.equal(result["timedOut"], True, "timedOut")
    report.equal(result["exitCode"], 124, "exit code")
    report.equal([(b["caption"], b["text"], b["icon"]) for b in result["boxes"]],
                 [("Vor dem Schlaf", "Warten", None)], "boxes seen before the time-out")
    deadline = time.monotonic() + 3
    while wh.wine_processes(name) and time.monotonic() < deadline:
        time.sleep(0.1)
    report.equal(wh.wine_processes(name), [], "processes left running")


if __name__ == "__main__":
    wh.main({"boxes": boxes, "exit-codes": exit_codes, "timeout": timeout}[sys.argv[1]])
