#!/usr/bin/env python3
"""Builds the game's resource pack under Resource/ (or another folder).

Every picture, map, skeleton, sound and data file is made here from code and
fixed seeds, so running it twice gives the same bytes.
usage: tools/make_pack.py [--out DIR] [--only textures,skeleton,maps,audio,data,fonts]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from packgen import textures, skeleton, maps, data, audio, fonts  # noqa: E402

STEPS = {
    "textures": lambda out: textures.write_all(out),
    "skeleton": lambda out: skeleton.write_all(out),
    "maps": lambda out: maps.write_all(out),
    "data": lambda out: data.write_all(out),
    "audio": lambda out: audio.write_all(out),
    "fonts": lambda out: fonts.write_all(out),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "Resource"))
    ap.add_argument("--only", default=",".join(STEPS))
    args = ap.parse_args()
    for name in args.only.split(","):
        print("making", name, flush=True)
        STEPS[name](os.path.abspath(args.out))


if __name__ == "__main__":
    main()
