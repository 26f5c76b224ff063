#!/usr/bin/env bash
# The whole check, phase by phase (each prints its wall and CPU time as it ends, and the table of
# them all at the end, passed or not):
#   1. Installing packages: what tools/install-deps.sh finds missing, with clang and Tiled.
#   2. Sanitizer build: the game, its tests and its benchmarks with AddressSanitizer and
#      UndefinedBehaviorSanitizer (g++), eight files a unit.
#   3. Fuzz build: the seven fuzz targets with clang's libFuzzer and the same sanitizers, from just
#      the engine files their loaders reach.
#   4. Each batched file on its own: every source file that either build compiles in a batch of
#      eight is parsed alone as well (tools/compile_alone.py).
#   5. Tests under AddressSanitizer: every test, under Xvfb, the leak check at the end of each
#      process; then the report check (tools/check_test_reports.py: each test given to a process is
#      in its report once), the skipped tests, the slowest, and what each suppression swallowed.
#   6. ThreadSanitizer build: the suites whose code runs on two threads or more (tests/CMakeLists.txt
#      names them, and the few it leaves out and why), and the races planted where the sanitizer was
#      once blind (tests/planted/).
#   7. Tests under ThreadSanitizer, with the same report check.
#   8. Fuzzing: the JSON loader, the map reader, the skeleton, the audio banks, the sprite data, the
#      particle archetypes and the picture rows, each a fixed number of runs from a fixed seed, each
#      input bounded in time and each fuzzer in all.
# Every test process has a time limit, and .ci/run bounds the whole.
set -euo pipefail
cd "$(dirname "$0")"

