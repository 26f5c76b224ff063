#!/usr/bin/env python3
"""Checks a ctest run of the test binary against the GoogleTest reports its processes wrote.

usage: check_test_reports.py <build folder> [the ctest arguments of the run...]

A process's exit status alone does not say that its tests ran: a test that calls exit(0) ends its
process with success and no report, and a crash can hide the rest of its suite. So every test that
the run's processes were given (the listing's <report file><tab><suite>.<test> lines, written by
cmake/TestsBySuite.cmake) must appear exactly once in its process's report, and no report may name
a test it was not given. The skipped tests are printed with their reasons.

Exits with 1 when a test is missing, repeated or unknown, 0 otherwise.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET
from collections import Counter, defaultdict
from pathlib import Path

LISTED = "tests/blastovar_tests_listing.cmake.tests"
OUTPUT_FLAG = "--gtest_output=xml:"


def selected_reports(build: Path, ctest_args: list) -> list:
    """The report files of the processes that ctest runs with these arguments."""
    shown = subprocess.run(["ctest", "--show-only=json-v1", *ctest_args], cwd=build, check=True,
                           capture_output=True, text=True).stdout
    reports = []
    for test in json.loads(shown).get("tests", []):
        for argument in test.get("command", []):
            if argument.startswith(OUTPUT_FLAG):
                reports.append(Path(argument[len(OUTPUT_FLAG):]))
    return reports


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = Path(sys.argv[1])
    expected = defaultdict(list)
    for line in (build / LISTED).read_text().splitlines():
        report, _, name = line.partition("\t")
        expected[report].append(name)

    problems = []
    skipped = []
    ran = 0
    for path in selected_reports(build, sys.argv[2:]):
        given = expected.get(path.name)
        if given is None:
            problems.append(f"{path.name}: a process the listing does not know")
            continue
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            reason = "no report" if isinstance(error, OSError) else f"a torn report ({error})"
            problems.append(f"{path.name}: {reason}: the process ended before its tests did; not reported: {', '.join(given)}")
            continue
        reported = Counter()
        for case in root.iter("testcase"):
            if case.get("status", "run") != "run":
                continue  # a disabled test, listed but never run
            name = f"{case.get('classname')}.{case.get('name')}"
            reported[name] += 1
            ran += 1
            skip = case.find("skipped")
            if skip is not None or case.get("result") == "skipped":
                reason = (skip.get("message") if skip is not None else "") or "no reason given"
                skipped.append(f"{name}: {reason.strip()}")
        for name in given:
            if reported[name] != 1:
                problems.append(f"{name}: reported {reported[name]} times in {path.name}")
        for name in sorted(set(reported) - set(given)):
            problems.append(f"{name}: reported in {path.name}, which was not given it")

    if skipped:
        print(f"{len(skipped)} tests skipped:")
        for line in sorted(skipped):
            print(f"  {line}")
    if problems:
        print(f"The reports do not match the tests the processes were given ({len(problems)} problems):")
        for line in problems:
            print(f"  {line}")
        return 1
    print(f"Every one of the {ran} tests run is reported once.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
