#!/usr/bin/python3
"""Writes our WebView2 declarations from the published binary interface.

Inputs, beside this script:
  abi.json        the published interface: every interface's id, base and methods in
                  vtable order (with ABI-level parameter types), the enumerations and
                  the structure (see README.md);
  signatures.txt  the typed signatures of the methods that Portico, the stand-in
                  runtime or their tests call, and what the header adds for readers
                  (comments, flag enumerations).

Outputs (committed; the build uses them as they are):
  ../include/WebView2.h               every interface with every slot, in slot order,
                                      under its published name; the enumerations and
                                      the structure; the loader functions;
  ../../webview2-standin/Unimplemented.h
                                      for each interface, a class whose every method
                                      reports itself as not emulated: the base of the
                                      stand-in runtime's objects.

A method with a typed signature is declared with it, after the signature has been
checked against the published one (same arity, ABI-compatible types); every other
method gets ABI-level types. Any mismatch stops the generator with every fault listed.

    generate.py           writes the outputs
    generate.py --check   writes nothing; fails when an output differs from what the
                          inputs give (a stale or hand-edited file)

Standard library only: runs on Debian's /usr/bin/python3.
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ABI = os.path.join(HERE, "abi.json")
SIGNATURES = os.path.join(HERE, "signatures.txt")
HEADER = os.path.normpath(os.path.join(HERE, "..", "include", "WebView2.h"))
UNIMPLEMENTED = os.path.normpath(os.path.join(HERE, "..", "..", "webview2-standin", "Unimplemented.h"))

# Interfaces of the platform that a typed signature may pass where the data says "an
# interface pointer".
PLATFORM_INTERFACES = {"IUnknown", "IStream"}

# Integer types that a typed signature may use for the data's 32-bit ones.
SAME_AS = {
    "INT32": {"INT32", "INT", "int", "LONG"},
    "UINT32": {"UINT32", "UINT", "DWORD", "ULONG"},
    "INT64": {"INT64", "EventRegistrationToken"},
    "LPCWSTR": {"LPCWSTR", "PCWSTR"},
    "LPWSTR": {"LPWSTR", "PWSTR"},
}


class Fault(Exception):
    pass


def natural_key(name):
    """Orders ICoreWebView2_2 before ICoreWebView2_10."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


# ---------------------------------------------------------------------------------
# Inputs


class Signatures:
    """The parsed signatures.txt.

    Lines: '#' comments of the table itself; '//' comments, copied into the header
    before the entry that follows; 'Interface::Method(Type name, ...)', a typed
    signature; 'flags ENUM' (hexadecimal values and the flag operators), 'hex ENUM'
    (hexadecimal values) or a bare interface or enumeration name, which takes the
    comments before it."""

    def __init__(self, path):
        self.methods = {}     # (interface, method) -> [(type, name)]
        self.comments = {}    # interface, enumeration or (interface, method) -> [lines]
        self.flags = set()
        self.hex = set()
        self.faults = []
        pending = []
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = raw.strip()
                where = f"{os.path.basename(path)}:{number}"
                if not line or line.startswith("#"):
                    continue
                if line.startswith("//"):
                    pending.append(line)
                    continue
                key = self._entry(line, where)
                if key is None:
                    pending = []
                    continue
                if pending:
                    self.comments[key] = pending
                pending = []
        if pending:
            self.faults.append(f"{os.path.basename(path)}: comment at the end attaches to nothing")

    def _entry(self, line, where):
        match = re.fullmatch(r"(\w+)::(\w+)\((.*)\)", line)
        if match:
            interface, method, params = match.groups()
            key = (interface, method)
            if key in self.methods:
                self.faults.append(f"{where}: {interface}::{method} given twice")
                return None
            parsed = []
            for param in (p.strip() for p in params.split(",") if p.strip()):
                typed = re.fullmatch(r"(.*?[\w*])\s*\b(\w+)", param)
                if not typed or not typed.group(1).strip():
                    self.faults.append(f"{where}: parameter {param!r} needs a type and a name")
                    return None
                parsed.append((typed.group(1).replace(" ", ""), typed.group(2)))
            self.methods[key] = parsed
            return key
        match = re.fullmatch(r"(?:(flags|hex)\s+)?(\w+)", line)
        if match:
            kind, name = match.groups()
            if kind == "flags":
                self.flags.add(name)
            elif kind == "hex":
                self.hex.add(name)
            return name
        self.faults.append(f"{where}: not an entry: {line!r}")
        return None


