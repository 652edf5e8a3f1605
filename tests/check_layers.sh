#!/usr/bin/env bash
# The source folders depend one way: common -> settings -> trace -> data -> the
# business folders (rules, rating, sales, people, credit, print, server, backup,
# updates, fetchly) -> shell -> the windows (gui/, */ui/) -> the programs (cli/, app/).
# A file may include headers of its own level and the levels below, never above.
set -euo pipefail
cd "$1"
grep -rHn --include='*.cpp' --include='*.h' --exclude-dir=vindecoder -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
awk '
function level(p) {
  sub(/^\.\//, "", p)
  if (p ~ /(^|\/)ui\// || p ~ /^gui\//) return 6
  if (p ~ /^common\//) return 0
  if (p ~ /^settings\//) return 1
  if (p ~ /^trace\//) return 2
  if (p ~ /^data\//) return 3
  if (p ~ /^(rules|rating|sales|people|credit|print|server|backup|updates|fetchly)\//) return 4
  if (p ~ /^shell\//) return 5
  if (p ~ /^(cli|app)\//) return 7
  return -1
}
{
  split($0, parts, ":")
  file = parts[1]
  inc = $0
  sub(/^[^"]*"/, "", inc)
  sub(/".*$/, "", inc)
  from = level(file); to = level(inc)
  if (from >= 0 && to > from) { print substr(file, 3) " includes " inc " (a higher folder)"; bad = 1 }
}
END {
  if (bad) exit 1
  print "every include points down or across"
}'
