"""The brawler: a light-grey mech with a rocket launcher in its far hand.

Skeleton units, y up, the root between the feet, facing +x. The atlas holds
its pictures at half a pixel per skeleton unit on one page.
"""
import json
import os

from .canvas import Canvas
from .palette import *  # noqa: F401,F403

PX = 0.5          # atlas pixels per skeleton unit
PAGE = 512


def limb(w, h, joint=True, stripe=True):
    """Horizontal limb: joint at the left end, long axis along +x."""
    def draw(c, s):
        r = h / 2 * s
        c.rrect(2 * s, 2 * s, (w - 2) * s, (h - 2) * s, r, TINT_LO)
        c.rrect(5 * s, 5 * s, (w - 5) * s, (h - 5) * s, r * 0.8, TINT)
        if stripe:
            c.rect((w * 0.45) * s, 6 * s, (w * 0.55) * s, (h - 6) * s, TINT_MID)
        if joint:
            c.circle(r + 2 * s, r, r * 0.6, SHADE)
            c.circle(r + 2 * s, r, r * 0.3, TINT_MID)
    return w, h, draw


def part_torso(c, s):
    w, h = 180, 170
    c.rrect(10 * s, 4 * s, (w - 10) * s, (h - 30) * s, 30 * s, TINT_LO)
    c.rrect(16 * s, 10 * s, (w - 16) * s, (h - 36) * s, 24 * s, TINT)
    c.rrect(40 * s, 30 * s, (w - 40) * s, 90 * s, 12 * s, TINT_HI)
    c.circle(90 * s, 60 * s, 16 * s, CYAN)
    c.circle(90 * s, 60 * s, 8 * s, WHITE)
    c.rect(30 * s, (h - 40) * s, (w - 30) * s, (h - 6) * s, SHADE)
    for k in range(4):
        c.rect((44 + k * 26) * s, (h - 36) * s, (56 + k * 26) * s, (h - 10) * s, TINT_MID)


def part_pelvis(c, s):
    c.rrect(4 * s, 4 * s, 136 * s, 66 * s, 16 * s, TINT_LO)
    c.rrect(10 * s, 10 * s, 130 * s, 60 * s, 12 * s, TINT_MID)
    c.rect(60 * s, 10 * s, 80 * s, 60 * s, SHADE)


def part_head(c, s):
    c.rrect(8 * s, 10 * s, 122 * s, 112 * s, 34 * s, TINT_LO)
    c.rrect(14 * s, 16 * s, 116 * s, 106 * s, 28 * s, TINT)
    c.rrect(50 * s, 40 * s, 124 * s, 76 * s, 14 * s, INK)      # visor looks forward (+x)
    c.rrect(58 * s, 46 * s, 118 * s, 62 * s, 8 * s, CYAN)
    c.rect(62 * s, 48 * s, 84 * s, 54 * s, WHITE)
    c.rect(20 * s, 2 * s, 30 * s, 20 * s, TINT_MID)          # antenna
    c.circle(25 * s, 4 * s, 5 * s, RED)


def part_backpack(c, s):
    c.rrect(10 * s, 4 * s, 70 * s, 150 * s, 16 * s, TINT_LO)
    c.rrect(16 * s, 10 * s, 64 * s, 144 * s, 12 * s, TINT_MID)
    c.poly([(20 * s, 150 * s), (60 * s, 150 * s), (52 * s, 170 * s), (28 * s, 170 * s)], SHADE)
    c.ellipse(40 * s, 176 * s, 12 * s, 6 * s, ORANGE)


def part_launcher(c, s):
    # Barrel along +x; the grip sits under the hand at about 1/4 of the length.
    w, h = 240, 76
    c.rrect(4 * s, 12 * s, (w - 24) * s, 56 * s, 14 * s, SHADE)
    c.rrect(8 * s, 16 * s, (w - 28) * s, 52 * s, 10 * s, TINT_MID)
    c.rect((w - 34) * s, 6 * s, (w - 4) * s, 62 * s, SHADE)          # muzzle
    c.rect((w - 30) * s, 12 * s, (w - 8) * s, 56 * s, INK)
    c.rect(70 * s, 4 * s, 120 * s, 16 * s, SHADE)                    # sight
    c.circle(100 * s, 10 * s, 5 * s, RED)
    c.rect(30 * s, 22 * s, 150 * s, 30 * s, YELLOW)                  # hazard band
    c.rect(50 * s, 52 * s, 74 * s, 74 * s, SHADE)                    # grip


