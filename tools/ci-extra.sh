#!/usr/bin/env bash
# Extra CI steps, run by tools/setup.sh test after the main and sanitizer builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
JOBS=${JOBS:-$(nproc)}

log() { printf '== %s\n' "$*"; }

# The libFuzzer targets of fuzz/ (clang, ASan + UBSan), each run for a bounded time from its seed
# corpus in tests/data/fuzz-seeds/<name>. Targets run side by side on half the cores; each gets
# FUZZ_SECONDS (60) unless that would take all of them past FUZZ_BUDGET_SECONDS (480). Any crash,
# broken property, time-out (10 s per input) or memory blow-up (2 GB) fails the step; the input
# is kept under build-fuzz/findings/.
fuzz_targets() {
  local seconds=${FUZZ_SECONDS:-60} budget=${FUZZ_BUDGET_SECONDS:-480}
  log "libFuzzer targets"
  cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  ninja -C build-fuzz -j "$JOBS"

  local targets=() path
  for path in build-fuzz/fuzz_*; do
    [ -x "$path" ] && [ -f "$path" ] && targets+=("${path#build-fuzz/fuzz_}")
  done
  local parallel=$((JOBS / 2))
  ((parallel >= 1)) || parallel=1
  local rounds=$(((${#targets[@]} + parallel - 1) / parallel))
  ((seconds * rounds <= budget)) || seconds=$((budget / rounds))
  mkdir -p build-fuzz/logs build-fuzz/findings

  local name failed=() pids=() names=() i
  run_one() {
    local name=$1 seeds=tests/data/fuzz-seeds/$1
    mkdir -p "build-fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=
    "build-fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$name-" "build-fuzz/corpus/$name" $seeds \
      >"build-fuzz/logs/$name.log" 2>&1 </dev/null
  }
  for ((i = 0; i < ${#targets[@]}; i += parallel)); do
    pids=() names=()
    for name in "${targets[@]:i:parallel}"; do
      run_one "$name" &
      pids+=($!) names+=("$name")
    done
    for ((k = 0; k < ${#pids[@]}; ++k)); do
      wait "${pids[k]}" || failed+=("${names[k]}")
    done
  done

  for name in "${targets[@]}"; do
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$name.log" | tail -1)
    printf '   fuzz_%s: %s executions in %s s\n' "$name" "${runs:-?}" "$seconds"
  done
  if ((${#failed[@]})); then
    for name in "${failed[@]}"; do
      log "fuzz_$name found a fault (input kept under build-fuzz/findings/)"
      grep -E -A12 'property broken|ERROR: |runtime error' "build-fuzz/logs/$name.log" | head -40 || tail -40 "build-fuzz/logs/$name.log"
    done
    return 1
  fi
}

fuzz_targets
