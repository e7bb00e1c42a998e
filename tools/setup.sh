#!/usr/bin/env bash
# Sets up a fresh Debian machine for morvellan-client, builds it, and then either starts the
# application (`run`) or runs every test (`test`). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev libre2-dev libutf8proc-dev libvectorscan-dev
  libssl-dev libcurl4-openssl-dev libbrotli-dev
  nlohmann-json3-dev libcpp-httplib-dev libasio-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth xdotool imagemagick binutils-mingw-w64-x86-64
  chromium ripgrep
)

log() { printf '== %s\n' "$*"; }

install_packages() {
  local missing=() p
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
  if ((${#missing[@]})); then
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    log "installing ${missing[*]}"
    $sudo apt-get update -qq </dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  fi
}

build_ui() {
  [ -f ui/package.json ] || return 0
  log "building the page"
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    (cd ui && npm ci --no-audit --no-fund </dev/null)
  fi
  (cd ui && npm run build </dev/null)
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" -j "$JOBS"
}

run_app() {
  install_packages
  build_ui
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
  if [ ! -x build/morvellan-client ]; then
    log "the window is not built yet; the back end and its tests are in build/"
    return 0
  fi
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    log "no display found: starting a virtual one (Xvfb :99)"
    Xvfb :99 -screen 0 1280x900x24 >/dev/null 2>&1 &
    export DISPLAY=:99
    sleep 1
  fi
  exec build/morvellan-client
}

run_tests() {
  log "layer check of the includes"
  bash tools/check_layers.sh
  install_packages
  build_ui
  if [ -f ui/package.json ]; then
    log "page tests"
    (cd ui && npm test </dev/null)
  fi

  log "release build and unit tests"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600

  log "AddressSanitizer + UndefinedBehaviorSanitizer build and unit tests"
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900

  if [ -x tools/ci-extra.sh ]; then
    tools/ci-extra.sh
  fi

  if [ -x build/bench/mv_bench ]; then
    log "benchmarks (short mode)"
    build/bench/mv_bench --short
  fi
  if [ -x build/bench/mv_rule_install ]; then
    log "rule installs (short mode)"
    build/bench/mv_rule_install --short
  fi
  if [ -x build/bench/mv_linearity ]; then
    log "search growth on hostile input (1 MB against 100 KB)"
    build/bench/mv_linearity --strict
  fi
  log "all tests passed"
}

case "${1:-}" in
  run) run_app ;;
  test) run_tests ;;
  deps) install_packages ;;
  *) echo "usage: tools/setup.sh run|test" >&2; exit 2 ;;
esac
