#!/usr/bin/env bash
# The whole test suite: the plain build, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, then each fuzzer
# for a short fixed time. Stops at the first failure. JOBS=N sets how many build and test
# jobs run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[0-9]+$ ]] || ((10#$jobs == 0)); then
  echo "$0: JOBS must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi
werror=ON
fuzz_seconds=${FUZZ_SECONDS:-30}

build() { # dir [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DTESSDUO_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== plain build"
build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSDUO_SANITIZE=address,undefined -DTESSDUO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE window

echo "== ThreadSanitizer"
build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSDUO_SANITIZE=thread -DTESSDUO_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads \
  --no-tests=ignore

echo "== fuzzers (${fuzz_seconds}s each)"
build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSDUO_FUZZ=ON \
  -DTESSDUO_BENCH=OFF
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*; do
  [ -x "$fuzzer" ] || continue
  echo "-- $(basename "$fuzzer")"
  corpus=$(mktemp -d)
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus"
  rm -rf "$corpus"
done
echo "all test stages passed"
