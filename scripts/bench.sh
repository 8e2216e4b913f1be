#!/usr/bin/env bash
# Builds the benchmarks in the optimised `bench` tree (no sanitizers) and runs them.
# The last lines are ratios measured in the same run; absolute times vary by machine.
# Extra arguments go to the benchmark program (e.g. --benchmark_filter=open).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

cmake --preset bench >/dev/null
cmake --build --preset bench --target bundle_bench -j "$(nproc)"
exec build/bench/bin/bundle_bench "$@"