def compatible(typed, published, abi):
    """Whether a typed parameter type passes what the published ABI type passes."""
    interfaces = set(abi["interfaces"]) | PLATFORM_INTERFACES
    if published == "void*":
        return typed.endswith("*") and typed[:-1] in interfaces
    if published == "void**":
        return typed == "void**" or (typed.endswith("**") and typed[:-2] in interfaces)
    pointers = len(published) - len(published.rstrip("*"))
    base = published.rstrip("*")
    if typed.count("*") != pointers or typed.rstrip("*") + "*" * pointers != typed:
        return False
    typed_base = typed.rstrip("*")
    if base in abi["enums"]:
        return typed_base == base
    if base.startswith("COREWEBVIEW2_") and base not in abi["structs"]:
        # An enumeration that these declarations do not spell out: a 32-bit value.
        return typed_base in SAME_AS["INT32"] | SAME_AS["UINT32"]
    return typed_base in SAME_AS.get(base, {base})


def abi_level(published, method, abi):
    """The declaration type of a parameter that no typed signature gives."""
    pointers = "*" * (len(published) - len(published.rstrip("*")))
    base = published.rstrip("*")
    if published == "void*":
        return "IUnknown*"
    if published == "void**":
        return "void**"
    if base == "INT64" and method.startswith(("add_", "remove_")):
        return "EventRegistrationToken" + pointers
    if base.startswith("COREWEBVIEW2_") and base not in abi["enums"] and base not in abi["structs"]:
        return "INT32" + pointers
    return published


def check(abi, signatures):
    faults = list(signatures.faults)
    interfaces = abi["interfaces"]
    for (interface, method), params in sorted(signatures.methods.items()):
        if interface not in interfaces:
            faults.append(f"{interface}::{method}: no such interface")
            continue
        published = next((m for m in interfaces[interface]["methods"] if m["name"] == method), None)
        if published is None:
            faults.append(f"{interface}::{method}: no such method")
            continue
        if len(params) != len(published["params"]):
            faults.append(f"{interface}::{method}: {len(params)} parameters, published {len(published['params'])}")
            continue
        for index, ((typed, name), expected) in enumerate(zip(params, published["params"])):
            if not compatible(typed, expected, abi):
                faults.append(f"{interface}::{method}: parameter {index + 1} ({name}) is {typed},"
                              f" published {expected}")
    names = set(interfaces) | set(abi["enums"])
    for key in signatures.comments:
        if isinstance(key, str) and key not in names:
            faults.append(f"{key}: comment for no interface or enumeration")
    for name in signatures.flags | signatures.hex:
        if name not in abi["enums"]:
            faults.append(f"{name}: no such enumeration")
    for name, entry in interfaces.items():
        slots = [m["slot"] for m in entry["methods"]]
        if slots != list(range(entry["firstSlot"], entry["firstSlot"] + len(slots))):
            faults.append(f"{name}: slots {slots} do not follow on from {entry['firstSlot']}")
        base = entry["base"]
        expected = 3 if base == "IUnknown" else last_slot(interfaces, base) + 1
        if entry["firstSlot"] != expected:
            faults.append(f"{name}: first slot {entry['firstSlot']}, but its base ends before {expected}")
        if any(m["ret"] != "HRESULT" for m in entry["methods"]):
            faults.append(f"{name}: a method that returns no HRESULT")
    if faults:
        raise Fault("\n".join(faults))


def last_slot(interfaces, name):
    entry = interfaces[name]
    if entry["methods"]:
        return entry["methods"][-1]["slot"]
    return entry["firstSlot"] - 1