# Each phase prints its time as it ends, and the whole table at the end, passed or not: the wall
# time, and the CPU time of every process it ran (what a machine with other work, or more or fewer
# cores, still measures alike).
phases=()
phase_name=""
phase_start=$SECONDS
run_start=$SECONDS
# The CPU seconds of this shell and of every process it has waited for so far, theirs included.
cpu_seconds() {
  local stat
  read -r stat </proc/$$/stat
  stat=${stat##*) } # the fields after the command's name, which may hold spaces
  local -a f
  read -r -a f <<<"$stat"
  # utime, stime, cutime and cstime, in clock ticks.
  echo $(((f[11] + f[12] + f[13] + f[14]) / $(getconf CLK_TCK)))
}
phase_cpu=$(cpu_seconds)
run_cpu=$phase_cpu
end_phase() {
  if [ -n "$phase_name" ]; then
    local took=$((SECONDS - phase_start)) cpu=$(($(cpu_seconds) - phase_cpu))
    phases+=("$(printf '%3d:%02d %7d  %s' $((took / 60)) $((took % 60)) "$cpu" "$phase_name")")
    printf '== %s took %d:%02d, %d CPU seconds\n' "$phase_name" $((took / 60)) $((took % 60)) "$cpu"
  fi
  phase_name=""
}
phase() {
  end_phase
  phase_name=$1
  phase_start=$SECONDS
  phase_cpu=$(cpu_seconds)
  echo "== $phase_name"
}
report_phases() {
  local status=$?
  end_phase
  local took=$((SECONDS - run_start)) cpu=$(($(cpu_seconds) - run_cpu))
  echo "== Phases (wall minutes:seconds, CPU seconds)"
  printf '%s\n' "${phases[@]}"
  printf '%3d:%02d %7d  in all\n' $((took / 60)) $((took % 60)) "$cpu"
  return $status
}
trap report_phases EXIT
# Stopped from outside (.ci/run's bound), the table still says how far the run came.
trap 'exit 143' TERM
# Runs the tests of a build folder under the display; the ctest arguments follow the folder. A
# process's exit status alone does not say its tests ran (a test that calls exit(0) ends it with
# success): every test given to a process must be in its report once. The skipped tests are listed
# with their reasons, the slowest tests of the run, and what each suppression swallowed. A run that
# finds no test fails; each test process has a limit of its own (cmake/TestsBySuite.cmake), and any
# without one is stopped after 15 minutes.
# Two test processes a core, as memory allows (a ThreadSanitizer process holds up to about 1.4 GB;
# one for each 2 GB available). The engine tests wait on the frame cap and on voice lines that play
# in real time, a third of their time or more, and the CPU they leave goes to another test: pinned
# to two cores of a machine busy with other work, the tests under AddressSanitizer took 7:52 four
# at a time against 9:37 two at a time.
test_jobs() {
  local available_kb jobs=$(($(nproc) * 2))
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  local by_memory=$((available_kb / (2 * 1024 * 1024)))
  if [ "$by_memory" -lt "$jobs" ]; then jobs=$by_memory; fi
  if [ "$jobs" -lt 1 ]; then jobs=1; fi
  echo "$jobs"
}
run_tests() { # <build folder> <its suppression file> <command before ctest>... -- <ctest arguments>...
  local build=$1 suppressions=$2 before=() status=0
  shift 2
  while [ "$1" != -- ]; do before+=("$1"); shift; done
  shift
  rm -rf "$build/test-results"
  (cd "$build" && "${before[@]}" xvfb-run -a -s "-screen 0 1280x720x24 -noreset" \
    ctest --output-on-failure --no-tests=error --timeout 900 -j "$(test_jobs)" "$@") || status=$?
  python3 tools/check_test_reports.py "$build" "$@" || status=1
  python3 tools/slowest_tests.py "$build/test-results" 20 || true
  python3 tools/suppressions_used.py "$build" "$suppressions" || true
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
# The fuzz build compiles only what its targets need, with clang.
phase "Fuzz build"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBLASTOVAR_TESTS=OFF -DBLASTOVAR_BENCH=OFF "${unity[@]}" "${lines_only[@]}" >/dev/null
cmake --build build/fuzz --target blastovar_fuzz_load blastovar_fuzz_tiled blastovar_fuzz_spine blastovar_fuzz_bank \
  blastovar_fuzz_sprite blastovar_fuzz_particle blastovar_fuzz_png
# A batch of eight files compiles as one: a file that builds only with what a batch-mate brought in
# would pass it and break a build of one file a unit. Each file either build batches is parsed alone
# as well, once, with the flags of the first build that batches it (the fuzz build's own are its
# targets and their helpers; the engine files it shares with the sanitizer build are parsed there).
phase "Each batched file on its own"
python3 tools/compile_alone.py build/asan build/fuzz
export SDL_AUDIODRIVER=dummy
# Tests skip when the machine lacks what they need: the display, the Tiled editor, private mount
# namespaces (the savers' full-disk and read-only tests), the GL driver's counters (the drawing
# tests that count what the rasteriser did). Here each of those is a failure instead.
export BLASTOVAR_REQUIRE_DISPLAY=1
export BLASTOVAR_REQUIRE_TILED=1
export BLASTOVAR_REQUIRE_NAMESPACES=1
export BLASTOVAR_REQUIRE_GL_EXTENSIONS=1
# The sanitizers end a process that failed with a code of their own, never 1: the game itself leaves
# with 1 when it cannot start (tests/System/MainTest.cpp), which an error found in it must not pass for.
sanitizer_exit=66
# The sanitizer's own record of dynamic TLS blocks guesses their bounds from a header glibc no longer
# writes; depending on where the heap lays things out, the leak check then reads a made-up range and
# dies ("Tracer caught signal 11"). TLS blocks are still found through the thread's own pointers.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:exitcode=$sanitizer_exit"
# Each process names the suppressions that matched in it, which the run adds up after the tests.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=1:exitcode=$sanitizer_exit"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=$sanitizer_exit"
# ctest already runs two tests a core; llvmpipe's default of a rasteriser thread per core in every
# one of them only makes the drawing tests wait on each other.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# -noreset: a server that resets whenever its last client leaves drops the next test's connection.
phase "Tests under AddressSanitizer"
run_tests build/asan tests/lsan.supp -- "$@"

# ThreadSanitizer over the suites whose code runs on two threads or more (tests/CMakeLists.txt names
# them, and the few it leaves out and why). Its build holds only those suites' files, and the
# planted races; any report fails the test it came from. Address-space randomisation is switched off
# where the system allows it: the sanitizer's fixed memory layout clashes with the wide
# randomisation of some recent kernels.
phase "ThreadSanitizer build"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLASTOVAR_TSAN=ON -DBLASTOVAR_BENCH=OFF "${unity[@]}" >/dev/null
cmake --build build/tsan --target blastovar_tests blastovar_planted_races
phase "Tests under ThreadSanitizer"
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
# Every memory access of the game's code is checked, memset, memcpy and memmove of any size
# included (the build keeps them calls), and every call into the C library (memcpy, memset, free and
# the rest) from any module but the GL driver: the system libraries are not instrumented, but their
# calls into the C library still are. tests/tsan.supp says what the driver's left out means. The
# driver's rasteriser draws on the thread that asks it to, without threads of its own: what they
# would do is the driver's business, which is not checked, and the sanitizer's bookkeeping of their
# hand-overs costs a sixth of the suites' time. The shadow memory may sit in huge pages where the
# system offers them: with small pages the walk over it misses the address cache at nearly every
# step.
run_tests build/tsan tests/tsan.supp env LP_NUM_THREADS=0 \
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:print_suppressions=1:second_deadlock_stack=1:no_huge_pages_for_shadow=0:exitcode=$sanitizer_exit" \
  "${fixed_layout[@]}" --

# Seven fuzzers, each a fixed number of runs from a fixed seed. A fuzzer is one thread: they run side by
# side, as many at a time as there are cores, each into its own log; a crash leaves its input in
# build/fuzz/ and fails the script once the others have finished.
phase "Fuzzing the loaders"
# Bounds for every fuzzer: an input that takes longer than 30 s is a hang, which fails like a crash
# and leaves that input beside the others; and 10 minutes for a fuzzer in all, ten times what the
# longest takes on two cores. One that reaches that bound before its runs are done fails as well:
# it would pass having tried fewer inputs than it was given.
fuzz_limits=(-timeout=30 -max_total_time=600)
fuzz_pids=()
declare -A fuzz_names fuzz_logs fuzz_runs
fuzz_failed=()
fuzz_finish_one() {
  local pid="" status=0
  wait -n -p pid "${fuzz_pids[@]}" || status=$?
  local left=() other
  for other in "${fuzz_pids[@]}"; do if [ "$other" != "$pid" ]; then left+=("$other"); fi; done
  fuzz_pids=("${left[@]}")
  local log=${fuzz_logs[$pid]} done_runs
  done_runs=$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "Fuzzing the ${fuzz_names[$pid]} failed:"
    tail -40 "$log"
    fuzz_failed+=("${fuzz_names[$pid]}")
  elif [ "$done_runs" != "${fuzz_runs[$pid]}" ]; then
    echo "Fuzzing the ${fuzz_names[$pid]} stopped at its time bound after ${done_runs:-no} of ${fuzz_runs[$pid]} runs:"
    tail -5 "$log"
    fuzz_failed+=("${fuzz_names[$pid]}")
  else
    echo "${fuzz_names[$pid]}: $(tail -1 "$log")"
  fi
}
fuzz_start() { # <name> <log> <fuzzer> <its arguments, -runs=N among them>...
  local name=$1 log=$2 argument runs=""
  shift 2
  for argument in "$@"; do case $argument in -runs=*) runs=${argument#-runs=} ;; esac; done
  while [ "${#fuzz_pids[@]}" -ge "$(nproc)" ]; do fuzz_finish_one; done
  "$1" "${fuzz_limits[@]}" "${@:2}" 2>"$log" &
  fuzz_pids+=($!)
  fuzz_names[$!]=$name
  fuzz_logs[$!]=$log
  fuzz_runs[$!]=$runs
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
  fuzz_start "$name loader" build/fuzz/"$name".log build/fuzz/fuzz/blastovar_fuzz_"$name" -runs="$runs" -seed=1 \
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
