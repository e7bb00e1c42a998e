#!/usr/bin/env bash
# Extra CI steps, run by tools/setup.sh test after the main and sanitizer builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
JOBS=${JOBS:-$(nproc)}

log() { printf '== %s\n' "$*"; }

# The concurrency tests (redactions while set_rules writes, many tail workers) under ThreadSanitizer.
log "ThreadSanitizer build and concurrency tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_TSAN=ON -DMV_BUILD_WINDOW=OFF -DMV_BUILD_BENCH=OFF >/dev/null
ninja -C build-tsan -j "$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 900 -R 'Concurrency'
