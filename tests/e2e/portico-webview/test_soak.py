"""A long run of Portico serving gives back what it takes: one run answers a few
thousand mixed requests (whole and partial bundle entries, whole and partial loose
files over a few paths, 404s and 416s), each answer exactly right, while the process's
private bytes, mapped bytes and handle count stay where they were once every path had
been served once (its cached mappings made).

    test_soak.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export as ex  # noqa: E402
import wineharness as wh  # noqa: E402
from test_serving import (BINARY, CSS, HTML, NOT_FOUND, describe, noise, ok, partial,  # noqa: E402
                          request_step, unsatisfiable, wanted)

KIB = 1024
MIB = 1024 * KIB
OGG = "audio/ogg"
WEBM = "video/webm"

INDEX = b"<!doctype html><title>soak</title>"
LEVEL = noise(48 * KIB, 11)       # in the bundle, served whole
THEME = noise(3 * MIB, 12)        # in the bundle, served in parts
STYLE = b"body { background: black }"
INTRO = noise(MIB, 13)            # loose, whole and in parts
TRACKS = [noise(512 * KIB, 14), noise(512 * KIB, 15)]  # loose, in parts

BUNDLE = [("index.html", INDEX), ("levels/level1.bin", LEVEL), ("music/theme.ogg", THEME)]
WWW = {"style.css": STYLE, "video/intro.webm": INTRO, "audio/track1.ogg": TRACKS[0], "audio/track2.ogg": TRACKS[1]}
# What the cached mappings of the loose files read in parts hold, once each is made.
MAPPED = len(INTRO) + sum(len(track) for track in TRACKS)

# Each request of a round is played this many times in a row; rounds move the ranges.
REPEAT = 12
ROUNDS = 12

# Growth allowed from the baseline to the end, over some 2,000 requests. Leaking one
# handle per request breaks the first a hundred times over; leaking one response body
# per request breaks the second even when every body is the 14 bytes of a 404 (its
# stream takes about 100 bytes); a view kept per request breaks the third.
MAX_HANDLE_GROWTH = 16
MAX_PRIVATE_GROWTH = 64 * KIB
MAX_MAPPED_GROWTH = 1 * MIB


def round_requests(number):
    """The mixed requests of one round as (step, expected answer); the ranges move with
    the round, so that no two rounds read the same parts."""
    theme_start = number * 37 * KIB
    intro_start = 4096 + number * 29 * KIB
    track_start = number * 19 * KIB
    tail = len(TRACKS[1]) - 1000 - number * 100

    def part(path, mime, data, start, end):
        return request_step(path, range_value=f"bytes={start}-{end}"), partial(mime, data, start, end, False)

    return [
        (request_step("index.html"), ok(HTML, INDEX, False)),
        (request_step("levels/level1.bin"), ok(BINARY, LEVEL, False)),
        part("music/theme.ogg", OGG, THEME, theme_start, theme_start + 16 * KIB - 1),
        (request_step("music/theme.ogg", range_value="bytes=-4096"),
         partial(OGG, THEME, len(THEME) - 4096, len(THEME) - 1, False)),
        (request_step("style.css"), ok(CSS, STYLE, True)),
        (request_step("video/intro.webm"), ok(WEBM, INTRO, True)),
        (request_step("video/intro.webm", range_value="bytes=0-"), partial(WEBM, INTRO, 0, len(INTRO) - 1, True)),
        part("video/intro.webm", WEBM, INTRO, intro_start, intro_start + 16 * KIB - 1),
        part("audio/track1.ogg", OGG, TRACKS[0], track_start, track_start + 8 * KIB - 1),
        (request_step("audio/track2.ogg", range_value=f"bytes={tail}-"),
         partial(OGG, TRACKS[1], tail, len(TRACKS[1]) - 1, False)),
        (request_step("missing.js"), NOT_FOUND),
        (request_step("audio/missing.ogg", range_value="bytes=0-99"), NOT_FOUND),
        (request_step("audio/track1.ogg", range_value=f"bytes={len(TRACKS[0])}-"), unsatisfiable(OGG)),
        (request_step("music/theme.ogg", range_value="bytes=99999999-"), unsatisfiable(OGG)),
    ]


def figures(snapshot):
    return {key: snapshot.get(key) for key in ("privateBytes", "mappedBytes", "handleCount")}


def test_soak(report):
    export = ex.Export("soak", bundle=BUNDLE, www=WWW)
    steps = [{"do": "snapshot"}]
    expected = {}  # step number: (expected answer, repetitions)

    def add_round(number):
        for step, answer in round_requests(number):
            expected[len(steps)] = (answer, REPEAT)
            steps.append(dict(step, repeat=REPEAT))

    # Every path is served once before the baseline, so the cached mappings are in it.
    add_round(0)
    steps.append({"do": "snapshot"})
    first_measured = len(steps)
    for number in range(1, ROUNDS + 1):
        add_round(number)
    steps.append({"do": "snapshot"})
    measured = sum(count for step, (_, count) in expected.items() if step >= first_measured)

    result, trace = export.run(steps, timeout_ms=120000)
    report.equal(result["exitCode"], 0, "exit code")
    report.check(not ex.events(trace, "watchdog"), "the script ran to its end")

    # Every answer, each repetition of each request, is the one it must be.
    answers = {}
    for event in ex.events(trace, "response"):
        if "step" in event:
            answers.setdefault(event["step"], []).append(event)
    for step, (answer, count) in expected.items():
        lines = answers.get(step, [])
        report.equal([line.get("repetition") for line in lines], list(range(count)), f"repetitions of step {step}")
        wrong = [line for line in lines if describe(line) != wanted(answer)]
        if wrong:
            report.equal(describe(wrong[0]), wanted(answer),
                         f"step {step} ({steps[step]['uri']}), repetition {wrong[0].get('repetition')}")

    snapshots = ex.events(trace, "window")
    if not report.equal(len(snapshots), 3, "snapshots at the start, the baseline and the end"):
        return
    start, baseline, end = (figures(s) for s in snapshots)
    print(f"start {start}\nbaseline {baseline}\nend {end}")
    if not report.check(all(isinstance(v, int) for s in (start, baseline, end) for v in s.values()),
                        "every figure reported"):
        return
    growth = {key: end[key] - baseline[key] for key in end}
    print(f"{measured} requests after the baseline; growth {growth}; per request "
          + ", ".join(f"{key} {value / measured:.2f}" for key, value in growth.items()))

    # The readings follow the process: the cached mappings (a file and a mapping handle
    # each, a view of the whole file) have come between the start and the baseline.
    report.check(baseline["mappedBytes"] - start["mappedBytes"] >= MAPPED, "the cached views are in the mapped bytes")
    report.check(baseline["handleCount"] - start["handleCount"] >= 2 * (1 + len(TRACKS)),
                 "the cached mappings' handles are in the handle count")

    report.check(growth["handleCount"] <= MAX_HANDLE_GROWTH,
                 f"handles grew by {growth['handleCount']} over {measured} requests (at most {MAX_HANDLE_GROWTH})")
    report.check(growth["privateBytes"] <= MAX_PRIVATE_GROWTH,
                 f"private bytes grew by {growth['privateBytes']} over {measured} requests "
                 f"(at most {MAX_PRIVATE_GROWTH})")
    report.check(growth["mappedBytes"] <= MAX_MAPPED_GROWTH,
                 f"mapped bytes grew by {growth['mappedBytes']} over {measured} requests (at most {MAX_MAPPED_GROWTH})")


if __name__ == "__main__":
    wh.main(test_soak)
