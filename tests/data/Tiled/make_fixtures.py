#!/usr/bin/env python3
"""Remakes the map reader's fixtures with the Tiled editor itself (Debian package `tiled`).

One small arena is written here once per layer-data encoding; `tiled --export-map` then rewrites
each in Tiled's own hand, keeping its encoding, and `tmxrasterizer` must draw every version to the
same pixels. The outputs are committed: the tests never need Tiled.

usage: python3 tests/data/Tiled/make_fixtures.py   (needs the Debian package `tiled`)
"""
import base64
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H, TS = 8, 5, 16

GROUND = [
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 1, 2, 0, 0, 5, 6, 0],
    [0, 3, 4, 0, 0, 0, 0, 0],
    [1, 2, 2, 2, 2, 2, 2, 3],
    [0, 0, 0, 0, 0, 0, 0, 0],
]
# Flip bits over gids 2, 5, 1 and 4 (horizontal, vertical, diagonal, both mirrors).
BACK = [[0x80000002, 0x40000005, 0x20000001, 0xC0000004] + [0] * 4] + [[0] * 8 for _ in range(4)]
HIDDEN = [[0] * 8 for _ in range(4)] + [[6] * 8]


def png(path, width, height, colour_at):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in colour_at(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def cell_colours(colours, columns):
    def at(x, y):
        r, g, b = colours[(y // TS) * columns + x // TS]
        edge = x % TS in (0, TS - 1) or y % TS in (0, TS - 1)
        return (r // 2, g // 2, b // 2, 255) if edge else (r, g, b, 255)
    return at


def data(rows, encoding):
    gids = [g for row in rows for g in row]
    if encoding == "csv":
        return '  <data encoding="csv">\n' + ",\n".join(",".join(map(str, r)) for r in rows) + "\n</data>\n"
    if encoding == "xml":
        return "  <data>\n" + "".join('   <tile gid="%d"/>\n' % g for g in gids) + "  </data>\n"
    raw = struct.pack("<%dI" % len(gids), *gids)
    kind, packed = {"base64": ("", raw), "zlib": (' compression="zlib"', zlib.compress(raw)),
                    "gzip": (' compression="gzip"', gzip.compress(raw, mtime=0))}[encoding]
    return '  <data encoding="base64"%s>\n   %s\n  </data>\n' % (kind, base64.b64encode(packed).decode())


CRATES = ('tilewidth="16" tileheight="16" tilecount="2" columns="2">\n'
          '  <image source="%s" width="32" height="16"/>\n')


def tmx(encoding, external):
    crates = (' <tileset firstgid="5" source="tilesets/crates.tsx"/>\n' if external else
              ' <tileset firstgid="5" name="crates" ' + CRATES % "crates.png" + ' </tileset>\n')
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
        'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="7" nextobjectid="6">\n'
        % (W, H, TS, TS)
        + ' <tileset firstgid="1" name="blocks" tilewidth="16" tileheight="16" tilecount="4" columns="2">\n'
        '  <image source="blocks.png" width="32" height="32"/>\n'
        '  <tile id="0" type="solid"/>\n'
        ' </tileset>\n'
        + crates
        + ' <layer id="1" name="Ground" width="%d" height="%d">\n' % (W, H) + data(GROUND, encoding) + ' </layer>\n'
        ' <imagelayer id="2" name="Sky"/>\n'
        ' <objectgroup id="3" name="Objects">\n'
        '  <object id="1" name="Bounds" type="Bounds" x="-32" y="-16" width="192" height="112"/>\n'
        '  <object id="2" name="1" type="SpawnPoint" x="24" y="40">\n   <point/>\n  </object>\n'
        '  <object id="3" name="2" type="SpawnPoint" x="104.5" y="40">\n   <point/>\n  </object>\n'
        '  <object id="4" name="Lamp" type="Decor" x="64" y="8" width="16" height="16"/>\n'
        '  <object id="5" name="99999999999" type="SpawnPoint" x="8" y="8">\n   <point/>\n  </object>\n'
        ' </objectgroup>\n'
        ' <group id="4" name="Folder">\n'
        '  <layer id="5" name="Hidden" width="%d" height="%d">\n' % (W, H) + data(HIDDEN, encoding) + '  </layer>\n'
        ' </group>\n'
        ' <layer id="6" name="Back" width="%d" height="%d">\n' % (W, H) + data(BACK, encoding) + ' </layer>\n'
        '</map>\n')


def run(*args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run(args, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(args), result.stderr))


def main():
    blocks = [(200, 80, 40), (230, 160, 40), (60, 120, 200), (80, 180, 90)]
    png(os.path.join(HERE, "blocks.png"), 32, 32, cell_colours(blocks, 2))
    png(os.path.join(HERE, "crates.png"), 32, 16, cell_colours([(150, 90, 30), (120, 120, 130)], 2))
    os.makedirs(os.path.join(HERE, "tilesets"), exist_ok=True)
    renders = {}
    with tempfile.TemporaryDirectory(dir=HERE) as tmp:
        # Sources sit beside the outputs so the relative image and tileset paths stay the same.
        tsx = os.path.join(tmp, "crates.tsx")
        with open(tsx, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<tileset version="1.8" tiledversion="1.8.2" '
                    'name="crates" ' + CRATES % "../crates.png" + '</tileset>\n')
        os.makedirs(os.path.join(tmp, "tilesets"))
        run("tiled", "--export-tileset", tsx, os.path.join(HERE, "tilesets", "crates.tsx"))
        variants = [(e, False) for e in ("csv", "xml", "base64", "zlib", "gzip")] + [("csv", True)]
        for encoding, external in variants:
            name = "arena-%s.tmx" % ("tsx" if external else encoding)
            source = os.path.join(HERE, "source-" + name)
            with open(source, "w") as f:
                f.write(tmx(encoding, external))
            try:
                run("tiled", "--export-map", source, os.path.join(HERE, name))
            finally:
                os.remove(source)
            picture = os.path.join(tmp, name + ".png")
            run("tmxrasterizer", "--ignore-visibility", os.path.join(HERE, name), picture)
            with open(picture, "rb") as f:
                renders[name] = f.read()
    if len(set(renders.values())) != 1:
        sys.exit("Tiled draws the encodings differently: %s" % sorted(renders))
    print("wrote %d maps; Tiled draws them alike" % len(renders))


if __name__ == "__main__":
    main()
