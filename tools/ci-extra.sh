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

# The window end to end under its own Xvfb, twice, with the real bridge and back end:
# - offline, with the embedded page: start-up, the bridge's answers and refusals, Process and
#   Save as… in the paste view, a real file followed through the Streams view's own controls
#   (lines appended by the test arrive redacted; pause drops lines; export; stop), and the Rules
#   view with the 31 built-in rules; a file dragged with the mouse from a GTK drag source of the
#   test's own (text/uri-list) onto the header changes nothing and onto the input field becomes
#   the input, the page never leaving; the input field's right-click menu;
# - online, with a page built for the local rule-pack service (VITE_MORVELLAN_DEV=1, port 3000):
#   the footer shows the pack's rule count and its rule redacts through the page;
# - restart: the application again, with the data (local storage, data folder) of the online run,
#   against the same service: the page sends its stored ETag, and the pack is in force again
#   (footer and redaction); then, after the service serves a second pack and the page goes
#   offline and online again, the second one.
# Downloads go to a temporary XDG downloads folder. Leaves screenshots in build/artifacts/.
window_e2e() {
  log "window end to end under Xvfb"
  local app=build/morvellan-client-e2e service=build/tools/rulepack-service/mv-rulepack-service
  local drag_source=build/mv-e2e-drag-source
  [ -x "$app" ] || { echo "missing $app" >&2; return 1; }
  [ -x "$drag_source" ] || { echo "missing $drag_source" >&2; return 1; }
  [ -x "$service" ] || { echo "missing $service" >&2; return 1; }
  log "page for the local rule-pack service (ui/dist-dev)"
  (cd ui && VITE_MORVELLAN_DEV=1 npm run build --silent -- --outDir dist-dev --emptyOutDir >/dev/null)

  local n display
  for n in $(seq 90 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
  done
  [ -n "${display:-}" ] || { echo "no free X display number" >&2; return 1; }

  local work
  work=$(mktemp -d)
  local xvfb_pid="" app_pid="" service_pid="" source_pid=""
  # shellcheck disable=SC2317
  cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$source_pid" ] && kill "$source_pid" 2>/dev/null || true
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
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
  mkdir -p build/artifacts

  # A home of its own, whose XDG downloads folder already holds a redacted.txt.
  mkdir -p "$work/home/Downloads" "$work/config"
  # shellcheck disable=SC2016 # GLib expands $HOME in this file itself
  printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$work/config/user-dirs.dirs"
  printf 'an earlier download\n' >"$work/home/Downloads/redacted.txt"

  # The file the test drags onto the page, from a drag source in the screen's bottom right corner,
  # clear of the application's window wherever it stands.
  printf 'dropped from the desktop: password=hunter5\nsecond line\n' >"$work/dropped file.log"
  DISPLAY=$display "$drag_source" "$work/dropped file.log" 1070 770 >"$work/drag-source.log" 2>&1 &
  source_pid=$!
  for i in $(seq 1 100); do
    grep -q '^drag-source ready' "$work/drag-source.log" && break
    sleep 0.1
  done
  grep -q '^drag-source ready' "$work/drag-source.log" || { echo "the drag source did not start" >&2; return 1; }
  # Drags the file from the drag source to a point of the window and waits until the drag ended.
  drag_file() {  # window, x, y
    local ends p
    ends=$(grep -c '^drag-source end' "$work/drag-source.log" || true)
    DISPLAY=$display xdotool mousemove 1170 830 sleep 0.2 mousedown 1 sleep 0.2
    for p in "1160 820" "1140 800" "1100 760" "900 600"; do
      DISPLAY=$display xdotool mousemove $p sleep 0.1
    done
    DISPLAY=$display xdotool mousemove --window "$1" "$2" "$3" sleep 0.3 mousemove --window "$1" $(($2 + 2)) "$3" sleep 0.3
    DISPLAY=$display xdotool mouseup 1
    for i in $(seq 1 100); do
      (($(grep -c '^drag-source end' "$work/drag-source.log" || true) > ends)) && return 0
      sleep 0.1
    done
    echo "the drag did not end" >&2
    return 1
  }

  start_service() {  # rules file, version
    local i
    "$service" --port 3000 --rules "$1" --version "$2" >"$work/service.log" 2>&1 &
    service_pid=$!
    for i in $(seq 1 100); do
      grep -q '^listening on' "$work/service.log" && return 0
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "the rule-pack service did not start on port 3000:" >&2
    cat "$work/service.log" >&2
    return 1
  }
  stop_service() {
    [ -n "$service_pid" ] || return 0
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
  }

  # Runs the application in one mode, answers its steps (screenshots, a new pack) and checks it.
  # The restart keeps the web view's data (local storage) of the online run.
  run_app() {  # mode, extra environment...
    local i
    local mode=$1
    shift
    local out=$work/out-$mode.log err=$work/err-$mode.log signals=$work/signals-$mode profile=$mode
    [ "$mode" = restart ] && profile=online
    mkdir -p "$signals"
    : >"$work/tail.log"
    env DISPLAY="$display" NO_AT_BRIDGE=1 HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
      XDG_DATA_HOME="$work/data-$profile" XDG_CACHE_HOME="$work/cache-$profile" MV_E2E_MODE="$mode" \
      MV_E2E_TAIL_FILE="$work/tail.log" MV_E2E_SIGNAL_DIR="$signals" MV_E2E_DOWNLOADS="$work/home/Downloads" \
      MV_E2E_DROP_FILE="$work/dropped file.log" "$@" "$app" >"$out" 2>"$err" </dev/null &
    app_pid=$!
    local wid="" handled=0 steps name x y
    for i in $(seq 1 1200); do
      [ -n "$wid" ] || wid=$(DISPLAY=$display xdotool search --onlyvisible --name '^morvellan-client$' 2>/dev/null | head -n 1 || true)
      mapfile -t steps < <(sed -n 's/^E2E-STEP //p' "$out")
      while ((handled < ${#steps[@]})); do
        read -r name x y <<<"${steps[handled]}"
        handled=$((handled + 1))
        case $name in
          repack) stop_service && start_service "$work/pack-b.json" e2e-2 || return 1 ;;
          click) DISPLAY=$display xdotool mousemove --window "$wid" "$x" "$y" click 1 ;;
          type-path)
            DISPLAY=$display xdotool mousemove --window "$wid" "$x" "$y" click 1
            DISPLAY=$display xdotool type --delay 20 "$work/tail.log"
            ;;
          drop | drop-outside) drag_file "$wid" "$x" "$y" || return 1 ;;
          context-menu)
            DISPLAY=$display xdotool mousemove --window "$wid" "$x" "$y" click 3 sleep 1
            DISPLAY=$display import -window root "build/artifacts/$name.png"
            echo "screenshot: build/artifacts/$name.png"
            DISPLAY=$display xdotool key Escape
            ;;
          *)
            DISPLAY=$display import -window "${wid:-root}" "build/artifacts/$name.png"
            echo "screenshot: build/artifacts/$name.png"
            ;;
        esac
        touch "$signals/$name"
      done
      grep -q '^E2E-RESULT' "$out" && break
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.25
    done

    local ok=true geometry
    if [ -n "$wid" ]; then
      geometry=$(DISPLAY=$display xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
      echo "$mode: window $wid: $geometry"
      [ "$geometry" = "800x600" ] || { echo "the window should be 800x600" >&2; ok=false; }
      [ "$mode" = offline ] && DISPLAY=$display import -window root build/artifacts/window.png
    else
      echo "no window titled morvellan-client" >&2
      ok=false
    fi
    grep -q '^E2E-RESULT pass' "$out" || DISPLAY=$display import -window root "build/artifacts/$mode-failed.png"
    echo "$mode: downloads folder: $(cd "$work/home/Downloads" && ls -m)"
    sed -n '/^E2E-RESULT/,$p' "$out"
    grep -q '^E2E-RESULT pass' "$out" || ok=false
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    if ! $ok; then
      echo "--- report"; grep '^E2E-REPORT' "$out" || true
      echo "--- standard error"; tail -n 40 "$err" || true
      return 1
    fi
  }

  run_app offline || return 1

  # The first pack adds one rule to the built-in ones, the second adds two.
  cp tools/rulepack-service/sample-rules.json "$work/pack-a.json"
  cat >"$work/pack-b.json" <<'JSON'
{
  "rules": [
    {"id": "internal_ticket_token", "type": "regex", "pattern": "TKT-[0-9]{6}-[A-Z]{4}", "replacement": "<SECRET>", "priority": 40},
    {"id": "internal_build_token", "type": "regex", "pattern": "BLD-[0-9a-f]{12}", "replacement": "<SECRET>", "priority": 41}
  ]
}
JSON
  start_service "$work/pack-a.json" e2e-1 || return 1
  run_app online MV_E2E_PAGE_DIR="$PWD/ui/dist-dev" || return 1
  run_app restart MV_E2E_PAGE_DIR="$PWD/ui/dist-dev" || return 1
}

# The Windows resource script compiles (version block, icon group, manifest).
windows_resources() {
  local windres=x86_64-w64-mingw32-windres
  if ! command -v "$windres" >/dev/null; then
    log "Windows resources: $windres not installed, skipped"
    return 0
  fi
  log "Windows resources with $windres"
  # The script as CMake configured it with the project's version.
  local rc=build/generated/morvellan-client.rc version out
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
  [ -f "$rc" ] && [ -n "$version" ] || { echo "missing $rc or the project version in build/" >&2; return 1; }
  out=$(mktemp -d)
  "$windres" --preprocessor=cpp --include-dir icons --include-dir src/config/windows \
    -i "$rc" -O res -o "$out/app.res"
  "$windres" -i "$out/app.res" -O rc | grep -E "RT_GROUP_ICON|RT_MANIFEST|\"FileVersion\", \"${version//./\\.}\"" | sed 's/^ */   /'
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
