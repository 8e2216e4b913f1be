"""Portico serving the app's files under its origin, under the stand-in runtime: every
response shape with its exact header text and body bytes, from the bundle and from
"www\\", byte ranges and the 2 MiB cap, whole loose files through a file stream, and
parts of loose files through one cached mapping.

    test_serving.py responses | mapping | unreadable
"""

import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export as ex  # noqa: E402
import wineharness as wh  # noqa: E402

MIB = 1024 * 1024
HTML = "text/html; charset=utf-8"
TEXT = "text/plain; charset=utf-8"
CSS = "text/css; charset=utf-8"
PNG = "image/png"
BINARY = "application/octet-stream"


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def ok(mime, body, from_file):
    return {"status": 200, "reason": "OK",
            "headers": f"Cache-Control: no-store\nContent-Type: {mime}\nAccept-Ranges: bytes\nContent-Length: {len(body)}",
            "body": body, "fromFile": from_file}


def partial(mime, data, start, end, from_file):
    body = data[start:end + 1]
    return {"status": 206, "reason": "Partial Content",
            "headers": f"Cache-Control: no-store\nContent-Type: {mime}\nAccept-Ranges: bytes\n"
                       f"Content-Range: bytes {start}-{end}/{len(data)}\nContent-Length: {len(body)}",
            "body": body, "fromFile": from_file}


def unsatisfiable(mime):
    return {"status": 416, "reason": "Range Not Satisfiable",
            "headers": f"Cache-Control: no-store\nContent-Type: {mime}\nAccept-Ranges: bytes", "body": None}


NOT_FOUND = {"status": 404, "reason": "Not Found", "headers": "Cache-Control: no-store",
             "body": b"File not found", "fromFile": False}
TOO_LARGE = {"status": 500, "reason": "Internal Server Error", "headers": "Cache-Control: no-store", "body": None}

INDEX = b"<!doctype html><title>bundle</title>"
CSS_TEXT = b"body { color: red }"
BIG = noise(3 * MIB, 1)       # in the bundle
MEGA = noise(MIB, 2)          # loose
LARGE = noise(3 * MIB, 3)     # loose
LONG_ESCAPED = "long/" + "a" * 2100 + "%41"  # unescaped, longer than the 2,047-unit buffer
LONG_SHORTER = "long/" + "a" * 2000 + "%41"  # unescaped, it fits

BUNDLE = [
    ("index.html", INDEX),
    ("both.txt", b"from the bundle"),
    ("price\u20ac.png", b"\x89PNG euro"),
    ("my file.png", b"\x89PNG space"),
    ("data.json?v=2", b'{"v":2}'),
    ("big.bin", BIG),
    ("empty.txt", b""),
    ("../outside.txt", b"a bundle entry whose name starts with dots"),
    (LONG_ESCAPED, b"looked up still escaped"),
    ("long/" + "a" * 2000 + "A", b"looked up unescaped"),
]
WWW = {
    "both.txt": b"from www",
    "page.css": CSS_TEXT,
    "Mixed Case.TXT": b"loose names follow the file system",
    "mega.bin": MEGA,
    "large.bin": LARGE,
    "empty.dat": b"",
    "sub/inner.txt": b"inner",
}


def row(name, path, expected, method="GET", range_value=None):
    return {"name": name, "path": path, "method": method, "range": range_value, "expected": expected}


