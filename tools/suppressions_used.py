#!/usr/bin/env python3
"""Prints what each sanitizer suppression swallowed in a ctest run.

usage: suppressions_used.py <build folder> <suppression file>...

The tests run with print_suppressions=1, so each process that had a report or a leak suppressed
says which lines matched and how often (ThreadSanitizer: "Matched N suppressions", LeakSanitizer:
"Suppressions used:"). A called_from_lib line hides no report but leaves the library's calls
unchecked, which nothing counts. ctest keeps every process's output, passed or failed, in
Testing/Temporary/LastTest.log; this adds them up by line: how many reports or leaks, in how many
processes, and a few of those processes by name. A line of the files that matched nothing in the
run is named too, so that one which no longer hides anything can go.
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

TESTING = re.compile(r"^[0-9]+/[0-9]+ Testing: (.+)$")
TSAN_HEAD = re.compile(r"^ThreadSanitizer: Matched [0-9]+ suppressions")
TSAN_LINE = re.compile(r"^([0-9]+) ([a-z_]+:.+)$")
LSAN_HEAD = "Suppressions used:"
LSAN_LINE = re.compile(r"^\s+([0-9]+)\s+([0-9]+)\s+(.+)$")


def lines_of(path: Path) -> list:
    """The suppression lines of a file, as the sanitizers print them back."""
    kept = []
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            kept.append(line)
    return kept


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    log = Path(sys.argv[1]) / "Testing" / "Temporary" / "LastTest.log"
    if not log.exists():
        print(f"{log}: no ctest log", file=sys.stderr)
        return 1
    files = {Path(p).name: lines_of(Path(p)) for p in sys.argv[2:]}
    count = defaultdict(int)
    processes = defaultdict(set)
    test = "?"
    mode = None
    with log.open(errors="replace") as text:
        for raw in text:
            line = raw.rstrip("\n")
            started = TESTING.match(line)
            if started:
                test, mode = started.group(1), None
                continue
            if TSAN_HEAD.match(line):
                mode = "tsan"
                continue
            if line.strip() == LSAN_HEAD:
                mode = "lsan"
                continue
            if mode == "tsan":
                matched = TSAN_LINE.match(line)
                if matched:
                    count[matched.group(2)] += int(matched.group(1))
                    processes[matched.group(2)].add(test)
                    continue
                mode = None
            elif mode == "lsan":
                matched = LSAN_LINE.match(line)
                if matched:
                    # The leak suppression's template comes back without its "leak:" prefix.
                    name = "leak:" + matched.group(3).strip()
                    count[name] += int(matched.group(1))
                    processes[name].add(test)
                    continue
                if "count" in line and "template" in line:
                    continue
                mode = None
    print("What each suppression swallowed (reports or leaks, in how many test processes):")
    for name, lines in files.items():
        for line in lines:
            used = count.pop(line, 0)
            if line.startswith("called_from_lib:"):
                # Not a report hidden but a library's calls never checked: there is nothing to count.
                print(f"  {name}: {line}: the library's calls into the C library are not checked")
            elif used:
                some = sorted(processes[line])
                shown = ", ".join(some[:3]) + (", ..." if len(some) > 3 else "")
                print(f"  {name}: {line}: {used} in {len(some)} ({shown})")
            else:
                print(f"  {name}: {line}: nothing in this run")
    for line, used in sorted(count.items()):
        print(f"  (not in the files given) {line}: {used} in {len(processes[line])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
