#!/usr/bin/env bash
# ./build.sh run   - set up, build into build/ and start the tracker
# ./build.sh test  - set up, build and run every test (plain, sanitizers, fuzzers)
# JOBS=N sets how many build and test jobs run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[0-9]+$ ]] || ((10#$jobs == 0)); then
  echo "$0: JOBS must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi

case "${1:-}" in
  run)
    scripts/setup.sh
    cmake -S . -B build >/dev/null
    # Only the programs, the register monitor that /H uses and the demo song generator the
    # README points to: the tests and benchmarks are built by the test command.
    cmake --build build -j "$jobs" --target tessduo chanconv hardsid make_demos
    shift
    exec build/tessduo "$@"
    ;;
  test)
    scripts/setup.sh
    scripts/test.sh
    ;;
  *)
    echo "usage: $0 run [tessduo options] | test" >&2
    exit 2
    ;;
esac
