"""The prefix's http and https "open" commands reach the shell-open recorder, which logs
the exact address that a program handed to ShellExecuteW."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

ADDRESSES = [
    "https://example.test/x?y=1",
    # Percent signs before digits and letters are not taken for the command's %1 or
    # %L; '&' and the fragment survive too.
    "http://example.test/a%20b/%1%L?q=%E2%82%AC&x=1#top",
]


def test(report):
    folder = wh.work_dir("shellopen")
    log = os.path.join(folder, "open.log")
    env = {"SHELL_OPEN_LOG": wh.to_wine(log)}
    for address in ADDRESSES:
        result = wh.run(wh.bin_path("watched_program.exe"), "open", address, env=env)
        report.equal(result.returncode, 0, f"ShellExecuteW result for {address}")

    # The recorder runs on its own and may still be writing after the program has ended.
    lines = wh.wait_for_jsonl(log, len(ADDRESSES))
    report.check(lines, "nothing in the shell-open log: was this tree's Wine prefix made before"
                 " its 20-shellopen.sh hook existed? Delete the prefix to recreate it")
    report.equal([line.get("args") for line in lines], [[a] for a in ADDRESSES], "logged args")
    ticks = [line.get("tick") for line in lines]
    report.check(all(isinstance(t, int) for t in ticks) and ticks == sorted(ticks),
                 f"ticks {ticks}")


if __name__ == "__main__":
    wh.main(test)