def part_hand(c, s):
    c.rrect(4 * s, 4 * s, 52 * s, 52 * s, 14 * s, TINT_LO)
    c.rrect(9 * s, 9 * s, 47 * s, 47 * s, 10 * s, TINT)
    c.rect(14 * s, 24 * s, 42 * s, 30 * s, SHADE)


def part_foot(c, s):
    c.poly([(4 * s, 46 * s), (4 * s, 14 * s), (40 * s, 4 * s), (86 * s, 16 * s), (116 * s, 34 * s),
            (116 * s, 46 * s)], TINT_LO)
    c.poly([(10 * s, 40 * s), (10 * s, 18 * s), (40 * s, 10 * s), (82 * s, 20 * s), (108 * s, 36 * s),
            (108 * s, 40 * s)], TINT)
    c.rect(4 * s, 40 * s, 116 * s, 48 * s, SHADE)


PARTS = {
    # name: (pixel w, pixel h, draw)
    "torso": (180, 170, part_torso),
    "pelvis": (140, 70, part_pelvis),
    "head": (130, 118, part_head),
    "backpack": (80, 184, part_backpack),
    "launcher": (240, 76, part_launcher),
    "hand": (56, 56, part_hand),
    "foot": (120, 50, part_foot),
}
for _n, (_w, _h) in {"upper arm": (110, 50), "forearm": (100, 46), "thigh": (125, 58), "shin": (120, 52)}.items():
    PARTS[_n] = limb(_w, _h)


def build_atlas():
    """Shelf-pack every part, return (page canvas, {name: (x, y, w, h)})."""
    page = Canvas(PAGE, PAGE)
    regions = {}
    x, y, shelf = 2, 2, 0
    for name in sorted(PARTS, key=lambda n: -PARTS[n][1]):
        w, h, draw = PARTS[name]
        if x + w + 2 > PAGE:
            x, y, shelf = 2, y + shelf + 3, 0
        big = Canvas(w * 2, h * 2)
        draw(big, 2)
        img = big.downsample(2)
        img.clear_border()
        img.bleed(2)
        page.copy_in(img, x, y)
        regions[name] = (x, y, w, h)
        x += w + 3
        shelf = max(shelf, h)
    assert y + shelf <= PAGE, "atlas page overflow"
    return page, regions


def atlas_text(page_name, regions):
    out = ["", page_name, "size: %d,%d" % (PAGE, PAGE), "format: RGBA8888", "filter: Linear,Linear",
           "repeat: none"]
    for name in sorted(regions):
        x, y, w, h = regions[name]
        out += [name, "  rotate: false", "  xy: %d, %d" % (x, y), "  size: %d, %d" % (w, h),
                "  orig: %d, %d" % (w, h), "  offset: 0, 0", "  index: -1"]
    return "\n".join(out) + "\n"


def bone(name, parent, x=0, y=0, rot=0, length=0):
    b = {"name": name}
    if parent:
        b["parent"] = parent
    if length:
        b["length"] = length
    if x:
        b["x"] = x
    if y:
        b["y"] = y
    if rot:
        b["rotation"] = rot
    return b


BONES = [
    bone("root", None),
    bone("hip", "root", 0, 470),
    bone("torso", "hip", 0, 40, 90, 330),
    bone("head", "torso", 340, 0, 0, 220),
    bone("backpack", "torso", 170, 150),
    bone("far shoulder", "torso", 290, 50, -90, 200),
    bone("far elbow", "far shoulder", 200, 0, 0, 170),
    bone("far hand", "far elbow", 170, 0, 0, 60),
    bone("near shoulder", "torso", 290, -50, -172, 200),
    bone("near elbow", "near shoulder", 200, 0, 18, 170),
    bone("near hand", "near elbow", 170, 0, 0, 60),
    bone("far thigh", "hip", -45, -10, -95, 230),
    bone("far shin", "far thigh", 230, 0, 8, 220),
    bone("far foot", "far shin", 220, 0, 87, 120),
    bone("near thigh", "hip", 45, -10, -85, 230),
    bone("near shin", "near thigh", 230, 0, -8, 220),
    bone("near foot", "near shin", 220, 0, 93, 120),
]

