#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs the main job as far as it
# stands today.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)
for preset in native win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo
echo "Built:"
ls -l build/win64/bin/Portico.exe build/win32/bin/Emboss.exe

# The sample app's content as an asset bundle, written by mkbundle and read back
# through the bundle reader: every name with its offset in the blob and its size.
sample=examples/sample-app
out=build/demo
mkdir -p "$out"
echo
echo "Asset bundle of $sample/www:"
build/native/bin/mkbundle -o "$out/assets.vlab" "$sample/www"
build/native/bin/mkbundle --list "$out/assets.vlab"

# The sample app as a bundled and a single-file export, each finished by Emboss (its
# report, and the icons, version strings and single-file data now in Portico.exe), then
# Portico on each under Wine with the stand-in WebView2 runtime: what it served, the
# page's messages and a screenshot of its window, in build/demo; then the bundled
# export once more in "visual" hosting mode, with the console line its page received.
bash scripts/demo-exports.sh build/win64 build/win32 "$out/assets.vlab" "$out"
