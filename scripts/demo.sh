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