# slot name, bone, region, attachment placement (x, y, rotation) in bone space
SLOTS = [
    ("far thigh", "far thigh", "thigh", 115, 0, 0),
    ("far shin", "far shin", "shin", 110, 0, 0),
    ("far foot", "far foot", "foot", 40, -30, 0),
    ("backpack", "backpack", "backpack", 0, 0, -90),
    ("far upper arm", "far shoulder", "upper arm", 100, 0, 0),
    ("far forearm", "far elbow", "forearm", 90, 0, 0),
    ("launcher", "far hand", "launcher", 130, 20, 0),
    ("far hand", "far hand", "hand", 10, 0, 0),
    ("pelvis", "hip", "pelvis", 0, 0, 0),
    ("torso", "torso", "torso", 170, 0, -90),
    ("head", "head", "head", 110, 0, -90),
    ("near thigh", "near thigh", "thigh", 115, 0, 0),
    ("near shin", "near shin", "shin", 110, 0, 0),
    ("near foot", "near foot", "foot", 40, -30, 0),
    ("near upper arm", "near shoulder", "upper arm", 100, 0, 0),
    ("near forearm", "near elbow", "forearm", 90, 0, 0),
    ("near hand", "near hand", "hand", 10, 0, 0),
]


def rot(*keys, curve=None):
    out = []
    for t, a in keys:
        k = {"time": t, "angle": a}
        out.append(k)
    return out


def tr(*keys):
    return [{"time": t, "x": x, "y": y} for t, x, y in keys]


def loop(period, *pairs):
    """Rotate keys for a looping cycle that returns to its first value."""
    keys = list(pairs) + [(period, pairs[0][1])]
    return rot(*keys)


def animations():
    A = {}
    A["idle"] = {"bones": {
        "hip": {"translate": tr((0, 0, 0), (0.8, 0, -14), (1.6, 0, 0))},
        "torso": {"rotate": loop(1.6, (0, 0), (0.8, -3))},
        "head": {"rotate": loop(1.6, (0, 0), (0.8, 4))},
        "near shoulder": {"rotate": loop(1.6, (0, 0), (0.8, 6))},
        "near elbow": {"rotate": loop(1.6, (0, 0), (0.8, 8))},
        "near thigh": {"rotate": loop(1.6, (0, 0), (0.8, 4))},
        "near shin": {"rotate": loop(1.6, (0, 0), (0.8, -8))},
        "far thigh": {"rotate": loop(1.6, (0, 0), (0.8, -4))},
        "far shin": {"rotate": loop(1.6, (0, 0), (0.8, 8))},
    }}
    A["idle2"] = {"bones": {
        "hip": {"translate": tr((0, 0, 0), (1.2, 0, -10), (2.4, 0, 0))},
        "torso": {"rotate": loop(2.4, (0, 0), (0.6, 4), (1.8, -4))},
        "head": {"rotate": loop(2.4, (0, 0), (0.6, 14), (1.2, 14), (1.8, -10))},
        "near shoulder": {"rotate": loop(2.4, (0, 0), (0.8, 40), (1.4, 40))},
        "near elbow": {"rotate": loop(2.4, (0, 0), (0.8, 60), (1.1, 30), (1.4, 60))},
    }}
    P = 0.6
    A["Run"] = {"bones": {
        "hip": {"translate": tr((0, 0, 0), (0.15, 0, -24), (0.3, 0, 0), (0.45, 0, -24), (0.6, 0, 0))},
        "torso": {"rotate": rot((0, -10), (0.6, -10))},
        "head": {"rotate": rot((0, 6), (0.6, 6))},
        "near thigh": {"rotate": loop(P, (0, 38), (0.3, -34))},
        "near shin": {"rotate": loop(P, (0, -10), (0.15, -20), (0.3, -10), (0.45, -75))},
        "near foot": {"rotate": loop(P, (0, -10), (0.3, 10))},
        "far thigh": {"rotate": loop(P, (0, -34), (0.3, 38))},
        "far shin": {"rotate": loop(P, (0, -75), (0.15, -10), (0.3, -10), (0.45, -20))},
        "far foot": {"rotate": loop(P, (0, 10), (0.3, -10))},
        "near shoulder": {"rotate": loop(P, (0, -30), (0.3, 30))},
        "near elbow": {"rotate": loop(P, (0, 30), (0.3, 10))},
    }, "events": [{"time": 0.1, "name": "footstep"}, {"time": 0.4, "name": "footstep"}]}
    A["arm shoot"] = {"bones": {
        "far elbow": {"rotate": rot((0, 0), (0.05, 14), (0.3, 0))},
        "far hand": {"rotate": rot((0, 0), (0.05, 10), (0.3, 0)),
                     "translate": tr((0, 0, 0), (0.05, -50, 0), (0.3, 0, 0))},
    }}
    A["Jump (not broken up)"] = {"bones": {
        "hip": {"translate": tr((0, 0, 0), (0.08, 0, -50), (0.2, 0, 20), (0.5, 0, 30))},
        "torso": {"rotate": rot((0, 0), (0.08, -12), (0.2, 4), (0.5, 0))},
        "near thigh": {"rotate": rot((0, 0), (0.08, 20), (0.2, -10), (0.5, 45))},
        "near shin": {"rotate": rot((0, 0), (0.08, -40), (0.2, 0), (0.5, -70))},
        "far thigh": {"rotate": rot((0, 0), (0.08, 20), (0.2, -20), (0.5, 20))},
        "far shin": {"rotate": rot((0, 0), (0.08, -40), (0.2, 0), (0.5, -40))},
        "near shoulder": {"rotate": rot((0, 0), (0.2, 60), (0.5, 40))},
    }}
    A["fall"] = {"bones": {
        "hip": {"translate": tr((0, 0, 20), (0.6, 0, 20))},
        "near thigh": {"rotate": rot((0, 30), (0.3, 20), (0.6, 30))},
        "near shin": {"rotate": rot((0, -40), (0.3, -25), (0.6, -40))},
        "far thigh": {"rotate": rot((0, -10), (0.3, 0), (0.6, -10))},
        "far shin": {"rotate": rot((0, -20), (0.3, -35), (0.6, -20))},
        "near shoulder": {"rotate": rot((0, 70), (0.3, 80), (0.6, 70))},
        "near elbow": {"rotate": rot((0, 30), (0.3, 20), (0.6, 30))},
    }}
    A["flail"] = {"bones": {
        "torso": {"rotate": rot((0, 0), (0.15, 8), (0.35, -8), (0.55, 8), (0.7, 0))},
        "head": {"rotate": rot((0, 0), (0.2, -10), (0.45, 10), (0.7, 0))},
        "near shoulder": {"rotate": rot((0, 0), (0.15, 120), (0.35, 40), (0.55, 120), (0.7, 0))},
        "near elbow": {"rotate": rot((0, 0), (0.15, -40), (0.35, 20), (0.55, -40), (0.7, 0))},
        "near thigh": {"rotate": rot((0, 0), (0.2, 15), (0.45, -15), (0.7, 0))},
        "far thigh": {"rotate": rot((0, 0), (0.2, -15), (0.45, 15), (0.7, 0))},
    }}
    A["flail3"] = {"bones": {
        "hip": {"rotate": rot((0, 0), (0.2, -25), (0.4, 20), (0.6, -15), (0.8, 0))},
        "torso": {"rotate": rot((0, 0), (0.2, 15), (0.4, -15), (0.6, 10), (0.8, 0))},
        "head": {"rotate": rot((0, 0), (0.25, 20), (0.5, -20), (0.8, 0))},
        "near shoulder": {"rotate": rot((0, 100), (0.2, 150), (0.4, 60), (0.6, 150), (0.8, 100))},
        "near elbow": {"rotate": rot((0, -30), (0.2, 20), (0.4, -50), (0.8, -30))},
        "near thigh": {"rotate": rot((0, 40), (0.2, -20), (0.4, 50), (0.6, -10), (0.8, 40))},
        "near shin": {"rotate": rot((0, -60), (0.4, -20), (0.8, -60))},
        "far thigh": {"rotate": rot((0, -30), (0.2, 40), (0.4, -20), (0.6, 30), (0.8, -30))},
        "far shin": {"rotate": rot((0, -20), (0.4, -70), (0.8, -20))},
    }}
    return A


