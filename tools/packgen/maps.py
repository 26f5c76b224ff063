"""Arenas as Tiled maps: one CSV tile layer, an embedded tileset, and an
object layer with the bounds and the four spawn points.

World mapping used by the game (80 x 45 tiles of 32 px):
  tile column c, row r is drawn centred at (32c - 1360, 721 - 32r), its floor box at (32c - 1360, 720 - 32r);
  a spawn point at Tiled (px, py) lands at (px - 1344, 736 - py);
  the bounds box is taken unmirrored, so it is kept symmetric about the map's middle row.
"""
import os

from .canvas import Canvas, mix
from .palette import *  # noqa: F401,F403

MW, MH, TS = 80, 45, 32
COLS = 4
TILESET_PATH = "Gameplay/Tileset.png"   # under Textures/, alias "tileset"

# tile ids in the 4x4 sheet
CAP_L, TOP, CAP_R, SOLO_TOP = 0, 1, 2, 3
BODY_L, BODY, BODY_R, SOLO_BODY = 4, 5, 6, 7
HAZARD, GRATE, CRATE, PIPE = 8, 9, 10, 11
BASE_L, BASE, BASE_R, SOLO_BASE = 12, 13, 14, 15


def tileset_image():
    """128x128, tiles opaque to their edges with a shared dark seam colour so
    linear filtering between neighbouring cells only ever mixes seam with seam."""
    c = Canvas(COLS * TS, COLS * TS, INK)
    for tid in range(16):
        ox, oy = (tid % COLS) * TS, (tid // COLS) * TS
        row = tid // COLS
        c.rect(ox + 1, oy + 1, ox + TS - 1, oy + TS - 1, STEEL if row != 3 else STEEL_D)
        if row == 0:  # walkable tops
            c.rect(ox + 1, oy + 1, ox + TS - 1, oy + 6, ORANGE)
            c.rect(ox + 1, oy + 6, ox + TS - 1, oy + 9, ORANGE_D)
            c.rect(ox + 1, oy + 9, ox + TS - 1, oy + 12, STEEL_L)
        if row in (0, 1, 3):
            left = tid % COLS in (0, 3)
            right = tid % COLS in (2, 3)
            if left:
                c.rect(ox + 1, oy + 1, ox + 4, oy + TS - 1, STEEL_L)
            if right:
                c.rect(ox + TS - 4, oy + 1, ox + TS - 1, oy + TS - 1, STEEL_D)
            c.circle(ox + 9, oy + TS - 8, 2, STEEL_XL)
            c.circle(ox + TS - 9, oy + TS - 8, 2, STEEL_XL)
        if tid == HAZARD:
            c.rect(ox + 1, oy + 1, ox + TS - 1, oy + TS - 1, INK)
            for k in range(-TS, TS, 12):
                c.poly([(ox + k, oy + TS - 1), (ox + k + 6, oy + TS - 1), (ox + k + 6 + TS, oy + 1),
                        (ox + k + TS, oy + 1)], YELLOW)
            c.rect(ox, oy, ox + TS, oy + 1, INK)
            c.rect(ox, oy, ox + 1, oy + TS, INK)
            c.rect(ox + TS - 1, oy, ox + TS, oy + TS, INK)
            c.rect(ox, oy + TS - 1, ox + TS, oy + TS, INK)
        if tid == GRATE:
            for k in range(4, TS - 2, 6):
                c.rect(ox + 3, oy + k, ox + TS - 3, oy + k + 3, STEEL_D)
        if tid == CRATE:
            c.rect(ox + 3, oy + 3, ox + TS - 3, oy + TS - 3, ORANGE_D)
            c.line(ox + 5, oy + 5, ox + TS - 5, oy + TS - 5, 3, ORANGE, caps=False)
            c.line(ox + TS - 5, oy + 5, ox + 5, oy + TS - 5, 3, ORANGE, caps=False)
        if tid == PIPE:
            c.rect(ox + 1, oy + 10, ox + TS - 1, oy + 22, STEEL_L)
            c.rect(ox + 1, oy + 13, ox + TS - 1, oy + 16, STEEL_XL)
    return c


class Grid:
    def __init__(self):
        self.t = [[-1] * MW for _ in range(MH)]

    def platform(self, c0, c1, r, thick=2):
        """Columns c0..c1 inclusive, top row r."""
        for rr in range(r, r + thick):
            for c in range(c0, c1 + 1):
                if rr == r:
                    tid = SOLO_TOP if c0 == c1 else CAP_L if c == c0 else CAP_R if c == c1 else TOP
                elif rr == r + thick - 1 and thick > 2:
                    tid = SOLO_BASE if c0 == c1 else BASE_L if c == c0 else BASE_R if c == c1 else BASE
                else:
                    tid = SOLO_BODY if c0 == c1 else BODY_L if c == c0 else BODY_R if c == c1 else BODY
                self.t[rr][c] = tid

    def fill(self, c0, c1, r, tid):
        for c in range(c0, c1 + 1):
            self.t[r][c] = tid


def spawn_at(col, top_row):
    """Tiled position of a spawn point standing on a platform whose top row
    is top_row, over column col."""
    return 32 * col - 16, 32 * top_row - 117


# ---------------------------------------------------------------- arenas
def registration_room():
    """The room's banner stands at (-100, 0), 1696 x 226, with its "Press (B) to Go Back" plate
    under it at (-100, -110), 600 x 120; a brawler's tutorial icon floats 128 above it, 128 high.
    The first two players stand on a ledge wholly above the banner, near their dummies on the
    upper ledges; the last two on the floor, under the plate and between the lower prompts. All
    four stand 176 either side of the banner's middle, clear of the prompts' icons."""
    g = Grid()
    g.platform(4, 75, 41, 3)           # practice floor (top -576); the lower dummies stand here
    g.platform(8, 21, 13)              # upper left dummy ledge (-900, 400)
    g.platform(55, 68, 13)             # upper right dummy ledge (600, 400)
    g.platform(30, 49, 17)             # the first players' ledge: top 192, its underside above the banner
    spawns = [spawn_at(34, 17), spawn_at(45, 17), spawn_at(34, 41), spawn_at(45, 41)]
    return g, spawns


def foundry():
    g = Grid()
    g.platform(16, 63, 32, 3)
    g.fill(38, 41, 32, HAZARD)
    g.platform(5, 17, 24)
    g.platform(62, 74, 24)
    g.platform(32, 47, 16)
    g.platform(20, 25, 10)
    g.platform(54, 59, 10)
    spawns = [spawn_at(22, 32), spawn_at(57, 32), spawn_at(10, 24), spawn_at(69, 24)]
    return g, spawns


def korvex():
    g = Grid()
    g.platform(10, 33, 30, 3)
    g.platform(46, 69, 30, 3)
    g.platform(30, 49, 21)
    g.platform(14, 22, 13)
    g.platform(57, 65, 13)
    g.fill(21, 23, 29, CRATE)
    g.fill(56, 58, 29, CRATE)
    spawns = [spawn_at(15, 30), spawn_at(64, 30), spawn_at(35, 21), spawn_at(44, 21)]
    return g, spawns


def skybridge():
    g = Grid()
    g.platform(8, 36, 28)
    g.platform(43, 71, 28)
    g.platform(18, 21, 20, 2)
    g.platform(58, 61, 20, 2)
    g.platform(30, 49, 12)
    g.fill(37, 42, 36, PIPE)
    g.platform(26, 53, 37, 2)
    spawns = [spawn_at(12, 28), spawn_at(67, 28), spawn_at(33, 12), spawn_at(46, 12)]
    return g, spawns


MAPS = {
    "RegistrationLevel": (registration_room, ((20, 26, 46), (60, 70, 96))),
    "Foundry": (foundry, ((18, 22, 40), (90, 76, 100))),
    "Korvex": (korvex, ((40, 16, 40), (240, 130, 70))),
    "Skybridge": (skybridge, ((16, 30, 60), (110, 170, 210))),
}


def tmx_text(grid, spawns):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
           'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="3" '
           'nextobjectid="6">' % (MW, MH, TS, TS),
           ' <tileset firstgid="1" name="arena" tilewidth="%d" tileheight="%d" tilecount="16" columns="%d">'
           % (TS, TS, COLS),
           '  <image source="../Textures/%s" width="%d" height="%d"/>' % (TILESET_PATH, COLS * TS, COLS * TS)]
    for tid in range(16):
        out.append('  <tile id="%d" type="solid"/>' % tid)
    out.append(' </tileset>')
    out.append(' <layer id="1" name="Ground" width="%d" height="%d">' % (MW, MH))
    out.append('  <data encoding="csv">')
    rows = []
    for r in range(MH):
        rows.append(",".join(str(t + 1) for t in grid.t[r]))
    out.append(",\n".join(rows))
    out.append('</data>')
    out.append(' </layer>')
    out.append(' <objectgroup id="2" name="Objects">')
    # Symmetric about the middle row, 10 tiles of air on every side.
    bx, by, bw, bh = -384, -400, MW * TS + 640, MH * TS + 800
    out.append('  <object id="1" name="Bounds" type="Bounds" x="%d" y="%d" width="%d" height="%d"/>'
               % (bx, by, bw, bh))
    for i, (px, py) in enumerate(spawns, 1):
        out.append('  <object id="%d" name="%d" type="SpawnPoint" x="%d" y="%d">' % (i + 1, i, px, py))
        out.append('   <point/>')
        out.append('  </object>')
    out.append(' </objectgroup>')
    out.append('</map>')
    return "\n".join(out) + "\n"


