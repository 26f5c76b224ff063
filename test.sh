#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test, runs the threaded suites again under ThreadSanitizer, then fuzzes the JSON loader and the
# map reader briefly with clang's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")"

# Each phase prints its time as it ends, and the whole table at the end, passed or not.
phases=()
phase_name=""
phase_start=$SECONDS
run_start=$SECONDS
end_phase() {
  if [ -n "$phase_name" ]; then
    local took=$((SECONDS - phase_start))
    phases+=("$(printf '%3d:%02d  %s' $((took / 60)) $((took % 60)) "$phase_name")")
    printf '== %s took %d:%02d\n' "$phase_name" $((took / 60)) $((took % 60))
  fi
  phase_name=""
}
phase() {
  end_phase
  phase_name=$1
  phase_start=$SECONDS
  echo "== $phase_name"
}
report_phases() {
  local status=$?
  end_phase
  local took=$((SECONDS - run_start))
  echo "== Phases (minutes:seconds)"
  printf '%s\n' "${phases[@]}"
  printf '%3d:%02d  in all\n' $((took / 60)) $((took % 60))
  return $status
}
trap report_phases EXIT
# Runs the tests of a build folder under the display; the ctest arguments follow the folder. A
# process's exit status alone does not say its tests ran (a test that calls exit(0) ends it with
# success): every test given to a process must be in its report once. The skipped tests are listed
# with their reasons, and the slowest tests of the run.
run_tests() { # <build folder> <command before ctest>... -- <ctest arguments>...
  local build=$1 before=() status=0
  shift
  while [ "$1" != -- ]; do before+=("$1"); shift; done
  shift
  rm -rf "$build/test-results"
  (cd "$build" && "${before[@]}" xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
  python3 tools/check_test_reports.py "$build" "$@" || status=1
  python3 tools/slowest_tests.py "$build/test-results" 20 || true
  return "$status"
}

phase "Installing packages"
BLASTOVAR_WITH_CLANG=1 BLASTOVAR_WITH_TILED=1 ./tools/install-deps.sh
# The script's builds compile their sources in batches of eight files a unit: a third of the compile
# time of a build made from nothing, as the CI's are. A developer's own builds (./run.sh's, or any
# other folder) keep one file a unit, so that a change recompiles only what it touched.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)
# Their unoptimised builds carry line tables, not full debug information: a sanitizer's or the
# fuzzer's report names every frame's function, file and line from those alone, and the compile
# takes a quarter less time. A developer's own sanitizer build keeps full debug information.
lines_only=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

phase "Sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLASTOVAR_SANITIZE=ON "${unity[@]}" "${lines_only[@]}" >/dev/null
cmake --build build/asan
# A batch of eight files compiles as one: a file that builds only with what a batch-mate brought in
# would pass it and break a build of one file a unit. Each batched file is parsed alone as well.
phase "Each batched file on its own"
python3 tools/compile_alone.py build/asan
# The fuzz build compiles only what its targets need, with clang.
phase "Fuzz build"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBLASTOVAR_TESTS=OFF -DBLASTOVAR_BENCH=OFF "${unity[@]}" "${lines_only[@]}" >/dev/null
cmake --build build/fuzz --target blastovar_fuzz_load blastovar_fuzz_tiled blastovar_fuzz_spine blastovar_fuzz_bank \
  blastovar_fuzz_sprite blastovar_fuzz_particle blastovar_fuzz_png
export SDL_AUDIODRIVER=dummy
# Tests skip when the display or the Tiled editor is missing; here that is a failure instead.
export BLASTOVAR_REQUIRE_DISPLAY=1
export BLASTOVAR_REQUIRE_TILED=1
# The sanitizers end a process that failed with a code of their own, never 1: the game itself leaves
# with 1 when it cannot start (tests/System/MainTest.cpp), which an error found in it must not pass for.
sanitizer_exit=66
# The sanitizer's own record of dynamic TLS blocks guesses their bounds from a header glibc no longer
# writes; depending on where the heap lays things out, the leak check then reads a made-up range and
# dies ("Tracer caught signal 11"). TLS blocks are still found through the thread's own pointers.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:exitcode=$sanitizer_exit"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:exitcode=$sanitizer_exit"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=$sanitizer_exit"
# ctest already runs a test per core; llvmpipe's default of a rasteriser thread per core in every
# one of them only makes the drawing tests wait on each other.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# -noreset: a server that resets whenever its last client leaves drops the next test's connection.
phase "Tests under AddressSanitizer"
run_tests build/asan -- "$@"

# ThreadSanitizer over the suites that run code on two threads (their names are listed in
# tests/CMakeLists.txt). Its build holds only those suites' files; any report fails the test it
# came from. Address-space randomisation is switched off where the system allows it: the
# sanitizer's fixed memory layout clashes with the wide randomisation of some recent kernels.
phase "ThreadSanitizer build"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLASTOVAR_TSAN=ON -DBLASTOVAR_BENCH=OFF "${unity[@]}" >/dev/null
cmake --build build/tsan --target blastovar_tests
phase "Tests under ThreadSanitizer"
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
# Every memory access of the game's code is checked, and every call into the C library (memcpy,
# memset, free and the rest) from any module: the system libraries are not instrumented, but their
# calls into the C library still are. tests/tsan.supp says what is left out, and why. The shadow
# memory may sit in huge pages where the system offers them: every picture the driver clears and
# fills is checked through its shadow, and with small pages the walk over it misses the address
# cache at nearly every step (a tenth or more of the suites' time).
run_tests build/tsan env TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1:no_huge_pages_for_shadow=0:exitcode=$sanitizer_exit" \
  "${fixed_layout[@]}" --

# Seven fuzzers, each a fixed number of runs from a fixed seed. A fuzzer is one thread: they run side by
# side, as many at a time as there are cores, each into its own log; a crash leaves its input in
# build/fuzz/ and fails the script once the others have finished.
phase "Fuzzing the loaders"
fuzz_pids=()
declare -A fuzz_names fuzz_logs
fuzz_failed=()
fuzz_finish_one() {
  local pid="" status=0
  wait -n -p pid "${fuzz_pids[@]}" || status=$?
  local left=() other
  for other in "${fuzz_pids[@]}"; do if [ "$other" != "$pid" ]; then left+=("$other"); fi; done
  fuzz_pids=("${left[@]}")
  if [ "$status" -ne 0 ]; then
    echo "Fuzzing the ${fuzz_names[$pid]} failed:"
    tail -40 "${fuzz_logs[$pid]}"
    fuzz_failed+=("${fuzz_names[$pid]}")
  else
    echo "${fuzz_names[$pid]}: $(tail -1 "${fuzz_logs[$pid]}")"
  fi
}
fuzz_start() { # <name> <log> <command>...
  local name=$1 log=$2
  shift 2
  while [ "${#fuzz_pids[@]}" -ge "$(nproc)" ]; do fuzz_finish_one; done
  "$@" 2>"$log" &
  fuzz_pids+=($!)
  fuzz_names[$!]=$name
  fuzz_logs[$!]=$log
}
# A folder of seeds made fresh, each file under a numbered name (the sources repeat file names).
fresh_seeds() { # <folder> <file>...
  local folder=$1 n=0 file
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  for file in "$@"; do
    n=$((n + 1))
    cp "$file" "$folder/$n-$(basename "$file")"
  done
  echo "$n"
}

# The JSON loader, from every JSON file the game ships and the test fixtures.
json_files=()
while IFS= read -r -d '' file; do json_files+=("$file"); done \
  < <(find Resource tests/data -type f \( -name '*.json' -o -path '*/SaveObjects/*' -o -path '*/SpriteData/*' \) -print0 2>/dev/null || true)
echo "The JSON loader from $(fresh_seeds build/fuzz/seeds "${json_files[@]}") seed files"
rm -rf build/fuzz/corpus && mkdir -p build/fuzz/corpus

# The Tiled map reader the same way, from the pack's maps, the reader's fixtures and the hand-written
# seeds (which name the tileset and the picture the fuzz target writes beside each input).
echo "The map reader from $(fresh_seeds build/fuzz/tiled-seeds Resource/Maps/*.tmx tests/data/Tiled/*.tmx \
  tests/data/Tiled/tilesets/*.tsx fuzz/seeds/tiled/* fuzz/regressions/tiled/*) seed files"
rm -rf build/fuzz/tiled-corpus && mkdir -p build/fuzz/tiled-corpus

# The game's own loaders: the fighter's skeleton with its atlas, the audio banks, the sprite data
# files, the particle archetypes and the picture row reader, starting from the files the pack and the
# test data hold, the hand-written seeds, and every input that once made them fail.
spine_seeds=build/fuzz/seeds-spine
rm -rf "$spine_seeds"
mkdir -p "$spine_seeds"
for atlas in Resource/Spine/*.atlas tests/data/Spine/*.atlas; do
  # A skeleton input is its atlas, a nul byte, then its JSON.
  { cat "$atlas"; printf '\0'; cat "${atlas%.atlas}.json"; } >"$spine_seeds/$(basename "${atlas%.atlas}")"
done
fuzz_loader() { # <target> <runs> <seed folders>...
  local name=$1 runs=$2
  shift 2
  local corpus=build/fuzz/corpus-$name folder seeds=()
  for folder in "$@"; do if [ -d "$folder" ]; then seeds+=("$folder"); fi; done
  rm -rf "$corpus"
  mkdir -p "$corpus"
  fuzz_start "$name loader" build/fuzz/"$name".log build/fuzz/fuzz/blastovar_fuzz_"$name" -runs="$runs" -seed=1 -timeout=60 \
    -close_fd_mask=1 -dict=fuzz/"$name".dict -artifact_prefix=build/fuzz/"$name"- "$corpus" "${seeds[@]}"
}
# The longest runs first, so that the last to start are the short ones.
fuzz_loader particle 100000 Resource/SaveObjects/Particles fuzz/seeds/particle fuzz/regressions/particle
fuzz_loader spine 100000 "$spine_seeds" fuzz/regressions/spine
fuzz_start "map reader" build/fuzz/fuzz-tiled.log build/fuzz/fuzz/blastovar_fuzz_tiled -runs=200000 -seed=1 -close_fd_mask=1 \
  -rss_limit_mb=1024 -malloc_limit_mb=64 -dict=fuzz/tmx.dict -artifact_prefix=build/fuzz/ build/fuzz/tiled-corpus build/fuzz/tiled-seeds
fuzz_start "JSON loader" build/fuzz/fuzz.log build/fuzz/fuzz/blastovar_fuzz_load -runs=20000 -seed=1 -close_fd_mask=1 \
  -dict=fuzz/json.dict -artifact_prefix=build/fuzz/ build/fuzz/corpus build/fuzz/seeds
fuzz_loader bank 100000 Resource/Banks fuzz/seeds/bank fuzz/regressions/bank
fuzz_loader sprite 100000 Resource/SpriteData fuzz/seeds/sprite fuzz/regressions/sprite
fuzz_loader png 200000 fuzz/seeds/png fuzz/regressions/png
while [ "${#fuzz_pids[@]}" -gt 0 ]; do fuzz_finish_one; done
if [ "${#fuzz_failed[@]}" -gt 0 ]; then
  echo "Fuzzing failed: ${fuzz_failed[*]}"
  exit 1
fi