def skeleton_json(regions):
    slots, attachments = [], {}
    for sname, bname, region, x, y, r in SLOTS:
        slots.append({"name": sname, "bone": bname, "attachment": region})
        _, _, w, h = regions[region]
        att = {"width": w / PX, "height": h / PX}
        if x:
            att["x"] = x
        if y:
            att["y"] = y
        if r:
            att["rotation"] = r
        attachments[sname] = {region: att}
    return {
        "skeleton": {"hash": "blastovar-brawler", "spine": "3.8.99", "x": -300, "y": 0,
                     "width": 600, "height": 1100, "images": "", "audio": ""},
        "bones": BONES,
        "slots": slots,
        "skins": [{"name": "default", "attachments": attachments}],
        "events": {"footstep": {}},
        "animations": animations(),
    }


NAME = "CH_CharcterSprite_Redesign_03"


def write_all(root):
    d = os.path.join(root, "Spine")
    os.makedirs(d, exist_ok=True)
    page, regions = build_atlas()
    page.save(os.path.join(d, NAME + ".png"))
    with open(os.path.join(d, NAME + ".atlas"), "w", newline="\n") as f:
        f.write(atlas_text(NAME + ".png", regions))
    with open(os.path.join(d, NAME + ".json"), "w", newline="\n") as f:
        json.dump(skeleton_json(regions), f, indent=1)
        f.write("\n")
    return page, regions
