#!/usr/bin/env bash
# Installs what the machine lacks, then configures, builds and tests the
# native (x86-64) and the i386 (32-bit x86) builds from scratch, the whole
# suite again under the sanitizers, and fuzzes each target for a minute.
# Every step runs even when one before it fails; a summary of each ends the
# output, and the exit status is 0 only when all of them passed.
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

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
summary=()
status=0
passed_total=0
failed_total=0

# Runs one workflow (configure, build, test) and notes its count of tests.
workflow() {
  local preset=$1 log="$logs/$1.log" line failed total
  if ! cmake --workflow --preset "$preset" --fresh 2>&1 | tee "$log"; then
    status=1
  fi
  # ctest closes with "N% tests passed, F tests failed out of T".
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    summary+=("$(printf '%-7s did not get to its tests' "$preset:")")
    failed_total=$((failed_total + 1))
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  passed_total=$((passed_total + total - failed))
  failed_total=$((failed_total + failed))
  summary+=("$(printf '%-7s %d passed, %d failed' "$preset:" "$((total - failed))" "$failed")")
}

workflow native
workflow i386
# The whole suite again under the address and undefined-behaviour sanitizers.
workflow asan

if bash scripts/fuzz.sh 60 2>&1 | tee "$logs/fuzz.log"; then
  fuzz=$(grep -E '^(fuzz [a-z]+:|fuzzing skipped)' "$logs/fuzz.log" | sed 's/^fuzz //' | paste -sd ';' - | sed 's/;/; /g')
else
  status=1
  failed_total=$((failed_total + 1))
  fuzz="a finding, kept in build/fuzz/findings/"
fi
summary+=("$(printf '%-7s %s' "fuzz:" "${fuzz:-no result}")")

echo
echo "summary"
printf '  %s\n' "${summary[@]}"
echo "total: $passed_total passed, $failed_total failed"
exit "$status"
