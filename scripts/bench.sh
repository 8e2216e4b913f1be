#!/usr/bin/env bash
# Builds the benchmarks in the optimised `bench` tree (no sanitizers) and runs them: the
# bundle reader, then the message path. Each ends with ratios measured in the same run;
# absolute times vary by machine. Extra arguments go to both benchmark programs (e.g.
# --benchmark_filter=open).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

cmake --preset bench >/dev/null
cmake --build --preset bench --target bundle_bench message_bench -j "$(nproc)"
build/bench/bin/bundle_bench "$@"
echo
exec build/bench/bin/message_bench "$@"