RESPONSES = [
    row("bundle entry", "index.html", ok(HTML, INDEX, False)),
    row("bundle before www", "both.txt", ok(TEXT, b"from the bundle", False)),
    row("bundle names are case-sensitive", "Index.html", NOT_FOUND),
    row("whole loose file", "page.css", ok(CSS, CSS_TEXT, True)),
    row("loose names follow the file system", "mixed%20case.txt", ok(TEXT, WWW["Mixed Case.TXT"], True)),
    row("loose file in a folder", "sub/inner.txt", ok(TEXT, b"inner", True)),
    row("escaped space", "my%20file.png", ok(PNG, b"\x89PNG space", False)),
    row("escaped UTF-8", "price%E2%82%AC.png", ok(PNG, b"\x89PNG euro", False)),
    row("query is part of the name", "index.html?v=2", NOT_FOUND),
    row("query in a bundle name", "data.json?v=2", ok(BINARY, b'{"v":2}', False)),
    row("unescaped text too long: looked up escaped", LONG_ESCAPED, ok(BINARY, b"looked up still escaped", False)),
    row("unescaped text that fits", LONG_SHORTER, ok(BINARY, b"looked up unescaped", False)),
    row("POST like GET", "page.css", ok(CSS, CSS_TEXT, True), method="POST"),
    row("HEAD like GET", "index.html", ok(HTML, INDEX, False), method="HEAD"),
    row("OPTIONS like GET", "big.bin", partial(BINARY, BIG, 10, 19, False), method="OPTIONS",
        range_value="bytes=10-19"),
    row("bundle range cut to 2 MiB", "big.bin", partial(BINARY, BIG, 0, 2 * MIB - 1, False), range_value="bytes=0-"),
    row("bundle range to the end", "big.bin", partial(BINARY, BIG, 3145000, 3 * MIB - 1, False),
        range_value="bytes=3145000-"),
    row("bundle suffix range", "big.bin", partial(BINARY, BIG, 3 * MIB - 5, 3 * MIB - 1, False),
        range_value="bytes=-5"),
    row("one byte", "index.html", partial(HTML, INDEX, 0, 0, False), range_value="bytes=0-0"),
    row("loose range of the whole file: file stream", "mega.bin", partial(BINARY, MEGA, 0, MIB - 1, True),
        range_value="bytes=0-"),
    row("loose part: mapped", "mega.bin", partial(BINARY, MEGA, 1000, 1999, False), range_value="bytes=1000-1999"),
    row("loose range cut to 2 MiB", "large.bin", partial(BINARY, LARGE, 0, 2 * MIB - 1, False),
        range_value="bytes=0-"),
    row("range value trimmed", "page.css", partial(CSS, CSS_TEXT, 2, 4, False), range_value="  bytes=2-4\t"),
    row("range on a missing file", "missing.txt", NOT_FOUND, range_value="bytes=0-"),
    row("range past the end", "page.css", unsatisfiable(CSS), range_value="bytes=100-200"),
    row("range with another unit", "index.html", unsatisfiable(HTML), range_value="Bytes=0-1"),
    row("empty loose file", "empty.dat", ok(BINARY, b"", True)),
    row("empty loose file, range", "empty.dat", unsatisfiable(BINARY), range_value="bytes=0-"),
    row("empty bundle entry", "empty.txt", ok(TEXT, b"", False)),
    row("missing file", "nothing-here.js", NOT_FOUND),
    row("parent by '/'", "../package.json", NOT_FOUND),
    row("parent by escaped '\\'", "..%5Cpackage.json", NOT_FOUND),
    row("parent through a folder", "sub/../../package.json", NOT_FOUND),
    row("parent by escaped separators", "sub%2F..%2F..%2Fpackage.json", NOT_FOUND),
    row("parent by escaped dots", "%2E%2E/package.json", NOT_FOUND),
    row("bundle entry named with dots", "../outside.txt",
        ok(TEXT, b"a bundle entry whose name starts with dots", False)),
    row("folder", "sub", NOT_FOUND),
    row("folder with a slash", "sub/", NOT_FOUND),
    row("folder with a range", "sub", NOT_FOUND, range_value="bytes=0-"),
    row("the content folder itself", "", NOT_FOUND),
    row("loose file of 2 GiB", "huge.bin", TOO_LARGE),
]


def describe(response):
    """What a response trace line says, in the form of the expected rows."""
    if response is None:
        return None
    has_body = response.get("hasBody")
    return {"status": response.get("status"), "reason": response.get("reason"), "headers": response.get("headers"),
            "bodyLength": response.get("bodyLength") if has_body else None,
            "bodySha256": response.get("bodySha256") if has_body else None,
            "fromFile": response.get("bodyFromFile") if has_body else None}


def wanted(expected):
    body = expected["body"]
    return {"status": expected["status"], "reason": expected["reason"], "headers": expected["headers"],
            "bodyLength": None if body is None else len(body),
            "bodySha256": None if body is None else ex.sha256(body),
            "fromFile": None if body is None else expected["fromFile"]}


def request_step(path, method="GET", range_value=None):
    step = {"do": "request", "uri": ex.ORIGIN + path, "method": method}
    if range_value is not None:
        step["headers"] = {"Range": range_value}
    return step


def responses_by_step(trace):
    return {e["step"]: e for e in trace if e.get("event") == "response" and "step" in e}


def test_responses(report):
    export = ex.Export("serving-responses", bundle=BUNDLE, www=WWW)
    # A sparse file: its size does not fit the 32-bit sizes of the responses.
    with open(export.www("huge.bin"), "wb") as f:
        f.truncate(2 ** 31)
    steps = [request_step(r["path"], r["method"], r["range"]) for r in RESPONSES]
    result, trace = export.run(steps)
    report.equal(result["exitCode"], 0, "exit code")
    responses = responses_by_step(trace)

    def body(case):
        number = RESPONSES.index(case)
        report.equal(describe(responses.get(number)), wanted(case["expected"]), "response")

    report.cases(RESPONSES, body)


