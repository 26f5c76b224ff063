#!/usr/bin/env python3
"""Lists the files of source/ over 1,000 lines and the functions over 100.

usage: check_sizes.py [folder, default: source] [most lines a file, default 1000] [most lines a function, default 100]

A function is found by the shape the code is written in: its body opens with a brace alone on a line,
under a header that ends in a closing parenthesis (or const, override, noexcept, or a constructor's
member list), and closes with a brace alone at the same indentation. Lambdas and statements open
their braces on their own line's end, so they count within the function that holds them. The count
runs from the header's first line to the closing brace.

Exits with 1 when something is over.
"""
import re
import sys
from pathlib import Path

HEADER_END = re.compile(r"(\)|\bconst|\boverride|\bnoexcept|\bfinal|[A-Za-z0-9_>\]]\s*\(.*\)\s*,?|\})\s*(->\s*[\w:<>,\s*&]+)?\s*$")


def functions(lines):
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped != "{":
            continue
        indent = line[: len(line) - len(line.lstrip())]
        j = i - 1
        while j >= 0 and not lines[j].strip():
            j -= 1
        if j < 0 or not HEADER_END.search(lines[j].rstrip()) or lines[j].strip().startswith(("//", "#")):
            continue
        # The header's first line: back to a line at the brace's indentation.
        start = j
        while start > 0 and not lines[start].startswith(indent + lines[start].strip()[:1]) and lines[start - 1].strip():
            start -= 1
        for k in range(i + 1, len(lines)):
            if lines[k].rstrip() == indent + "}" or lines[k].rstrip() == indent + "};":
                yield lines[start].strip(), start + 1, k - start + 1
                break


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "source")
    most_file = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    most_function = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    over = 0
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".c", ".hpp"):
            continue
        lines = path.read_text(errors="replace").splitlines()
        if len(lines) > most_file:
            print(f"{path}: {len(lines)} lines")
            over += 1
        for header, line, length in functions(lines):
            if length > most_function:
                print(f"{path}:{line}: {length} lines: {header}")
                over += 1
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
