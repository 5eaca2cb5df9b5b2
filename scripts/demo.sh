#!/usr/bin/env bash
# Builds the x86-64 plug-in and the stand-in host alone (no tests, no
# benchmark: a C++ compiler, CMake and make are all it needs), then has the
# host load libQelt and generate one solid from SETTINGS.ini (default
# settings without it). Prints the host's report and leaves it and the grid
# as an OBJ mesh in build/demo/output/.
#
#   scripts/demo.sh [SETTINGS.ini]
set -euo pipefail

if [ $# -gt 1 ]; then
  echo "usage: scripts/demo.sh [SETTINGS.ini]" >&2
  exit 2
fi
settings=""
if [ $# -eq 1 ]; then
  if [ ! -f "$1" ]; then
    echo "demo: no such settings file: $1" >&2
    exit 2
  fi
  settings="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi
cd "$(dirname "$0")/.."

bash scripts/setup.sh g++ cmake make

cmake --preset demo
cmake --build --preset demo

name="default"
[ -n "$settings" ] && name="$(basename "$settings" .ini)"
mkdir -p build/demo/output
obj="build/demo/output/$name.obj"
report="build/demo/output/$name.txt"
if [ -n "$settings" ]; then
  build/demo/qelt_host --obj "$obj" -- "$settings" >"$report"
else
  build/demo/qelt_host --obj "$obj" >"$report"
fi

echo
echo "=== qelt_host ${settings:-(default settings)}"
# The report and the first vertices; the whole of it is in $report.
head -n 20 "$report"
total=$(wc -l <"$report")
if [ "$total" -gt 22 ]; then
  echo "... $((total - 22)) more vertex lines ..."
  tail -n 2 "$report"
fi
echo
echo "report: $report ($total lines)"
echo "mesh:   $obj ($(grep -c '^v ' "$obj") vertices, $(grep -c '^f ' "$obj") faces)"
