#!/usr/bin/env bash
# Installs what the machine lacks, then configures, builds and tests the
# native (x86-64) and the i386 (32-bit x86) builds from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh g++ g++-multilib cmake make googletest libgtest-dev libbenchmark-dev \
  locales clang libclang-rt-14-dev
# The tests of a decimal comma load the library under a German locale.
if ! locale -a 2>/dev/null | grep -x 'de_DE\.utf8' >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "locale de_DE.UTF-8 missing: its tests are skipped (generate it as root)" >&2
  fi
fi

cmake --workflow --preset native --fresh
cmake --workflow --preset i386 --fresh
# The whole suite again under the address and undefined-behaviour
# sanitizers, then each fuzz target for a minute.
cmake --workflow --preset asan --fresh
bash scripts/fuzz.sh 60
