#!/usr/bin/env bash
# Plays the end-to-end match round many times in one process on virtual pads and prints, after each
# round, resident memory, the heap in use, live game objects, particle emitters, textures and GL
# objects; fails if any of them grows after the second round.
#   tools/soak.sh            20 rounds on an optimised build (build/soak, made if missing)
#   tools/soak.sh 50         50 rounds
#   tools/soak.sh 20 asan    on the sanitizer build of ./test.sh (build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-20}"
kind="${2:-release}"
case "$kind" in
  release)
    dir=build/soak
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLASTOVAR_BENCH=OFF >/dev/null ;;
  asan)
    dir=build/asan
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLASTOVAR_SANITIZE=ON >/dev/null
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}" ;;
  *) echo "usage: $0 [rounds] [release|asan]" >&2; exit 2 ;;
esac
cmake --build "$dir" --target blastovar_tests
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export BLASTOVAR_REQUIRE_DISPLAY=1
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export BLASTOVAR_SOAK_ROUNDS="$rounds"
cd "$dir"
run=(./tests/blastovar_tests --gtest_filter=Soak.TheRoadRepeatedGrowsNothing)
if [ -n "${DISPLAY:-}" ]; then "${run[@]}"; else xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"; fi
