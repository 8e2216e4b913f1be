#!/usr/bin/env bash
# The Portico part of the demo: lays out the sample app of examples/ as two exports,
# one with loose files and one with its files in an asset bundle, runs Portico on each
# under Wine with the stand-in WebView2 runtime playing examples/page-scripts/sample-app.json
# (a page that loads its files), prints what Portico served, and saves a screenshot of the
# window as PNG.
#
#   scripts/demo-portico.sh BUILD_DIR [OUT_DIR]
#
# BUILD_DIR is a built win64 tree (Portico.exe, WebView2Loader.dll, winrun.exe and
# mkbundle.exe in its bin folder); OUT_DIR defaults to build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:?usage: demo-portico.sh BUILD_DIR [OUT_DIR]}")
out=$(realpath -m "${2:-build/demo}")
sample=examples/sample-app
script=$(realpath examples/page-scripts/sample-app.json)
winectl=tests/wine/winectl.sh
winedir=$build/wine
bin=$build/bin

to_wine() { printf 'Z:%s' "${1//\//\\}"; }

"$winectl" "$winedir" setup >/dev/null
trap '"$winectl" "$winedir" cleanup' EXIT
display=$(cat "$winedir/display")

lay_out() {  # lay_out FOLDER: Portico, its loader and the app's settings
  rm -rf "$1"
  mkdir -p "$1"
  cp "$bin/Portico.exe" "$bin/WebView2Loader.dll" "$sample/package.json" "$1/"
}

# Loose files: the settings name a bundle file that this export lacks, so Portico runs
# without a bundle and serves everything from www\.
loose=$out/portico-loose
lay_out "$loose"
cp -r "$sample/www" "$loose/www"

# Bundled: the same files in the asset bundle that the settings name, and no www\.
bundled=$out/portico-bundled
lay_out "$bundled"
"$winectl" "$winedir" run "$bin/mkbundle.exe" -o "$(to_wine "$bundled/assets.vlab")" \
  "$(to_wine "$(realpath "$sample/www")")" >/dev/null

run_export() {  # run_export FOLDER NAME
  local folder=$1 name=$2 trace=$1/trace.jsonl report=$1/winrun.json
  rm -f "$trace"
  echo
  echo "== Portico on the $name export ($folder)"
  STANDIN_SCRIPT=$(to_wine "$script") STANDIN_TRACE=$(to_wine "$trace") \
    "$winectl" "$winedir" run "$bin/winrun.exe" --timeout 60000 "$(to_wine "$folder/Portico.exe")" \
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
print(f"exit code {report['exitCode']}, message boxes {len(report['boxes'])}")
print("served:")
for e in trace:
    if e.get("event") != "response":
        continue
    headers = dict(h.split(": ", 1) for h in e.get("headers", "").split("\n") if ": " in h)
    print(f"  {e['status']} {e.get('reason', ''):<22} {e.get('bodyLength', 0):>8} bytes"
          f"  {headers.get('Content-Type', '-'):<40} {e['uri']}")
window = next((e for e in trace if e.get("event") == "window"), None)
if window:
    print(f"window: \"{window['title']}\", client {window['client']}, visible {window['visible']}")
PY
  echo "screenshot: $out/portico-$name.png"
}

run_export "$loose" loose
run_export "$bundled" bundled
