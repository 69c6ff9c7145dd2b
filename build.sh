#!/usr/bin/env bash
# ./build.sh run   - set up, build into build/ and start the tracker
# ./build.sh test  - set up, build and run every test (plain, sanitizers, fuzzers)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

configure_and_build() { # dir [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
  run)
    scripts/setup.sh
    configure_and_build build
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
