#!/usr/bin/env bash
# tools/check_layers.sh over small source trees: each case writes its files (PATH:INCLUDE...), then
# expects the exit code and, when it fails, a line of the report.
set -euo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECTED_CODE EXPECTED_LINE FILE:INCLUDE[,INCLUDE...]...
run_case() {
  local name=$1 code=$2 line=$3 entry file includes include
  shift 3
  rm -rf "$work/src" && mkdir -p "$work/src"
  for entry in "$@"; do
    file=${entry%%:*} includes=${entry#*:}
    mkdir -p "$work/src/$(dirname "$file")"
    : >"$work/src/$file"
    IFS=, read -ra list <<<"$includes"
    for include in "${list[@]}"; do
      [ -n "$include" ] && printf '#include "%s"\n#include <vector>\n' "$include" >>"$work/src/$file"
    done
  done
  local out got=0
  out=$("$check" "$work/src" 2>&1) || got=$?
  if [ "$got" != "$code" ] || ! grep -qF -- "$line" <<<"$out"; then
    printf 'FAIL %s: exit %s, wanted %s with a line "%s"; output:\n%s\n' "$name" "$got" "$code" "$line" "$out"
    failures=$((failures + 1))
  fi
}

run_case "downward includes pass" 0 "point one way" \
  "platform/json/json.hpp:" "engine/redact.hpp:platform/json/json.hpp" \
  "rules/store.cpp:engine/redact.hpp,platform/json/json.hpp" "shell/main.cpp:rules/store.hpp,config/app.hpp" \
  "config/app.hpp:platform/window/context.hpp" "platform/window/context.hpp:platform/json/json.hpp"
run_case "engine includes rules" 1 'engine/redact.hpp:1: includes "rules/rule.hpp": engine is below rules' \
  "engine/redact.hpp:rules/rule.hpp" "rules/rule.hpp:"
run_case "the window includes the shell" 1 'platform/window/router.hpp:1: includes "shell/call.hpp": platform is below shell' \
  "platform/window/router.hpp:shell/call.hpp" "shell/call.hpp:"
run_case "the engine includes the configuration" 1 "engine is below config" \
  "engine/redact.cpp:config/app.hpp" "config/app.hpp:"
run_case "a path not from src/" 1 'engine/redact.cpp:1: includes "rule.hpp", which is in no layer' \
  "engine/redact.cpp:rule.hpp" "engine/rule.hpp:"
run_case "shell and config include each other" 1 "config -> shell" \
  "shell/startup.cpp:config/app.hpp" "config/app.cpp:shell/dispatch.hpp" "config/app.hpp:" "shell/dispatch.hpp:"
run_case "a cycle inside the platform" 1 "platform/json -> platform/regex" \
  "platform/json/json.cpp:platform/regex/regex.hpp" "platform/regex/regex.cpp:platform/json/json.hpp" \
  "platform/json/json.hpp:" "platform/regex/regex.hpp:"

[ "$failures" = 0 ] || exit 1
echo "check_layers: all cases pass"