# ---------------------------------------------------------------------------------
# Order of declaration: each root interface, then what derives from it, each level
# after its base.


def ordered_interfaces(interfaces):
    children = {}
    for name, entry in interfaces.items():
        children.setdefault(entry["base"], []).append(name)
    order = []

    def visit(name):
        order.append(name)
        for child in sorted(children.get(name, []), key=natural_key):
            visit(child)

    for root in sorted(children.get("IUnknown", []), key=natural_key):
        visit(root)
    return order


def chain(interfaces, name):
    """The interface and its bases, IUnknown excluded, from the root down."""
    levels = []
    while name != "IUnknown":
        levels.append(name)
        name = interfaces[name]["base"]
    return list(reversed(levels))


def iid_macro_arguments(iid):
    parts = iid.split("-")
    data4 = parts[3] + parts[4]
    return ", ".join([f"0x{parts[0]}", f"0x{parts[1]}", f"0x{parts[2]}"]
                     + [f"0x{data4[i:i + 2]}" for i in range(0, 16, 2)])


def parameters(interface, method, abi, signatures, with_names=True):
    typed = signatures.methods.get((interface, method["name"]))
    if typed is not None:
        return ", ".join(f"{t} {n}" if with_names else t for t, n in typed)
    return ", ".join(abi_level(p, method["name"], abi) for p in method["params"])


# ---------------------------------------------------------------------------------
# WebView2.h


HEADER_TOP = """\
// Declarations of the WebView2 COM interfaces, enumerations and loader functions, as
// published: every interface's id, base and vtable, every enumerator's value and the
// structure's layout come from abi/abi.json, so that Portico built against them drives
// a real WebView2 runtime. Methods that Portico, the stand-in runtime or their tests
// call have typed signatures (abi/signatures.txt); every other slot is declared in its
// place under its published name with ABI-level types (an interface pointer passed in
// as IUnknown*, an interface handed out as void**, an enumeration not spelled out here
// as a 32-bit integer).
//
// Generated by abi/generate.py: edit its inputs and run it, not this file.

#ifndef PORTICO_WEBVIEW2_H
#define PORTICO_WEBVIEW2_H

#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

// Defines IID_<itf> and makes __uuidof(<itf>) (and so IID_PPV_ARGS and ComPtr::As) work.
#define PORTICO_WEBVIEW2_IID(itf, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \\
  EXTERN_C const IID DECLSPEC_SELECTANY IID_##itf = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \\
  __CRT_UUID_DECL(itf, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
"""

HEADER_LOADER = """\
// ---------------------------------------------------------------------------------
// Loader functions (WebView2Loader.dll)

// Creates the environment asynchronously: the handler runs later, on the calling
// thread, from its message loop. browserExecutableFolder null means the installed
// (evergreen) runtime; a relative folder is resolved against the executable's folder.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* environmentOptions,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

// Sets *versionInfo to the runtime's version (free it with CoTaskMemFree), or to null
// when no usable runtime exists.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);

#endif  // PORTICO_WEBVIEW2_H
"""

RULE = "// ---------------------------------------------------------------------------------"


def enumerator_value(value, name, signatures):
    if name in signatures.flags or name in signatures.hex:
        return f"0x{value & 0xFFFFFFFF:X}"
    return str(value)


