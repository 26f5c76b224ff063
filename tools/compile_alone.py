#!/usr/bin/env python3
"""Checks that every source file of a batched (unity) build compiles on its own.

usage: compile_alone.py <build folder>... [--jobs N, default: the cores this process may use]

A batched build compiles eight files as one unit, so a file that compiles only because a batch-mate
brought an include, a `using namespace` or a helper passes it, and breaks a build that compiles one
file a unit (./run.sh's, any developer's). Here each file of each batch is parsed alone, with the
batch's own flags and precompiled headers, without making code (-fsyntax-only). Given several
build folders, a file that more than one of them batches is parsed once, with the flags of the first
folder that batches it, and a file that any of them compiles outside a batch is not parsed again;
the count printed at the end says how many came from each folder. clang does the
parsing: with its precompiled headers, which it reads lazily, it parses a file in half the time
g++ takes (which loads the whole of its 180 MB header image for every file). Both read the same
C++ library headers, so what one finds missing the other does too. The header image is made with
the templates its headers use already instantiated: otherwise every file parsed against it would
instantiate them again at its end (RTTR's alone cost well over a second a file).

Exits with 1 when a file does not compile alone, printing the compiler's errors.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.MULTILINE)
UNITY = re.compile(r"/Unity/unity_[0-9]+_cxx\.cxx$")
COMPILER = "clang++"


def flags_of(entry):
    """The batch's compile flags, without the compiler, its output, its source and its header image."""
    arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    flags, header, skip = [], None, None
    for argument in arguments[1:]:
        if skip:
            if skip == "-include":
                header = argument
            skip = None
        elif argument in ("-o", "-MF", "-MT", "-MQ", "-include"):
            skip = argument
        elif argument in ("-c", "-MD", "-MMD", "-Winvalid-pch", entry["file"]):
            pass
        else:
            flags.append(argument)
    # Warnings are the batched build's business; here only what stops a file compiling counts.
    return flags + ["-w"], header


def run(arguments, folder):
    done = subprocess.run(arguments, cwd=folder, capture_output=True, text=True)
    return done.returncode, done.stderr


def main() -> int:
    arguments = sys.argv[1:]
    jobs = len(os.sched_getaffinity(0))
    if "--jobs" in arguments:
        at = arguments.index("--jobs")
        jobs = int(arguments[at + 1])
        del arguments[at:at + 2]
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    builds = [Path(folder).resolve() for folder in arguments]
    batches = []
    # A file that one of the builds compiles outside any batch has shown that it compiles alone.
    seen = set()
    for build in builds:
        for entry in json.loads((build / "compile_commands.json").read_text()):
            if UNITY.search(entry["file"]):
                batches.append((build, entry))
            else:
                seen.add(str(Path(entry["directory"], entry["file"]).resolve()))

    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=jobs) as pool:
        # One header image for each set of flags and headers the batches use.
        # The files each batch holds, each taken from the first build that batches it.
        chosen = []
        for build, entry in batches:
            sources = [source for source in INCLUDE.findall(Path(entry["file"]).read_text()) if source not in seen]
            seen.update(sources)
            if sources:
                chosen.append((build, entry, sources))
        images = {}
        for _, entry, _ in chosen:
            flags, header = flags_of(entry)
            key = (tuple(flags), header)
            if header and key not in images:
                images[key] = (Path(scratch) / f"{len(images)}.pch", flags, header, entry["directory"])
        made = pool.map(lambda image: run([COMPILER, *image[1], "-fpch-instantiate-templates", "-x", "c++-header", image[2],
                                           "-o", str(image[0])], image[3]), images.values())
        for (status, errors), (image, _, header, _) in zip(made, images.values()):
            if status != 0:
                print(f"The precompiled headers {header} do not compile with {COMPILER}:\n{errors}")
                return 1

        jobs_list = []
        from_build = {build: 0 for build in builds}
        for build, entry, sources in chosen:
            flags, header = flags_of(entry)
            image = ["-include-pch", str(images[(tuple(flags), header)][0])] if header else []
            for source in sources:
                jobs_list.append((source, [COMPILER, *flags, *image, "-fsyntax-only", source], entry["directory"]))
                from_build[build] += 1
        failed = 0
        for (source, _, _), (status, errors) in zip(jobs_list, pool.map(lambda job: run(job[1], job[2]), jobs_list)):
            if status != 0:
                failed += 1
                print(f"{source} does not compile on its own:\n{errors}")
    where = ", ".join(f"{count} from {build.name}" for build, count in from_build.items())
    if failed:
        print(f"{failed} of {len(jobs_list)} batched files ({where}) do not compile on their own.")
        return 1
    print(f"Each of the {len(jobs_list)} batched files ({where}) compiles on its own.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
