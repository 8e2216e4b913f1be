#!/usr/bin/env bash
# The exports part of the demo. Lays out the sample app of examples/ as two exports, as
# the authoring tool leaves them: "bundled" (its files in an asset bundle beside Portico)
# and "single-file" (the same app, to be packed into Portico.exe). Finishes each with the
# real Emboss.exe and prints Emboss's report and what it wrote into that Portico.exe: the
# icon group, the version strings and the single-file data. Then runs each finished
# Portico under Wine with the stand-in WebView2 runtime playing
# examples/page-scripts/sample-app.json (a page that loads its files, announces itself
# with "wrapper-init" and asks for its window to be maximised), prints what Portico
# served and the messages the page sent and received, in order, and saves a screenshot
# of its window as PNG. Last, the bundled export once more in "visual" hosting mode, and
# the console line its page received.
#
#   scripts/demo-exports.sh WIN64_BUILD WIN32_BUILD BUNDLE [OUT_DIR]
#
# WIN64_BUILD is a built win64 tree (Portico.exe, WebView2Loader.dll and winrun.exe in
# its bin folder), WIN32_BUILD a built win32 tree (Emboss.exe and winrun.exe), BUNDLE the
# sample's asset bundle; OUT_DIR defaults to build/demo. Both programs run in the win64
# tree's Wine environment.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: demo-exports.sh WIN64_BUILD WIN32_BUILD BUNDLE [OUT_DIR]"
win64=$(realpath "${1:?$usage}")
win32=$(realpath "${2:?$usage}")
bundle=$(realpath "${3:?$usage}")
out=$(realpath -m "${4:-build/demo}")
sample=examples/sample-app
script=$(realpath examples/page-scripts/sample-app.json)
winectl=tests/wine/winectl.sh
winedir=$win64/wine

to_wine() { printf 'Z:%s' "${1//\//\\}"; }

"$winectl" "$winedir" setup >/dev/null
trap '"$winectl" "$winedir" cleanup' EXIT
display=$(cat "$winedir/display")
mkdir -p "$out"

lay_out() {  # lay_out FOLDER SETTINGS: Emboss, Portico, its loader, settings and bundle
  rm -rf "$1"
  mkdir -p "$1"
  cp "$win32/bin/Emboss.exe" "$win64/bin/Portico.exe" "$win64/bin/WebView2Loader.dll" "$1/"
  cp "$2" "$1/package.json"
  cp "$bundle" "$1/assets.vlab"
}

