#!/usr/bin/env bash
# CI steps beyond the unit tests. Run by tools/setup.sh test after the Release build in build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

JOBS=${JOBS:-$(nproc)}

log() { printf '== %s\n' "$*"; }

# The concurrency tests (redactions while set_rules writes, many tail workers) under ThreadSanitizer.
tsan_concurrency() {
  log "ThreadSanitizer build and concurrency tests"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_TSAN=ON -DMV_BUILD_WINDOW=OFF -DMV_BUILD_BENCH=OFF >/dev/null
  ninja -C build-tsan -j "$JOBS"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 900 -R 'Concurrency'
}

# The window end to end under its own Xvfb: start-up, the window with the page, and a scripted
# scenario through the real bridge and back end (redact, rule_info, start_tail and its events).
# Leaves build/artifacts/window.png.
window_e2e() {
  log "window end to end under Xvfb"
  local app=build/morvellan-client-e2e
  [ -x "$app" ] || { echo "missing $app" >&2; return 1; }
  local n display
  for n in $(seq 90 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
  done
  [ -n "${display:-}" ] || { echo "no free X display number" >&2; return 1; }

  local work
  work=$(mktemp -d)
  local xvfb_pid="" app_pid=""
  # shellcheck disable=SC2317
  cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup RETURN

  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 1 50); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done

  : >"$work/tail.log"
  DISPLAY=$display NO_AT_BRIDGE=1 XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    MV_E2E_TAIL_FILE="$work/tail.log" "$app" >"$work/out.log" 2>"$work/err.log" &
  app_pid=$!
  for i in $(seq 1 240); do
    grep -q '^E2E-RESULT' "$work/out.log" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.25
  done

  local ok=true wid geometry
  wid=$(DISPLAY=$display xdotool search --onlyvisible --name '^morvellan-client$' | head -n 1 || true)
  if [ -n "$wid" ]; then
    geometry=$(DISPLAY=$display xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
    echo "window $wid: $geometry"
    [ "$geometry" = "800x600" ] || { echo "the window should be 800x600" >&2; ok=false; }
    mkdir -p build/artifacts
    DISPLAY=$display import -window root build/artifacts/window.png
    echo "screenshot: build/artifacts/window.png"
  else
    echo "no window titled morvellan-client" >&2
    ok=false
  fi

  sed -n '/^E2E-RESULT/,$p' "$work/out.log"
  grep -q '^E2E-RESULT pass' "$work/out.log" || ok=false
  if ! $ok; then
    echo "--- report"; grep '^E2E-REPORT' "$work/out.log" || true
    echo "--- standard error"; tail -n 40 "$work/err.log" || true
    return 1
  fi
}

# The Windows resource script compiles (version block, icon group, manifest).
windows_resources() {
  local windres=x86_64-w64-mingw32-windres
  if ! command -v "$windres" >/dev/null; then
    log "Windows resources: $windres not installed, skipped"
    return 0
  fi
  log "Windows resources with $windres"
  local out
  out=$(mktemp -d)
  "$windres" --preprocessor=cpp --include-dir icons --include-dir src/config/windows \
    -i src/config/windows/morvellan-client.rc -O res -o "$out/app.res"
  "$windres" -i "$out/app.res" -O rc | grep -E 'RT_GROUP_ICON|RT_MANIFEST|"FileVersion", "0.1.0"' | sed 's/^ */   /'
  rm -rf "$out"
}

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

tsan_concurrency
window_e2e
windows_resources
fuzz_targets