def header(abi, signatures):
    out = [HEADER_TOP, RULE, "// Enumerations and structures", ""]
    for name in sorted(abi["enums"]):
        out.extend(signatures.comments.get(name, []))
        out.append(f"typedef enum {name} {{")
        for enumerator, value in sorted(abi["enums"][name].items(), key=lambda item: (item[1] & 0xFFFFFFFF, item[0])):
            out.append(f"  {enumerator} = {enumerator_value(value, name, signatures)},")
        out.append(f"}} {name};")
        if name in signatures.flags:
            out += ["#ifdef __cplusplus", f"DEFINE_ENUM_FLAG_OPERATORS({name})", "#endif"]
        out.append("")
    for name in sorted(abi["structs"]):
        out.extend(signatures.comments.get(name, []))
        out.append(f"typedef struct {name} {{")
        out += [f"  {ctype} {field};" for field, ctype in abi["structs"][name]]
        out += [f"}} {name};", ""]

    order = ordered_interfaces(abi["interfaces"])
    out += [RULE, "// Interfaces", ""]
    out += [f"struct {name};" for name in order]
    out.append("")
    for name in order:
        entry = abi["interfaces"][name]
        out.extend(signatures.comments.get(name, []))
        methods = entry["methods"]
        if not methods:
            out.append(f"struct {name} : public {entry['base']} {{}};")
        else:
            out.append(f"struct {name} : public {entry['base']} {{")
            for method in methods:
                out += ["  " + c for c in signatures.comments.get((name, method["name"]), [])]
                out.append(f"  virtual {method['ret']} STDMETHODCALLTYPE {method['name']}"
                           f"({parameters(name, method, abi, signatures)}) = 0;")
            out.append("};")
        out.append(f"PORTICO_WEBVIEW2_IID({name}, {iid_macro_arguments(entry['iid'])})")
        out.append("")
    out.append(HEADER_LOADER)
    return "\n".join(out)


# ---------------------------------------------------------------------------------
# Unimplemented.h


UNIMPLEMENTED_TOP = """\
#pragma once

// Unimplemented<I>: interface I with every method of I and of its bases answering
// through NotImplemented(interface, method), which says which published method was
// called. A stand-in object derives from it, overrides NotImplemented once (to trace
// the call and answer E_NOTIMPL) and overrides each method it emulates; so every slot
// of the published interface holds a method of the stand-in, and a call it does not
// emulate shows in the trace instead of landing on another method.
//
// Unimplemented<I> is an Implements entry: list it in a RuntimeClass in place of I.
//
// Generated by ../webview2/abi/generate.py from the published interface: do not edit.

#include <WebView2.h>
#include <wrl/implements.h>

namespace standin {

// Level names the interface of the chain whose own methods that class supplies.
template <typename Top, typename Level = Top>
class Unimplemented;

template <typename Top>
class Unimplemented<Top, IUnknown> : public Microsoft::WRL::Implements<Top> {
 protected:
  virtual HRESULT NotImplemented(const char* interfaceName, const char* methodName) = 0;
};
"""


def unimplemented(abi, signatures):
    out = [UNIMPLEMENTED_TOP]
    for name in ordered_interfaces(abi["interfaces"]):
        entry = abi["interfaces"][name]
        out.append("template <typename Top>")
        out.append(f"class Unimplemented<Top, {name}> : public Unimplemented<Top, {entry['base']}> {{")
        if entry["methods"]:
            out.append(" public:")
        for method in entry["methods"]:
            params = parameters(name, method, abi, signatures, with_names=False)
            out.append(f"  {method['ret']} STDMETHODCALLTYPE {method['name']}({params}) override {{")
            out.append(f"    return this->NotImplemented(\"{name}\", \"{method['name']}\");")
            out.append("  }")
        out.append("};")
        out.append("")
    out.append("}  // namespace standin")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------


def main(argv):
    check_only = argv[1:] == ["--check"]
    if argv[1:] and not check_only:
        print(__doc__)
        return 2
    with open(ABI, encoding="utf-8") as f:
        abi = json.load(f)
    signatures = Signatures(SIGNATURES)
    try:
        check(abi, signatures)
    except Fault as fault:
        print(f"{os.path.basename(SIGNATURES)} does not agree with {os.path.basename(ABI)}:\n{fault}",
              file=sys.stderr)
        return 1
    outputs = {HEADER: header(abi, signatures), UNIMPLEMENTED: unimplemented(abi, signatures)}
    stale = []
    for path, text in outputs.items():
        try:
            with open(path, encoding="utf-8", newline="") as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        if check_only:
            stale.append(path)
        else:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)
            print(f"wrote {path}")
    if stale:
        print("not what generate.py makes of abi.json and signatures.txt (run it):", *stale, sep="\n  ",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