def test_mapping(report):
    """Parts of a loose file come from one mapping made at the first partial request and
    kept under its request path: once the file on disk has been replaced, the same path
    still serves the old bytes, while another spelling of the path and a whole-file
    request see the new file. A file that grows in place after it was mapped (a writer
    outside Windows' sharing rules can do that) is served from the view only as far as
    the view holds: a part past it is a 500, never a read beyond the view."""
    old, new = noise(MIB, 4), noise(MIB, 5)
    grown = noise(2 * MIB, 7)
    export = ex.Export("serving-mapping", www={"index.html": b"<p>index</p>", "cached.bin": old,
                                               "grown.bin": grown[:MIB]})
    steps = [
        request_step("cached.bin", range_value="bytes=1000-1999"),
        request_step("grown.bin", range_value="bytes=10-19"),
        {"do": "wait", "ms": 4000},
        request_step("cached.bin", range_value="bytes=5000-5999"),
        request_step("CACHED.BIN", range_value="bytes=5000-5999"),
        request_step("cached.bin"),
        request_step("grown.bin", range_value=f"bytes={MIB - 100}-{MIB + 99}"),
        request_step("grown.bin", range_value=f"bytes={MIB - 100}-{MIB - 1}"),
    ]
    outcome = {}
    runner = threading.Thread(target=lambda: outcome.update(zip(("result", "trace"), export.run(steps))))
    runner.start()

    # During the wait: replace one file, as a new file under the same name (the open
    # mapping keeps the old one alive), and append to the other in place.
    deadline = time.monotonic() + 30
    while 1 not in responses_by_step(wh.read_jsonl(export.trace_path)) and time.monotonic() < deadline:
        time.sleep(0.05)
    replacement = export.www("cached.bin.new")
    with open(replacement, "wb") as f:
        f.write(new)
    os.replace(replacement, export.www("cached.bin"))
    with open(export.www("grown.bin"), "ab") as f:
        f.write(grown[MIB:])
    changed_in_time = 3 not in responses_by_step(wh.read_jsonl(export.trace_path))
    runner.join()

    report.check(changed_in_time, "the files were changed only after the second partial request")
    report.equal(outcome.get("result", {}).get("exitCode"), 0, "exit code")
    responses = responses_by_step(outcome.get("trace", []))
    past_view = dict(partial(BINARY, grown, MIB - 100, MIB + 99, False), status=500, reason="Internal Server Error",
                     body=None)
    expected = {
        0: partial(BINARY, old, 1000, 1999, False),
        1: partial(BINARY, grown[:MIB], 10, 19, False),
        3: partial(BINARY, old, 5000, 5999, False),
        4: partial(BINARY, new, 5000, 5999, False),
        5: ok(BINARY, new, True),
        6: past_view,
        7: partial(BINARY, grown, MIB - 100, MIB - 1, False),
    }
    for number, response in expected.items():
        report.equal(describe(responses.get(number)), wanted(response), f"response to step {number}")


def wait_until(condition, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()


def test_unreadable(report):
    """A loose file that exists but that Portico cannot open (another process holds it
    without sharing): a part of it is a 500 with the partial headers, a whole request
    keeps its status and headers without a body, and nothing is cached, so the same
    part is served once the file can be opened again."""
    data = noise(64 * 1024, 6)
    export = ex.Export("serving-unreadable", www={"index.html": b"<p>index</p>", "locked.bin": data})
    locked = export.www("locked.bin")
    holder = threading.Thread(target=lambda: wh.run(wh.bin_path("hold_file.exe"), wh.to_wine(locked)))
    holder.start()
    if not report.check(wait_until(lambda: os.path.exists(locked + ".held")), "file held"):
        open(locked + ".release", "w").close()
        holder.join()
        return

    steps = [
        request_step("locked.bin", range_value="bytes=10-19"),
        request_step("locked.bin"),
        request_step("locked.bin", range_value="bytes=0-"),
        {"do": "wait", "ms": 5000},
        request_step("locked.bin", range_value="bytes=10-19"),
    ]
    outcome = {}
    runner = threading.Thread(target=lambda: outcome.update(zip(("result", "trace"), export.run(steps))))
    runner.start()
    wait_until(lambda: 2 in responses_by_step(wh.read_jsonl(export.trace_path)))
    open(locked + ".release", "w").close()
    holder.join()
    released_in_time = 4 not in responses_by_step(wh.read_jsonl(export.trace_path))
    runner.join()

    report.check(released_in_time, "the file was released before the last request")
    report.equal(outcome.get("result", {}).get("exitCode"), 0, "exit code")
    responses = responses_by_step(outcome.get("trace", []))
    failed_part = dict(partial(BINARY, data, 10, 19, False), status=500, reason="Internal Server Error", body=None)
    expected = {
        0: failed_part,
        1: dict(ok(BINARY, data, True), body=None),
        2: dict(partial(BINARY, data, 0, len(data) - 1, True), body=None),
        4: partial(BINARY, data, 10, 19, False),
    }
    for number, response in expected.items():
        report.equal(describe(responses.get(number)), wanted(response), f"response to step {number}")


GROUPS = {"responses": test_responses, "mapping": test_mapping, "unreadable": test_unreadable}

if __name__ == "__main__":
    wh.main(GROUPS[sys.argv[1]])
