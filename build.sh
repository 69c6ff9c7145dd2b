#!/usr/bin/env bash
# ./build.sh run   - set up, build into build/ and start the tracker
# ./build.sh test  - set up, build and run every test (plain, sanitizers, fuzzers)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

case "${1:-}" in
  run)
    scripts/setup.sh
    cmake -S . -B build >/dev/null
    # Only the programs and the register monitor that /H uses: the tests and benchmarks are
    # built by the test command.
    cmake --build build -j "$jobs" --target tessduo chanconv hardsid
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
