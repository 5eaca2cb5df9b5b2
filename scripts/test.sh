#!/usr/bin/env bash
# Installs what the machine lacks, then configures, builds and tests the
# native (x86-64) and the i386 (32-bit x86) builds from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for pkg in g++-multilib googletest libgtest-dev libbenchmark-dev locales; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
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
