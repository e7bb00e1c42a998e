#!/usr/bin/env bash
# Checks that the layers of src/ point one way. Every #include "..." of a source under src/ is
# placed by its first folder:
#   platform (JSON, regex, Unicode, locks, JWS, HTTP and the window shell)  0
#   engine                                                                  1
#   rules                                                                   2
#   shell, config                                                           3
# A file may include its own layer and the layers below it, never one above. On top of that, no two
# folders may include each other, directly or through others (shell and config share a layer).
# Prints each offending include and exits with 1; exits with 0 when there is none.
#   tools/check_layers.sh [SRC_DIR]    (src/ of this checkout by default)
set -euo pipefail
src=${1:-"$(dirname "${BASH_SOURCE[0]}")/../src"}
[ -d "$src" ] || { echo "check_layers: no folder $src" >&2; exit 2; }
cd "$src"

edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loops"' EXIT

# One line per include: FILE LINE TARGET.
find . -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' -o -name '*.cc' \) -print0 | sort -z |
  xargs -0 -r awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/) {
      target = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", target); sub(/"$/, "", target)
      file = FILENAME; sub(/^\.\//, "", file)
      print file, FNR, target
    }' |
  awk -v edges="$edges" '
    function rank(top) {
      if (top == "platform") return 0
      if (top == "engine") return 1
      if (top == "rules") return 2
      if (top == "shell" || top == "config") return 3
      return -1
    }
    function folder(path) { sub(/\/[^\/]*$/, "", path); return path }
    {
      file = $1; line = $2; target = $3
      split(file, f, "/"); split(target, t, "/")
      from = rank(f[1]); to = rank(t[1])
      if (from < 0) next  # a file outside the layers
      if (to < 0) {
        printf "%s:%s: includes \"%s\", which is in no layer (includes name their path from src/)\n", file, line, target
        bad = 1
      } else if (to > from) {
        printf "%s:%s: includes \"%s\": %s is below %s\n", file, line, target, f[1], t[1]
        bad = 1
      }
      if (folder(file) != folder(target)) print folder(file), folder(target) > edges
    }
    END { exit bad }' || failed=1

# tsort names the folders of each cycle it meets on standard error, one per line.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  echo "folders that include each other:"
  awk '/input contains a loop/ { if (n) print "  " cycle; cycle = ""; n = 0; next }
       { sub(/^tsort: /, ""); cycle = n++ ? cycle " -> " $0 : $0 }
       END { if (n) print "  " cycle }' "$edges.loops" | sort -u
  failed=1
fi

if [ "${failed:-0}" = 1 ]; then
  echo "check_layers: includes that point up a layer or close a cycle (see above)" >&2
  exit 1
fi
echo "check_layers: the layers of src/ point one way"
