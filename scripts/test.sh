#!/usr/bin/env bash
# Installs what is missing, builds the three trees (native, win64, win32) and runs every
# test in each with CTest. Exits non-zero when a build or any test fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh || exit 1

jobs=$(nproc)
presets=(native win64 win32)

# Everything is built before anything is tested: the Emboss tests of the win32 tree
# stamp copies of the Portico.exe of the win64 tree.
for preset in "${presets[@]}"; do
  echo "== configure and build: $preset"
  cmake --preset "$preset" >"build-$preset.configure.log" 2>&1 || {
    cat "build-$preset.configure.log"; echo "configure of $preset failed"; exit 1; }
  rm -f "build-$preset.configure.log"
  cmake --build --preset "$preset" -j "$jobs" || { echo "build of $preset failed"; exit 1; }
done

status=0
summary=()
passed_total=0
failed_total=0
for preset in "${presets[@]}"; do
  echo "== test: $preset"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" --no-tests=error 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || status=1
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  summary+=("$preset: ${line:-no summary (ctest exit code $rc)}")
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed_total=$((failed_total + BASH_REMATCH[1]))
    passed_total=$((passed_total + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  rm -f "$log"
done

echo
echo "== CTest summaries"
printf '%s\n' "${summary[@]}"
echo "total: $passed_total passed, $failed_total failed"
exit $status
