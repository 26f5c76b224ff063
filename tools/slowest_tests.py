#!/usr/bin/env python3
"""Prints the slowest tests of a ctest run from the GoogleTest reports its processes wrote.

usage: slowest_tests.py <folder of GoogleTest XML reports> [how many, default 20]

Each process of the test binary writes one report (see cmake/TestsBySuite.cmake); a test's time is
GoogleTest's own, from the test's set-up to its tear-down, without the process's start.
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    times = []
    for report in sorted(folder.glob("*.xml")):
        try:
            root = ET.parse(report).getroot()
        except ET.ParseError as error:
            # A process killed mid-run leaves its report unwritten or torn; ctest names its failure.
            print(f"{report.name}: unreadable ({error})", file=sys.stderr)
            continue
        for case in root.iter("testcase"):
            times.append((float(case.get("time", "0")), f"{case.get('classname')}.{case.get('name')}"))
    times.sort(reverse=True)
    total = sum(t for t, _ in times)
    print(f"{len(times)} tests, {total:.0f} s in all; the {min(count, len(times))} slowest:")
    for seconds, name in times[:count]:
        print(f"{seconds:8.1f} s  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