finish() {  # finish FOLDER NAME: Emboss on the export, its report and what it wrote
  local folder=$1 name=$2 report=$out/emboss-$2.json
  echo
  echo "== Emboss on the $name export ($folder)"
  "$winectl" "$winedir" run "$win32/bin/winrun.exe" --timeout 60000 "$(to_wine "$folder/Emboss.exe")" \
    >"$report"
  /usr/bin/python3 - "$report" "$folder/Portico.exe" <<'PY'
import json, os, struct, sys
import pefile

report, exe = json.load(open(sys.argv[1])), sys.argv[2]
print(f"exit code {report['exitCode']}")
for box in report["boxes"]:
    print(f"box \"{box['caption']}\":")
    for line in box["text"].rstrip("\n").split("\n"):
        print(f"  | {line}")
print("files now:", "  ".join(sorted(os.listdir(os.path.dirname(exe)))))

pe = pefile.PE(exe, fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
key = lambda entry: entry.id if entry.name is None else str(entry.name)
resources = {}
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for name in kind.directory.entries:
        for language in name.directory.entries:
            data = language.data.struct
            resources[(key(kind), key(name), language.id)] = pe.get_data(data.OffsetToData, data.Size)
print(f"resources of {os.path.basename(exe)}:")
group = resources.get((14, "MAINICON", 0))
if group:
    count = struct.unpack_from("<H", group, 4)[0]
    print(f"  icon group MAINICON, {count} icons:")
    for i in range(count):
        width, height, _, _, _, _, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        png = " (PNG)" if resources.get((3, ident, 0), b"").startswith(b"\x89PNG") else ""
        print(f"    id {ident}: {width or 256}x{height or 256}, {size} bytes{png}")
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        if entry.Key == b"StringFileInfo":
            for table in entry.StringTable:
                print(f"  version strings ({table.LangID.decode()}):")
                for k, v in table.entries.items():
                    print(f"    {k.decode()}: {v.decode()}")
for (kind, name, _), data in sorted(resources.items(), key=repr):
    if kind == "VELLUMDATA":
        print(f"  single-file data {name}: {len(data)} bytes")
PY
}

run_export() {  # run_export FOLDER NAME: Portico under winrun, what it served, a screenshot
  local folder=$1 name=$2 trace=$out/portico-$2.trace.jsonl report=$out/portico-$2.json
  rm -f "$trace"
  echo
  echo "== Portico on the finished $name export ($folder)"
  STANDIN_SCRIPT=$(to_wine "$script") STANDIN_TRACE=$(to_wine "$trace") \
    "$winectl" "$winedir" run "$win64/bin/winrun.exe" --timeout 60000 "$(to_wine "$folder/Portico.exe")" \
    >"$report" &
  local runner=$!
  # The screenshot is taken while the script's last step holds the window open.
  local i
  for i in $(seq 200); do
    if grep -q '"event":"window"' "$trace" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  local rect
  rect=$(/usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1]):
    e = json.loads(line)
    if e.get("event") == "window":
        l, t, r, b = e["rect"]
        print(f"{r - l}x{b - t}+{max(l, 0)}+{max(t, 0)}")
' "$trace")
  import -display "$display" -window root -crop "$rect" "$out/portico-$name.png"
  wait "$runner"
  /usr/bin/python3 - "$trace" "$report" <<'PY'
import json, sys
trace = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
report = json.load(open(sys.argv[2]))
unemulated = [f"{e['interface']}::{e['method']}" for e in trace if e.get("event") == "notImplemented"]
if unemulated:
    sys.exit("Portico called what the stand-in does not emulate: " + ", ".join(unemulated))
print(f"exit code {report['exitCode']}, message boxes {len(report['boxes'])}")
print("served:")
for e in trace:
    if e.get("event") != "response":
        continue
    headers = dict(h.split(": ", 1) for h in e.get("headers", "").split("\n") if ": " in h)
    print(f"  {e['status']} {e.get('reason', ''):<22} {e.get('bodyLength', 0):>8} bytes"
          f"  {headers.get('Content-Type', '-'):<40} {e['uri']}")
# A step's own line comes once the host has handled it: what the page received while a
# message was handled stands before that message in the trace.
print("messages the page sent, each with what it received in answer, in order:")
received = []
for e in trace:
    if e.get("event") == "postJson":
        received.append(e["json"])
    elif e.get("event") == "postJsonWithObjects":
        handles = e.get("objects", [])
        made = [p for p in handles if p]
        received.append(f"{e['json']} + {len(handles)} directory handles ({len(made)} made: {', '.join(made[:2])}, ...)")
    elif e.get("event") == "post":
        print(f"  sent      {e.get('message', e.get('json'))}")
        for text in received:
            print(f"  received  {text}")
        received = []
for text in received:
    print(f"  received  {text}")
window = next((e for e in trace if e.get("event") == "window"), None)
if window:
    print(f"window: \"{window['title']}\", client {window['client']}, visible {window['visible']}")
PY
  echo "screenshot: $out/portico-$name.png"
}

bundled=$out/bundled
single=$out/single-file
lay_out "$bundled" "$sample/package.json"
lay_out "$single" "$sample/package.single-file.json"
finish "$bundled" bundled
finish "$single" single-file
run_export "$bundled" bundled
run_export "$single" single-file

# Once more in "visual" hosting mode: the finished bundled export with its settings
# asking for a composition controller. Wine's DirectComposition cannot make a device,
# so Portico tells the page's console, after the page's "wrapper-init".
visual=$out/visual
rm -rf "$visual"
cp -r "$bundled" "$visual"
/usr/bin/python3 - "$bundled/package.json" "$visual/package.json" <<'PY'
import json, sys
package = json.load(open(sys.argv[1]))
package.setdefault("settings", {})["hosting-mode"] = "visual"
json.dump(package, open(sys.argv[2], "w"), indent=2)
PY
run_export "$visual" visual
/usr/bin/python3 - "$out/portico-visual.trace.jsonl" <<'PY'
import json, sys
trace = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
controllers = [e["kind"] for e in trace if e.get("event") == "controller"]
print(f"controller: {', '.join(controllers)}")
for e in trace:
    if e.get("event") == "postJson":
        message = json.loads(e["json"])
        if message.get("type") == "log-to-console":
            print(f"console line the page received: [{message['logType']}] {message['message']}")
PY
