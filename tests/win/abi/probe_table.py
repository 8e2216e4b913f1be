#!/usr/bin/python3
"""Writes the names that AbiProbe.cpp probes, as X-macro lists, from the published
WebView2 interface (abi.json): every interface, every method of each, every
enumeration and enumerator, the structures and their fields. Only names: the values
that the probe prints are the compiler's, read from our declarations.

    probe_table.py ABI_JSON OUTPUT

Standard library only: runs on Debian's /usr/bin/python3.
"""

import json
import sys


def macro(name, entries):
    lines = [f"#define {name}(X)"] + [f"  X({', '.join(entry)})" for entry in entries]
    return " \\\n".join(lines) + "\n"


def main(abi_path, output):
    with open(abi_path, encoding="utf-8") as f:
        abi = json.load(f)
    interfaces = sorted(abi["interfaces"])
    text = "// Written at build time by probe_table.py from abi.json: the names to probe.\n\n"
    text += macro("ABI_INTERFACES", [(name,) for name in interfaces])
    text += macro("ABI_METHODS", [(name, method["name"]) for name in interfaces
                                  for method in abi["interfaces"][name]["methods"]])
    text += macro("ABI_ENUMS", [(name,) for name in sorted(abi["enums"])])
    text += macro("ABI_ENUMERATORS", [(name, enumerator) for name in sorted(abi["enums"])
                                      for enumerator in sorted(abi["enums"][name])])
    text += macro("ABI_STRUCTS", [(name,) for name in sorted(abi["structs"])])
    text += macro("ABI_FIELDS", [(name, field) for name in sorted(abi["structs"])
                                 for field, _ in abi["structs"][name]])
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
