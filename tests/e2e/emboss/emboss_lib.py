"""What the Emboss drivers share: export folders laid out on disk, the probe program, and
the resources of an executable read back with pefile, independently of the Windows
resource functions. Asset bundles come from tests/e2e/lib/bundles.py."""
import json
import os
import re
import shutil
import struct
import subprocess

import pefile

import wineharness as wh

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
US_ENGLISH = 0x0409
# Text names of resources come back upper-cased from the resource update.
VELLUM_DATA = "VELLUMDATA"

# The Portico.exe of the 64-bit tree, which the drivers copy into their export folders;
# set by each driver from its command line.
PORTICO = None


def group_directory(entries):
    """The RT_GROUP_ICON data for entries, a list of (size, image length, id)."""
    data = struct.pack("<HHH", 0, 1, len(entries))
    for size, length, ident in entries:
        dimension = 0 if size == 256 else size
        data += struct.pack("<BBBBHHIH", dimension, dimension, 0, 0, 0, 0, length, ident)
    return data


def lay_out(folder, files):
    """Writes files, a dict of relative Unix path -> bytes (or "portico" for a copy of
    Portico.exe), below folder."""
    for relative, content in files.items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content == "portico":
            shutil.copyfile(PORTICO, path)
        else:
            with open(path, "wb") as f:
                f.write(content)


def snapshot(folder):
    """Every file below folder: relative Unix path -> bytes."""
    return wh.files_below(folder) or {}


def resources(path):
    """(type, name, language) -> bytes for every resource of an executable; types and
    names are ints for integer ids and str for text names."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        tkey = t.id if t.name is None else str(t.name)
        for n in t.directory.entries:
            nkey = n.id if n.name is None else str(n.name)
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(tkey, nkey, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    pe.close()
    return found


def version_info(path):
    """pefile's own reading of the version resource: (fixed file info fields, the string
    table's key -> value by table id, the translations), or None without one."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        pe.close()
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    fields = {name: getattr(fixed, name) for name in (
        "Signature", "StrucVersion", "FileVersionMS", "FileVersionLS", "ProductVersionMS",
        "ProductVersionLS", "FileFlagsMask", "FileFlags", "FileOS", "FileType", "FileSubtype",
        "FileDateMS", "FileDateLS")}
    tables = {}
    translations = []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    tables[table.LangID.decode()] = [(k.decode(), v.decode()) for k, v in table.entries.items()]
            elif entry.Key == b"VarFileInfo":
                for var in entry.Var:
                    translations.extend(var.entry.values())
    pe.close()
    return fields, tables, translations


def probe(work, request, trace=False):
    """Runs emboss_probe.exe on request (see EmbossProbe.cpp) and returns its response.

    With trace, returns (response, transactions): the resource-update calls the process
    made, from Wine's own "resource" trace channel (see resource_transactions)."""
    request_path = os.path.join(work, "probe-request.json")
    response_path = os.path.join(work, "probe-response.json")
    with open(request_path, "w", encoding="utf-8") as f:
        json.dump(request, f)
    if os.path.exists(response_path):
        os.remove(response_path)
    args = [wh.bin_path("emboss_probe.exe"), wh.to_wine(request_path), wh.to_wine(response_path)]
    if trace:
        result = _run_traced(args)
    else:
        result = wh.run(*args, timeout=240)
    if result.returncode != 0:
        raise wh.HarnessError(f"emboss_probe failed with {result.returncode}: {result.stderr[-2000:].strip()}")
    with open(response_path, encoding="utf-8") as f:
        response = json.load(f)
    return (response, resource_transactions(result.stderr)) if trace else response


def _run_traced(args):
    # The tree's run script silences every Wine channel, so the program is started with
    # the tree's Wine environment directly, with the resource channel on.
    env_script = subprocess.run([os.environ["PORTICO_WINECTL"], os.environ["PORTICO_WINE_DIR"], "env"],
                                capture_output=True, text=True, check=True).stdout
    command = env_script + "export WINEDEBUG=trace+resource\nexec wine \"$@\"\n"
    return subprocess.run(["bash", "-c", command, "bash", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, encoding="utf-8", errors="replace", timeout=240)


_NAME = r'(#[0-9A-Fa-f]{4}|L"[^"]*")'
_BEGIN = re.compile(r':trace:resource:BeginUpdateResourceW L"(.*)", (\d+)$')
_UPDATE = re.compile(r":trace:resource:UpdateResourceW (\S+) " + _NAME + " " + _NAME +
                     r" ([0-9A-Fa-f]{8}) ([0-9A-Fa-f]+) (\d+)$")
_END = re.compile(r":trace:resource:EndUpdateResourceW (\S+) (\d+)$")


def _resource_name(text):
    return int(text[1:], 16) if text.startswith("#") else text[2:-1]


def resource_transactions(trace):
    """The resource-update transactions of a traced run, in order, as dicts:
    {"exe": the path given to BeginUpdateResourceW, lower-cased,
     "calls": [(type, name, language, size or "remove")], "discarded": bool or None}.
    A call with no data and 0 bytes is a removal."""
    transactions = []
    for line in trace.splitlines():
        begin = _BEGIN.search(line)
        if begin:
            path = begin.group(1).replace("\\\\", "\\").lower()
            transactions.append({"exe": path, "calls": [], "discarded": None})
            continue
        update = _UPDATE.search(line)
        if update and transactions:
            kind, name = _resource_name(update.group(2)), _resource_name(update.group(3))
            language, data, size = int(update.group(4), 16), int(update.group(5), 16), int(update.group(6))
            transactions[-1]["calls"].append((kind, name, language, "remove" if data == 0 and size == 0 else size))
            continue
        end = _END.search(line)
        if end and transactions:
            transactions[-1]["discarded"] = end.group(2) != "0"
    return transactions


def app_folder(path):
    """The Windows form of a folder, ending with '\\', as Emboss builds its paths."""
    return wh.to_wine(path) + "\\"
