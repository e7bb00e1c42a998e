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

tsan_concurrency
window_e2e
windows_resources
