#!/usr/bin/python3
"""Our WebView2 declarations carry the published binary interface.

Runs abi_probe.exe (compiled against platform/webview2/include/WebView2.h) under Wine
and compares what the compiler made of the declarations with the repo's copy of the
published data, platform/webview2/abi/abi.json: every interface's id (__uuidof and
IID_ constant), its bases, the length of its vtable, every method's slot, the interface
that declares it and how the calling convention passes each of its parameters, every
enumeration's size and enumerator's value, the structures' sizes and field offsets.
Every mismatch is reported.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.environ["PORTICO_SOURCE_DIR"], "tests", "e2e", "lib"))
import wineharness as wh  # noqa: E402

# Sizes of the field types that the published structures use.
FIELD_SIZES = {"BYTE": 1, "UINT16": 2, "INT32": 4, "UINT32": 4, "BOOL": 4, "INT64": 8, "UINT64": 8, "double": 8}

# How the x64 calling convention passes the published parameter types that are neither
# pointers, enumerations nor published structures, in the probe's terms (AbiProbe.cpp).
PASSED_AS = {"BOOL": "int4", "INT32": "int4", "UINT32": "int4", "HRESULT": "int4", "INT64": "int8",
             "UINT64": "int8", "double": "float8", "LPCWSTR": "int8", "HWND": "int8", "POINT": "int8",
             "RECT": "copy16"}


def expected_bases(interfaces, name):
    bases = ["IUnknown"]
    base = interfaces[name]["base"]
    while base != "IUnknown":
        bases.append(base)
        base = interfaces[base]["base"]
    return sorted(bases)


def expected_layout(fields):
    """(size, {field: (offset, size)}) of a structure laid out with natural alignment."""
    offset, align, layout = 0, 1, {}
    for field, ctype in fields:
        if ctype not in FIELD_SIZES:
            raise wh.HarnessError(f"no size known for field type {ctype}")
        size = FIELD_SIZES[ctype]
        offset = (offset + size - 1) // size * size
        layout[field] = (offset, size)
        offset += size
        align = max(align, size)
    return (offset + align - 1) // align * align, layout


def passed_as(ctype, abi):
    """How a parameter of a published type is passed: "int", "float" or "copy" and its
    size in bytes."""
    if ctype.endswith("*"):
        return "int8"
    if ctype in abi["structs"]:
        size, _ = expected_layout(abi["structs"][ctype])
        return f"int{size}" if size in (1, 2, 4, 8) else f"copy{size}"
    if ctype.startswith("COREWEBVIEW2_"):
        return "int4"  # an enumeration
    if ctype not in PASSED_AS:
        raise wh.HarnessError(f"no way of passing known for parameter type {ctype}")
    return PASSED_AS[ctype]


def probe():
    result = wh.run(wh.bin_path("abi_probe.exe"))
    if result.returncode != 0:
        raise wh.HarnessError(f"abi_probe.exe failed with {result.returncode}: {result.stderr.strip()!r}")
    found = {}
    for line in result.stdout.splitlines():
        if line.strip():
            record = json.loads(line)
            key = tuple(record[k] for k in ("kind", "interface", "method", "enum", "name", "struct", "field")
                        if k in record)
            found[key] = record
    return found


def test(report):
    with open(wh.source_path("platform", "webview2", "abi", "abi.json"), encoding="utf-8") as f:
        abi = json.load(f)
    found = probe()
    probed = {"interface ids": 0, "bases": 0, "method slots": 0, "enumerators": 0, "structures": 0}

    def measured(*key):
        record = found.get(key)
        report.check(record is not None, f"{' '.join(key[1:])}: not probed")
        return record

    interfaces = abi["interfaces"]
    for name, entry in sorted(interfaces.items()):
        record = measured("interface", name)
        if record is None:
            continue
        report.equal(record["uuidof"], entry["iid"], f"{name}: __uuidof")
        report.equal(record["iidConstant"], entry["iid"], f"{name}: IID_{name}")
        report.equal(sorted(record["bases"]), expected_bases(interfaces, name), f"{name}: bases")
        last = entry["methods"][-1]["slot"] if entry["methods"] else entry["firstSlot"] - 1
        report.equal(record["slots"], last + 1, f"{name}: vtable length")
        probed["interface ids"] += 1
        probed["bases"] += 1
        for method in entry["methods"]:
            record = measured("method", name, method["name"])
            if record is None:
                continue
            report.equal(record["slot"], method["slot"], f"{name}::{method['name']}: slot")
            report.check(record["declaredHere"], f"{name}::{method['name']}: declared in another interface")
            report.equal(record["parameters"], [passed_as(p, abi) for p in method["params"]],
                         f"{name}::{method['name']}: parameters passed as")
            probed["method slots"] += 1

    for enum, enumerators in sorted(abi["enums"].items()):
        record = measured("enum", enum)
        if record is not None:
            report.equal(record["size"], 4, f"{enum}: size")
        for enumerator, value in sorted(enumerators.items()):
            record = measured("enumerator", enum, enumerator)
            if record is None:
                continue
            report.equal(record["value"], value, f"{enumerator}: value")
            report.check(record["ofType"], f"{enumerator}: not of type {enum}")
            probed["enumerators"] += 1

    for struct, fields in sorted(abi["structs"].items()):
        size, layout = expected_layout(fields)
        record = measured("struct", struct)
        if record is not None:
            report.equal(record["size"], size, f"{struct}: size")
        for field, (offset, field_size) in layout.items():
            record = measured("field", struct, field)
            if record is not None:
                report.equal((record["offset"], record["size"]), (offset, field_size),
                             f"{struct}.{field}: (offset, size)")
        probed["structures"] += 1

    print("probed: " + ", ".join(f"{count} {what}" for what, count in probed.items()))


wh.main(test)
