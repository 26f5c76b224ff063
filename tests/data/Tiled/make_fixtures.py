#!/usr/bin/env python3
"""Remakes the map reader's fixtures with the Tiled editor itself (Debian package `tiled`).

One small arena is written here once per layer-data encoding; `tiled --export-map` then rewrites
each in Tiled's own hand, keeping its encoding, and `tmxrasterizer` must draw every version to the
same pixels. The same arena is written again with its layers tidied into groups (Tiled must draw it
alike too) and drawn on an infinite canvas, with chunks on both sides of both axes, and Tiled
rewrites those as well, and once more with objects placed from templates (tests/data/Tiled/templates).
One copy is written as Tiled before 0.15 wrote maps, with tilesets that
give neither `tilecount` nor `columns` (margin and spacing set, one picture without its size); Tiled
no longer writes those, so that one is kept as written here. Last, the pack's Foundry arena is put
into groups, Foundry and Skybridge are ticked infinite, and Tiled rewrites the copies.

The outputs are committed. The reader's tests compare them, and the pack's own arenas, with what
`tiled --export-map json` reads from them, when Tiled is installed.

usage: python3 tests/data/Tiled/make_fixtures.py   (needs the Debian package `tiled`)
"""
import base64
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PACK = os.path.normpath(os.path.join(HERE, "..", "..", "..", "Resource"))
W, H, TS = 8, 5, 16
CHUNK = 16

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


TILESETS = (' <tileset firstgid="1" name="blocks" tilewidth="16" tileheight="16" tilecount="4" columns="2">\n'
            '  <image source="blocks.png" width="32" height="32"/>\n'
            '  <tile id="0" type="solid"/>\n'
            ' </tileset>\n')

OBJECTS = [  # id, name, type, x, y, width, height (None: a point)
    (1, "Bounds", "Bounds", -32, -16, 192, 112),
    (2, "1", "SpawnPoint", 24, 40, None, None),
    (3, "2", "SpawnPoint", 104.5, 40, None, None),
    (4, "Lamp", "Decor", 64, 8, 16, 16),
    (5, "99999999999", "SpawnPoint", 8, 8, None, None),
]


def number(v):
    return ("%g" % v) if isinstance(v, float) else str(v)


def objects(dx=0, dy=0, indent=" "):
    out = indent + '<objectgroup id="3" name="Objects">\n'
    for i, name, kind, x, y, w, h in OBJECTS:
        where = 'x="%s" y="%s"' % (number(x + dx), number(y + dy))
        if w is None:
            out += indent + ' <object id="%d" name="%s" type="%s" %s>\n%s  <point/>\n%s </object>\n' % (
                i, name, kind, where, indent, indent)
        else:
            out += indent + ' <object id="%d" name="%s" type="%s" %s width="%d" height="%d"/>\n' % (i, name, kind, where, w, h)
    return out + indent + '</objectgroup>\n'


def header(infinite=False, next_layer=7):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
            'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="%d" nextlayerid="%d" nextobjectid="6">\n'
            % (W, H, TS, TS, 1 if infinite else 0, next_layer))


def tile_layer(lid, name, rows, encoding, indent=" "):
    return (indent + '<layer id="%d" name="%s" width="%d" height="%d">\n' % (lid, name, W, H) + data(rows, encoding)
            + indent + '</layer>\n')


def tmx(encoding, external):
    crates = (' <tileset firstgid="5" source="tilesets/crates.tsx"/>\n' if external else
              ' <tileset firstgid="5" name="crates" ' + CRATES % "crates.png" + ' </tileset>\n')
    return (
        header() + TILESETS + crates
        + tile_layer(1, "Ground", GROUND, encoding)
        + ' <imagelayer id="2" name="Sky"/>\n'
        + objects()
        + ' <group id="4" name="Folder">\n' + tile_layer(5, "Hidden", HIDDEN, encoding, "  ") + ' </group>\n'
        + tile_layer(6, "Back", BACK, encoding)
        + '</map>\n')