def preview(grid, sky):
    """The arena for the level select page, at the size of the box it is shown in there
    (793.6 x 540); the page's name plate covers the top rows, which hold only sky."""
    w, h = 794, 540
    c = Canvas(w, h)
    c.vgrad(0, 0, w, h, sky[0] + (255,), sky[1] + (255,))
    k = 9.9
    ox = (w - MW * k) / 2
    oy = (h - MH * k) / 2
    for r in range(MH):
        for col in range(MW):
            t = grid.t[r][col]
            if t < 0:
                continue
            x0, x1 = round(ox + col * k), round(ox + (col + 1) * k)
            y0, y1 = round(oy + r * k), round(oy + (r + 1) * k)
            colr = ORANGE if t in (CAP_L, TOP, CAP_R, SOLO_TOP) else YELLOW if t == HAZARD else STEEL
            c.rect(x0, y0, x1, y1, colr)
    c.rect(0, 0, w, 4, INK)
    c.rect(0, h - 4, w, h, INK)
    c.rect(0, 0, 4, h, INK)
    c.rect(w - 4, 0, w, h, INK)
    return c


def write_all(root):
    md = os.path.join(root, "Maps")
    os.makedirs(md, exist_ok=True)
    env = os.path.join(root, "Textures", "Environment")
    os.makedirs(env, exist_ok=True)
    tsp = os.path.join(root, "Textures", TILESET_PATH)
    os.makedirs(os.path.dirname(tsp), exist_ok=True)
    tileset_image().save(tsp)
    for name, (build, sky) in MAPS.items():
        grid, spawns = build()
        with open(os.path.join(md, name + ".tmx"), "w", newline="\n") as f:
            f.write(tmx_text(grid, spawns))
        preview(grid, sky).save(os.path.join(env, name + "Preview.png"))
