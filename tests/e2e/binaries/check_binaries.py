"""Checks a built Portico.exe or Emboss.exe as Windows will see it."""
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WIN7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
WIN8 = "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"
WIN81 = "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"
WIN10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def resources(pe):
    """(type, name, language) -> bytes for every resource of the file."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        tkey = t.id if t.id is not None else str(t.name)
        for n in t.directory.entries:
            nkey = n.id if n.id is not None else str(n.name)
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(tkey, nkey, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return found


def manifest_settings(text):
    root = ET.fromstring(text)
    level = root.find(f".//{{{ASM_V3}}}requestedExecutionLevel")
    oses = {e.get("Id").lower() for e in root.iter(f"{{{COMPAT}}}supportedOS")}
    settings = {}
    for ws in root.iter(f"{{{ASM_V3}}}windowsSettings"):
        for child in ws:
            settings[child.tag.split("}")[1]] = (child.text or "").strip()
    return (level.get("level") if level is not None else None), oses, settings


def main(kind, path):
    pe = pefile.PE(path)
    machine = pe.FILE_HEADER.Machine
    want_machine = 0x8664 if kind == "portico" else 0x14C
    check(machine == want_machine, f"machine {machine:#x}, wanted {want_machine:#x}")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "not a Windows GUI program")

    res = resources(pe)
    manifests = [v for (t, n, l), v in res.items() if t == 24]
    check(len(manifests) == 1, f"{len(manifests)} manifests")
    if manifests:
        level, oses, settings = manifest_settings(manifests[0])
        check(level == "asInvoker", f"execution level {level}")
        check(settings.get("dpiAware") == "true", "not DPI-aware")
        if kind == "portico":
            check(oses == {WIN10}, f"supported OS {oses}")
            check(settings.get("activeCodePage") == "UTF-8", "no UTF-8 code page")
            check(settings.get("heapType") == "SegmentHeap", "no segment heap")
        else:
            check(oses == {WIN7, WIN8, WIN81, WIN10}, f"supported OS {oses}")
    others = [k for k in res if k[0] != 24]
    check(not others, f"resources besides the manifest: {others}")

    if kind == "portico":
        exports = {}
        if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
            for sym in pe.DIRECTORY_ENTRY_EXPORT.symbols:
                if sym.name:
                    exports[sym.name.decode()] = sym.address
        for name in ("NvOptimusEnablement", "AmdPowerXpressRequestHighPerformance"):
            if name not in exports:
                failures.append(f"{name} not exported")
                continue
            value = struct.unpack("<I", pe.get_data(exports[name], 4))[0]
            check(value == 1, f"{name} = {value}")
        # The vendor's loader beside it on Windows answers exactly these names.
        loader = [sym.name.decode() if sym.name else f"ordinal {sym.ordinal}"
                  for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
                  if entry.dll.decode().lower() == "webview2loader.dll" for sym in entry.imports]
        check(sorted(loader) == ["CreateCoreWebView2EnvironmentWithOptions",
                                 "GetAvailableCoreWebView2BrowserVersionString"],
              f"imports from WebView2Loader.dll: {loader}")

    # No symbols and no debug sections: they would ship in every exported app. A
    # section name longer than eight bytes is written "/<offset>" into the string table
    # that follows the (empty) symbol table; the 32-bit unwind tables' ".eh_frame" is one.
    # Portico is resource-updated on the user's machine, which moves what follows its
    # resources and keeps no string table in step: it must have none at all.
    header = pe.FILE_HEADER
    check(header.NumberOfSymbols == 0, f"a symbol table of {header.NumberOfSymbols} symbols")
    if kind == "portico":
        check(header.PointerToSymbolTable == 0, "a string table")
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and header.PointerToSymbolTable:
            at = strings + int(name[1:])
            name = pe.__data__[at:pe.__data__.find(b"\0", at)]
        names.append(name.decode("latin-1"))
    debug = [n for n in names if n.startswith((".debug", ".zdebug"))]
    check(not debug, f"debug sections {debug}")

    for f in failures:
        print("FAIL:", f)
    print(f"{kind}: {'ok' if not failures else 'failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