def grouped():
    """The same arena, drawn in the same order, with its layers tidied into groups within groups."""
    crates = ' <tileset firstgid="5" name="crates" ' + CRATES % "crates.png" + ' </tileset>\n'
    return (
        header(next_layer=10) + TILESETS + crates
        + ' <group id="7" name="Arena">\n'
        + tile_layer(1, "Ground", GROUND, "csv", "  ")
        + '  <group id="8" name="Scenery">\n   <imagelayer id="2" name="Sky"/>\n  </group>\n'
        + objects(indent="  ")
        + ' </group>\n'
        + ' <group id="4" name="Folder">\n  <group id="9" name="Deeper">\n'
        + tile_layer(5, "Hidden", HIDDEN, "csv", "   ") + '  </group>\n </group>\n'
        + tile_layer(6, "Back", BACK, "csv")
        + '</map>\n')


def chunks(cells, encoding, indent):
    """`cells` maps (x, y) to a gid; one 16 x 16 chunk for every square that holds a tile."""
    squares = sorted({(x // CHUNK * CHUNK, y // CHUNK * CHUNK) for (x, y), g in cells.items() if g},
                     key=lambda s: (s[1], s[0]))
    out = indent + '<data %s>\n' % {"csv": 'encoding="csv"', "zlib": 'encoding="base64" compression="zlib"'}[encoding]
    for cx, cy in squares:
        rows = [[cells.get((cx + i, cy + j), 0) for i in range(CHUNK)] for j in range(CHUNK)]
        gids = [g for row in rows for g in row]
        if encoding == "csv":
            body = "\n" + ",\n".join(",".join(map(str, r)) for r in rows) + "\n"
        else:
            body = base64.b64encode(zlib.compress(struct.pack("<%dI" % len(gids), *gids))).decode()
        out += indent + ' <chunk x="%d" y="%d" width="%d" height="%d">%s</chunk>\n' % (cx, cy, CHUNK, CHUNK, body)
    return out + indent + '</data>\n'


def placed(rows, left, top):
    return {(left + i, top + j): g for j, row in enumerate(rows) for i, g in enumerate(row)}


def infinite(encoding):
    """The arena drawn across the canvas's origin, so its chunks lie on both sides of both axes, with
    a stray tile further down and right."""
    left, top = -4, -3
    ground = placed(GROUND, left, top)
    ground[(19, 18)] = 3
    def layer(lid, name, cells, indent=" "):
        return (indent + '<layer id="%d" name="%s" width="%d" height="%d">\n' % (lid, name, W, H)
                + chunks(cells, encoding, indent + " ") + indent + '</layer>\n')
    crates = ' <tileset firstgid="5" name="crates" ' + CRATES % "crates.png" + ' </tileset>\n'
    return (
        header(infinite=True) + TILESETS + crates
        + layer(1, "Ground", ground)
        + ' <imagelayer id="2" name="Sky"/>\n'
        + objects(left * TS, top * TS)
        + ' <group id="4" name="Folder">\n' + layer(5, "Hidden", placed(HIDDEN, left, top), "  ") + ' </group>\n'
        + layer(6, "Back", placed(BACK, left, top))
        + '</map>\n')


# A picture of 2 x 2 tiles 16 pixels square, 3 pixels of margin and 2 between tiles, one pixel wider
# and taller than that: Tiled takes the margin off once, so it still finds two columns and two rows.
SPACED, MARGIN, SPACING = 38, 3, 2


def old_style():
    """As Tiled before 0.15 wrote a map: no tilecount or columns, no layer ids, zlib-packed layers."""
    def layer(name, rows):
        return ' <layer name="%s" width="%d" height="%d">\n' % (name, W, H) + data(rows, "zlib") + ' </layer>\n'
    props = [[7, 0, 9, 0x80000007, 0, 0, 0, 0]] + [[0] * 8 for _ in range(4)]
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<map version="1.0" orientation="orthogonal" width="%d" height="%d" tilewidth="%d" tileheight="%d">\n'
        % (W, H, TS, TS)
        + ' <tileset firstgid="1" name="blocks" tilewidth="16" tileheight="16" spacing="%d" margin="%d">\n' % (SPACING, MARGIN)
        + '  <image source="spaced.png" width="%d" height="%d"/>\n' % (SPACED, SPACED)
        + '  <tile id="0">\n   <properties>\n    <property name="solid" value="1"/>\n   </properties>\n  </tile>\n'
        ' </tileset>\n'
        ' <tileset firstgid="5" source="tilesets/crates-old.tsx"/>\n'
        ' <tileset firstgid="7" name="props" tilewidth="16" tileheight="16">\n'
        '  <tile id="0">\n   <image width="32" height="32" source="blocks.png"/>\n  </tile>\n'
        '  <tile id="2">\n   <image width="32" height="16" source="crates.png"/>\n  </tile>\n'
        ' </tileset>\n'
        + layer("Ground", GROUND) + layer("Props", props) + objects().replace(' id="3"', '', 1)
        + layer("Back", BACK)
        + '</map>\n')


def spaced_colours(colours):
    def at(x, y):
        col, row = (x - MARGIN) // (TS + SPACING), (y - MARGIN) // (TS + SPACING)
        inside = (x >= MARGIN and y >= MARGIN and col < 2 and row < 2
                  and (x - MARGIN) % (TS + SPACING) < TS and (y - MARGIN) % (TS + SPACING) < TS)
        return cell_colours(colours, 2)(x - MARGIN - col * SPACING, y - MARGIN - row * SPACING) if inside else (255, 0, 255, 255)
    return at


def pack_copies():
    """Foundry with its layers in groups, and Foundry and Skybridge ticked infinite as Tiled does it:
    their cells stay where they were, in the chunks that hold them, and the map keeps its width and
    height. They are sources for Tiled to rewrite."""
    sources = {}
    for arena in ("Foundry", "Skybridge"):
        root = ET.parse(os.path.join(PACK, "Maps", arena + ".tmx")).getroot()
        image = root.find("tileset/image")
        image.set("source", os.path.join(PACK, "Textures", "Gameplay", "Tileset.png"))
        tileset = ET.tostring(root.find("tileset"), encoding="unicode")
        layer = root.find("layer")
        width, height = int(root.get("width")), int(root.get("height"))
        gids = [int(v) for v in layer.find("data").text.replace("\n", "").split(",") if v.strip()]
        group = ET.tostring(root.find("objectgroup"), encoding="unicode")
        head = ('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" '
                'renderorder="right-down" width="%d" height="%d" tilewidth="32" tileheight="32" infinite="%%d" '
                'nextlayerid="6" nextobjectid="6">\n' % (width, height))
        if arena == "Foundry":
            sources["foundry-grouped.tmx"] = (
                head % 0 + tileset + '<group id="3" name="Arena">\n<group id="4" name="Floor">\n'
                + ET.tostring(layer, encoding="unicode") + '</group>\n' + group + '</group>\n</map>\n')
        cells = {(i % width, i // width): g for i, g in enumerate(gids)}
        sources[arena.lower() + "-infinite.tmx"] = (
            head % 1 + tileset + '<layer id="1" name="Ground" width="%d" height="%d">\n' % (width, height)
            + chunks(cells, "csv", " ") + '</layer>\n' + group + '</map>\n')
    return sources


# Objects placed from templates: a template of the map's own tileset file, one whose tileset the map
# lacks (Tiled adds it when it detaches the template), and one without a tile; the placed objects
# keep some of what their templates give and replace the rest.
TEMPLATES = {
    "spawn.tx": '<template>\n <object name="1" type="SpawnPoint" width="8" height="12"><point/></object>\n</template>\n',
    "crate.tx": ('<template>\n <tileset firstgid="1" source="../tilesets/crates.tsx"/>\n'
                 ' <object name="crate" type="Prop" gid="2" width="16" height="16"/>\n</template>\n'),
    "lamp.tx": ('<template>\n <tileset firstgid="1" source="../tilesets/lamps.tsx"/>\n'
                ' <object name="lamp" type="Decor" gid="2147483650" width="16" height="16"/>\n</template>\n'),
}


def templated():
    crates = ' <tileset firstgid="5" source="tilesets/crates.tsx"/>\n'
    placed = [
        'id="1" template="templates/spawn.tx" x="24" y="40"',
        'id="2" template="templates/spawn.tx" name="2" x="104" y="40" width="4" height="6"',
        'id="3" template="templates/crate.tx" x="48" y="64"',
        'id="4" template="templates/crate.tx" name="big" type="Heavy" gid="1" x="80" y="64" width="32" height="32"',
        'id="5" template="templates/lamp.tx" x="16" y="16"',
        'id="6" template="templates/lamp.tx" x="112" y="16" gid="5"',
    ]
    return (
        header() + TILESETS + crates
        + tile_layer(1, "Ground", GROUND, "csv")
        + ' <objectgroup id="3" name="Objects">\n' + "".join('  <object %s/>\n' % p for p in placed) + ' </objectgroup>\n'
        + '</map>\n')


def run(*args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run(args, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(args), result.stderr))


def rewrite(source_text, name):
    """Tiled reads `source_text` and writes it as tests/data/Tiled/<name>."""
    source = os.path.join(HERE, "source-" + name)
    with open(source, "w") as f:
        f.write(source_text)
    try:
        run("tiled", "--export-map", source, os.path.join(HERE, name))
    finally:
        os.remove(source)


def draw(name, tmp):
    picture = os.path.join(tmp, name + ".png")
    run("tmxrasterizer", "--ignore-visibility", os.path.join(HERE, name), picture)
    with open(picture, "rb") as f:
        return f.read()


def main():
    blocks = [(200, 80, 40), (230, 160, 40), (60, 120, 200), (80, 180, 90)]
    png(os.path.join(HERE, "blocks.png"), 32, 32, cell_colours(blocks, 2))
    png(os.path.join(HERE, "crates.png"), 32, 16, cell_colours([(150, 90, 30), (120, 120, 130)], 2))
    png(os.path.join(HERE, "spaced.png"), SPACED, SPACED, spaced_colours(blocks))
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
            rewrite(tmx(encoding, external), name)
            renders[name] = draw(name, tmp)
        rewrite(grouped(), "arena-grouped.tmx")
        renders["arena-grouped.tmx"] = draw("arena-grouped.tmx", tmp)
        for encoding in ("csv", "zlib"):
            rewrite(infinite(encoding), "arena-infinite-%s.tmx" % encoding)
        with open(os.path.join(tmp, "lamps.tsx"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<tileset version="1.8" tiledversion="1.8.2" '
                    'name="lamps" tilewidth="16" tileheight="16" tilecount="4" columns="2">\n'
                    ' <image source="../blocks.png" width="32" height="32"/>\n</tileset>\n')
        run("tiled", "--export-tileset", os.path.join(tmp, "lamps.tsx"), os.path.join(HERE, "tilesets", "lamps.tsx"))
        os.makedirs(os.path.join(HERE, "templates"), exist_ok=True)
        for name, text in TEMPLATES.items():
            with open(os.path.join(HERE, "templates", name), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + text)
        rewrite(templated(), "arena-templates.tmx")
        for name, text in pack_copies().items():
            rewrite(text, name)
    if len(set(renders.values())) != 1:
        sys.exit("Tiled draws the arenas differently: %s" % sorted(renders))
    # Tiled would write tilecount and columns into these: they stay as older Tiled wrote them.
    with open(os.path.join(HERE, "tilesets", "crates-old.tsx"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<tileset name="crates" tilewidth="16" tileheight="16">\n <image source="../crates.png"/>\n</tileset>\n')
    with open(os.path.join(HERE, "arena-old.tmx"), "w") as f:
        f.write(old_style())
    written = sorted(f for f in os.listdir(HERE) if f.endswith(".tmx"))
    print("wrote %d maps; Tiled draws %d of them alike" % (len(written), len(renders)))


if __name__ == "__main__":
    main()
