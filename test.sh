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
# The slowest tests of a ctest run, from the reports its processes wrote.
slowest_tests() { python3 tools/slowest_tests.py "$1/test-results" 20 || true; }

phase "Installing packages"
BLASTOVAR_WITH_CLANG=1 BLASTOVAR_WITH_TILED=1 ./tools/install-deps.sh
# The script's builds compile their sources in batches of eight files a unit: a third of the compile
# time of a build made from nothing, as the CI's are. A developer's own builds (./run.sh's, or any
# other folder) keep one file a unit, so that a change recompiles only what it touched.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

phase "Sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLASTOVAR_SANITIZE=ON "${unity[@]}" >/dev/null
cmake --build build/asan
# The fuzz build compiles only what its targets need, with clang.
phase "Fuzz build of the JSON loader"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBLASTOVAR_TESTS=OFF -DBLASTOVAR_BENCH=OFF "${unity[@]}" >/dev/null
cmake --build build/fuzz --target blastovar_fuzz_load
export SDL_AUDIODRIVER=dummy
export BLASTOVAR_REQUIRE_DISPLAY=1
# The sanitizer's own record of dynamic TLS blocks guesses their bounds from a header glibc no longer
# writes; depending on where the heap lays things out, the leak check then reads a made-up range and
# dies ("Tracer caught signal 11"). TLS blocks are still found through the thread's own pointers.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# ctest already runs a test per core; llvmpipe's default of a rasteriser thread per core in every
# one of them only makes the drawing tests wait on each other.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# -noreset: a server that resets whenever its last client leaves drops the next test's connection.
phase "Tests under AddressSanitizer"
rm -rf build/asan/test-results
(cd build/asan && xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@")
slowest_tests build/asan

# ThreadSanitizer over the suites that run code on two threads (their names are listed in
# tests/CMakeLists.txt). Its build holds only those suites' files; any report fails the test it
# came from. Address-space randomisation is switched off where the system allows it: the
# sanitizer's fixed memory layout clashes with the wide randomisation of some recent kernels.
phase "ThreadSanitizer build"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLASTOVAR_TSAN=ON -DBLASTOVAR_BENCH=OFF "${unity[@]}" >/dev/null
cmake --build build/tsan --target blastovar_tests
phase "Tests under ThreadSanitizer"
rm -rf build/tsan/test-results
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
# The driver, the image decoder and the other system libraries are not instrumented: their own
# copies of whole pictures and screens are not checked byte by byte (two thirds of the time of the
# drawing suites), while every access of the game's code, and every call it makes itself, still is.
(cd build/tsan && TSAN_OPTIONS="suppressions=$PWD/../../tests/tsan.supp:second_deadlock_stack=1:ignore_noninstrumented_modules=1" \
  "${fixed_layout[@]}" xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --output-on-failure -j "$(nproc)")
slowest_tests build/tsan

# A fixed number of runs from a fixed seed, starting from every JSON file the game ships and the
# test fixtures; a crash leaves its input in build/fuzz/ and fails the script.
phase "Fuzzing the JSON loader"
seeds=build/fuzz/seeds
corpus=build/fuzz/corpus
rm -rf "$seeds" "$corpus"
mkdir -p "$seeds" "$corpus"
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  cp "$file" "$seeds/$n-$(basename "$file")"
done < <(find Resource tests/data -type f \( -name '*.json' -o -path '*/SaveObjects/*' -o -path '*/SpriteData/*' \) -print0 2>/dev/null || true)
echo "Fuzzing the JSON loader from $n seed files"
build/fuzz/fuzz/blastovar_fuzz_load -runs=20000 -seed=1 -close_fd_mask=1 -dict=fuzz/json.dict \
  -artifact_prefix=build/fuzz/ "$corpus" "$seeds" 2>build/fuzz/fuzz.log || { tail -40 build/fuzz/fuzz.log; exit 1; }
tail -1 build/fuzz/fuzz.log

# The Tiled map reader the same way, from the pack's maps, the reader's fixtures and the hand-written
# seeds (which name the tileset and the picture the fuzz target writes beside each input).
phase "Fuzzing the map reader"
cmake --build build/fuzz --target blastovar_fuzz_tiled
tiled_seeds=build/fuzz/tiled-seeds
tiled_corpus=build/fuzz/tiled-corpus
rm -rf "$tiled_seeds" "$tiled_corpus"
mkdir -p "$tiled_seeds" "$tiled_corpus"
n=0
for file in Resource/Maps/*.tmx tests/data/Tiled/*.tmx tests/data/Tiled/tilesets/*.tsx fuzz/seeds/tiled/* fuzz/regressions/tiled/*; do
  n=$((n + 1))
  cp "$file" "$tiled_seeds/$n-$(basename "$file")"
done
echo "Fuzzing the map reader from $n seed files"
build/fuzz/fuzz/blastovar_fuzz_tiled -runs=200000 -seed=1 -close_fd_mask=1 -dict=fuzz/tmx.dict \
  -artifact_prefix=build/fuzz/ "$tiled_corpus" "$tiled_seeds" 2>build/fuzz/fuzz-tiled.log || { tail -40 build/fuzz/fuzz-tiled.log; exit 1; }
tail -1 build/fuzz/fuzz-tiled.log

# The game's own loaders: the fighter's skeleton with its atlas, the audio banks, the sprite data
# files and the particle archetypes. Each runs a fixed number of times from a fixed seed, starting
# from the files the pack and the test data hold, the hand-written seeds, and every input that once
# made it fail.
phase "Fuzzing the skeleton, bank, sprite and particle loaders"
cmake --build build/fuzz --target blastovar_fuzz_spine blastovar_fuzz_bank blastovar_fuzz_sprite blastovar_fuzz_particle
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
  echo "Fuzzing the $name loader"
  build/fuzz/fuzz/blastovar_fuzz_"$name" -runs="$runs" -seed=1 -timeout=60 -close_fd_mask=1 -dict=fuzz/"$name".dict \
    -artifact_prefix=build/fuzz/"$name"- "$corpus" "${seeds[@]}" 2>build/fuzz/"$name".log || { tail -40 build/fuzz/"$name".log; exit 1; }
  tail -1 build/fuzz/"$name".log
}
fuzz_loader spine 100000 "$spine_seeds" fuzz/regressions/spine
fuzz_loader bank 100000 Resource/Banks fuzz/seeds/bank fuzz/regressions/bank
fuzz_loader sprite 100000 Resource/SpriteData fuzz/seeds/sprite fuzz/regressions/sprite
fuzz_loader particle 100000 Resource/SaveObjects/Particles fuzz/seeds/particle fuzz/regressions/particle
