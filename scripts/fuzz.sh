#!/usr/bin/env bash
# Fuzzes each target for a bounded time (seconds, default 60), starting from
# a fresh copy of its seed corpus so that the repository stays as it is. A
# finding (a crash, a broken invariant, an input that runs longer than 10 s
# or a leak) fails the script and leaves its input in build/fuzz/findings/.
# Where clang++ cannot link libFuzzer, fuzzing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! command -v clang++ >/dev/null ||
   ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer,address - -o "$work/probe" 2>/dev/null; then
  echo "fuzzing skipped: clang++ with libFuzzer is not available" >&2
  exit 0
fi

cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz
findings=$root/build/fuzz/findings
mkdir -p "$findings"

for target in exec ini; do
  mkdir "$work/$target"
  cp "fuzz/corpus/$target/"* "$work/$target/"
  log=$root/build/fuzz/$target.log
  if (cd "$work" && TMPDIR="$work" "$root/build/fuzz/fuzz/${target}_fuzz" \
        -max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$work/$target") >"$log" 2>&1; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs in ${seconds} s, no finding"
  else
    tail -n 60 "$log" >&2
    echo "fuzz $target: finding, input kept in $findings" >&2
    exit 1
  fi
done
