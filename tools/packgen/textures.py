"""Every picture of the pack except the skeleton's atlas and the map art."""
import math
import os
import random

from .canvas import Canvas, mix, rgba
from .palette import *  # noqa: F401,F403

W, H = 1280, 720


def sprite(w, h, draw, ss=2, cells=None):
    """Draw at ss times the size, shrink for smooth edges, then make the
    edges safe for linear filtering."""
    big = Canvas(w * ss, h * ss)
    draw(big, ss)
    c = big.downsample(ss) if ss > 1 else big
    if cells:
        c.clear_border(*cells)
    else:
        c.clear_border()
    c.bleed(2)
    return c


def rivets(c, xs, ys, r, col=STEEL_L, dark=STEEL_D):
    for x in xs:
        for y in ys:
            c.circle(x + r * 0.3, y + r * 0.3, r, dark)
            c.circle(x, y, r, col)


def spokes(c, cx, cy, n, r0, r1, width, col, phase=0.0):
    """n radial strokes from radius r0 to r1."""
    for k in range(n):
        ang = phase + k * 2 * math.pi / n
        c.line(cx + math.cos(ang) * r0, cy + math.sin(ang) * r0,
               cx + math.cos(ang) * r1, cy + math.sin(ang) * r1, width, col)


def hazard(c, x0, y0, x1, y1, step=40, col=YELLOW, back=INK):
    c.rect(x0, y0, x1, y1, back)
    h = y1 - y0
    for s in range(int(x0) - h, int(x1) + h, step * 2):
        pts = [(s, y1), (s + step, y1), (s + step + h, y0), (s + h, y0)]
        pts = [(min(max(px, x0), x1), py) for px, py in pts]
        c.poly(pts, col)


def backdrop_page(seed, title=None):
    """Full-screen page backing: dark steel gradient, panel seams, glow."""
    c = Canvas(W, H)
    c.vgrad(0, 0, W, H, (30, 38, 60, 255), (10, 12, 22, 255))
    rnd = random.Random(seed)
    for i in range(7):
        x = rnd.randint(-100, W)
        c.poly([(x, H), (x + 120, H), (x + 420, 0), (x + 300, 0)], (255, 255, 255, 6))
    for y in range(0, H, 90):
        c.rect(0, y, W, y + 2, (0, 0, 0, 60))
    c.rect(0, 0, W, 10, ORANGE_D)
    c.rect(0, H - 10, W, H, ORANGE_D)
    if title:
        c.rect(0, 40, W, 130, (0, 0, 0, 110))
        c.text_center(W // 2, 55, title, 9, CREAM, shadow=(5, ORANGE_D))
    return c


# ---------------------------------------------------------------- doors
def vault(top):
    c = Canvas(W, H)
    plate_h = H // 2

    def y(v):  # mirror for the lower door
        return v if top else H - v

    def band(y0, y1, col):
        a_, b_ = sorted((y(y0), y(y1)))
        c.rect(0, a_, W, b_, col)

    band(0, plate_h, STEEL_D)
    for i in range(0, plate_h - 40, 6):
        band(i, i + 3, mix(STEEL_D, STEEL, i / plate_h))
    band(plate_h - 46, plate_h - 6, YELLOW)
    y0, y1 = sorted((y(plate_h - 46), y(plate_h - 6)))
    hazard(c, 0, y0, W, y1, 36)
    band(plate_h - 6, plate_h, INK)
    band(plate_h - 60, plate_h - 46, STEEL_L)
    rivets(c, range(40, W, 120), [y(30), y(plate_h - 80)], 7)
    # Half of the lock wheel sits on each door.
    cy = y(plate_h)
    for r, col in ((250, INK), (236, STEEL), (200, STEEL_D), (120, STEEL_L), (70, STEEL_D)):
        c.circle(W / 2, cy, r, col)
    spokes(c, W / 2, cy, 8, 0, 190, 18, STEEL_XL, math.pi / 8)
    c.circle(W / 2, cy, 40, ORANGE)
    # Keep only this door's half.
    if top:
        c.rect(0, plate_h, W, H, CLEAR)
    else:
        c.rect(0, 0, W, plate_h, CLEAR)
    return c


# ---------------------------------------------------------------- splash
def studio_logo():
    c = Canvas(W, H, INK)
    c.vgrad(0, 0, W, H, (12, 14, 26, 255), (4, 5, 10, 255))
    # A folded-paper mark: three stacked chevrons.
    for i, col in enumerate((CYAN_D, CYAN, CREAM)):
        yy = 210 + i * 46
        c.poly([(W / 2 - 130, yy), (W / 2, yy + 70), (W / 2 + 130, yy), (W / 2 + 130, yy + 30),
                (W / 2, yy + 100), (W / 2 - 130, yy + 30)], col)
    c.text_center(W // 2, 470, "VELLUMARK", 10, CREAM, spacing=2)
    c.text_center(W // 2, 560, "INTERACTIVE", 4, STEEL_L, spacing=2)
    return c


def game_logo():
    c = backdrop_page(11)
    c.circle(W / 2, 300, 190, (255, 136, 36, 40))
    c.circle(W / 2, 300, 140, (255, 136, 36, 60))
    draw_rocket_icon(c, W / 2 - 60, 300 - 160, 1.6)
    c.text_center(W // 2, 480, "BLASTOVAR", 14, YELLOW, shadow=(7, ORANGE_D), spacing=1)
    c.text_center(W // 2, 610, "ROCKET ARENA BRAWLER", 4, CREAM, spacing=2)
    return c


def best_played():
    c = Canvas(W, H, INK)
    c.vgrad(0, 0, W, H, (20, 24, 40, 255), (6, 7, 12, 255))
    draw_pad(c, W / 2, 300, 2.2, STEEL_L)
    c.text_center(W // 2, 470, "BEST PLAYED WITH", 6, CREAM, spacing=2)
    c.text_center(W // 2, 540, "GAMEPADS", 10, YELLOW, shadow=(4, ORANGE_D))
    c.text_center(W // 2, 650, "1 TO 4 PLAYERS", 4, STEEL_L, spacing=2)
    return c


def audio_credit():
    c = Canvas(728, 192, INK)
    c.rrect(0, 0, 728, 192, 24, STEEL_D)
    c.rrect(8, 8, 720, 184, 18, INK)
    # A little waveform of our own, no vendor mark.
    for i in range(30):
        hgt = 10 + 50 * abs(math.sin(i * 0.7)) * (1 - abs(i - 15) / 17)
        c.rect(40 + i * 7, 96 - hgt, 44 + i * 7, 96 + hgt, CYAN)
    c.text(290, 50, "SOUND BY", 4, STEEL_L, spacing=2)
    c.text(290, 96, "BLASTOVAR AUDIO", 4, CREAM)
    return c


def draw_pad(c, cx, cy, s, col):
    c.rrect(cx - 110 * s, cy - 45 * s, cx + 110 * s, cy + 35 * s, 40 * s, col)
    c.ellipse(cx - 75 * s, cy + 30 * s, 38 * s, 50 * s, col)
    c.ellipse(cx + 75 * s, cy + 30 * s, 38 * s, 50 * s, col)
    c.circle(cx - 40 * s, cy + 5 * s, 18 * s, STEEL_D)
    c.circle(cx + 40 * s, cy + 5 * s, 18 * s, STEEL_D)
    c.rect(cx - 82 * s, cy - 22 * s, cx - 70 * s, cy + 2 * s, STEEL_D)
    c.rect(cx - 88 * s, cy - 16 * s, cx - 64 * s, cy - 4 * s, STEEL_D)
    for dx, dy, col2 in ((76, -24, YELLOW), (88, -12, RED), (64, -12, CYAN), (76, 0, ORANGE)):
        c.circle(cx + dx * s, cy + dy * s, 6 * s, col2)


def draw_rocket_icon(c, x, y, s, body=CREAM, fin=RED):
    # Nose up, drawn in a 80x200 box scaled by s.
    c.poly([(x + 40 * s, y), (x + 70 * s, y + 50 * s), (x + 10 * s, y + 50 * s)], fin)
    c.rect(x + 10 * s, y + 50 * s, x + 70 * s, y + 160 * s, body)
    c.rect(x + 10 * s, y + 110 * s, x + 70 * s, y + 122 * s, STEEL)
    c.circle(x + 40 * s, y + 80 * s, 12 * s, CYAN_D)
    c.poly([(x + 10 * s, y + 120 * s), (x - 15 * s, y + 175 * s), (x + 10 * s, y + 160 * s)], fin)
    c.poly([(x + 70 * s, y + 120 * s), (x + 95 * s, y + 175 * s), (x + 70 * s, y + 160 * s)], fin)
    c.poly([(x + 20 * s, y + 160 * s), (x + 60 * s, y + 160 * s), (x + 40 * s, y + 215 * s)], ORANGE)
    c.poly([(x + 30 * s, y + 160 * s), (x + 50 * s, y + 160 * s), (x + 40 * s, y + 195 * s)], YELLOW)


# ---------------------------------------------------------------- menus
def main_menu_background():
    c = backdrop_page(21)
    # Hangar silhouette with a launch gantry on each side.
    c.poly([(0, H), (0, 420), (180, 380), (260, 420), (260, H)], (8, 10, 18, 255))
    c.poly([(W, H), (W, 400), (1100, 360), (1020, 420), (1020, H)], (8, 10, 18, 255))
    for gx in (120, 1160):
        c.rect(gx - 8, 180, gx + 8, 420, (8, 10, 18, 255))
        for gy in range(200, 420, 40):
            c.line(gx - 40, gy, gx + 40, gy + 40, 5, (8, 10, 18, 255))
    c.rect(0, 640, W, H, (8, 10, 18, 255))
    c.rect(0, 636, W, 640, ORANGE_D)
    for i in range(5):
        draw_rocket_icon(c, 230 + i * 190, 500 - (i % 2) * 30, 0.45, STEEL_L, STEEL)
    return c


def main_menu_title():
    """The title's box is 576 x 504 and turned 9 degrees about its centre; its top runs off the
    screen and its lower half lies over the play button, so the wordmark keeps to the band of
    the box that stays on screen above the play button."""
    w, h = 576, 504

    def draw(c, s):
        cx = w / 2 * s
        c.text_center(cx + 5 * s, 113 * s, "BLASTOVAR", 9 * s, ORANGE_D, bold=2 * s)
        c.text_center(cx - 2 * s, 108 * s, "BLASTOVAR", 9 * s, YELLOW)
        c.rect(cx - 220 * s, 188 * s, cx + 220 * s, 195 * s, CREAM)
        c.text_center(cx, 208 * s, "ROCKET ARENA BRAWLER", 3 * s, CREAM, spacing=1)
    return sprite(w, h, draw)


def how_to_play():
    c = backdrop_page(31, "HOW TO PLAY")
    rows = [
        ("LEFT STICK", "MOVE", "A / D"),
        ("RIGHT STICK", "AIM THE LAUNCHER", "-"),
        ("LEFT TRIGGER", "JUMP", "SPACE"),
        ("RIGHT TRIGGER", "FIRE A ROCKET", "LEFT CLICK"),
        ("X BUTTON", "ULTIMATE WHEN FULL", "F"),
        ("START", "PAUSE / READY UP", "RETURN"),
    ]
    c.text(120, 170, "PAD", 4, ORANGE)
    c.text(520, 170, "ACTION", 4, ORANGE)
    c.text(980, 170, "KEYS", 4, ORANGE)
    for i, (pad, act, key) in enumerate(rows):
        y = 220 + i * 58
        c.rect(100, y - 10, 1250, y + 44, (255, 255, 255, 10 if i % 2 else 20))
        c.text(120, y, pad, 4, CYAN)
        c.text(520, y, act, 4, CREAM)
        c.text(980, y, key, 4, STEEL_XL)
    # The page's Back button sits in the lower right corner (1088 to 1216 across, 612 to 684 down),
    # so the closing lines keep to the left of it.
    c.text(120, 580, "BLAST RIVALS OUT OF THE ARENA. EVERY HIT RAISES", 3, CREAM)
    c.text(120, 606, "DAMAGE, AND THE MORE DAMAGE, THE FARTHER THEY FLY.", 3, CREAM)
    c.text(120, 632, "GRAB ORBS TO CHARGE YOUR ULTIMATE.", 3, CREAM)
    c.text_center(W // 2, 668, "B / ESCAPE: BACK", 3, STEEL_L)
    return c


def credits_screen():
    c = backdrop_page(41, "CREDITS")
    lines = [
        ("A BLASTOVAR PROJECT", YELLOW),
        ("", None),
        ("GAME, ENGINE, ART AND SOUND MADE BY THE TEAM", CREAM),
        ("", None),
        ("BUILT WITH", ORANGE),
        ("SDL2  FREETYPE  DEAR IMGUI  STB  GLM", STEEL_XL),
        ("RAPIDJSON  RTTR  PUGIXML  ZLIB  GOOGLETEST", STEEL_XL),
        ("", None),
        ("FONTS: LIBERATION SANS NARROW, DSEG7", STEEL_XL),
        ("VOICE: ESPEAK-NG", STEEL_XL),
        ("TOOLS: PYTHON, CMAKE, NINJA, TILED MAP FORMAT", STEEL_XL),
        ("", None),
        ("THANK YOU FOR PLAYING!", CYAN),
    ]
    for i, (t, col) in enumerate(lines):
        if t:
            c.text_center(W // 2, 160 + i * 36, t, 4, col)
    c.text_center(W // 2, 668, "B / ESCAPE: BACK", 3, STEEL_L)
    return c


def level_select_background():
    c = backdrop_page(51)
    # The screen lays the map's preview out at 793.6 x 540 around (752, 345.6) and draws it behind
    # this page, so the page is a frame with a window there. The map's name is written in dark grey
    # just above the window's top edge, partly over it, so the light name plate reaches down over the
    # frame and the window's top rows, where the previews keep only sky.
    left, top, right, bottom = 355, 76, 1149, 616
    c.rrect(left - 14, top - 14, right + 14, bottom + 14, 18, INK)
    c.rrect(left - 8, top - 8, right + 8, bottom + 8, 12, STEEL)
    c.cut(left, top, right, bottom)
    c.rrect(596, 18, 904, 100, 14, INK)
    c.rrect(602, 24, 898, 94, 10, (205, 210, 220, 255))
    c.text_center((left + right) // 2, 640, "CHOOSE AN ARENA", 6, CREAM, shadow=(4, ORANGE_D))
    return c


# A GUI button's picture has the shape of the box the screen lays it out in, and its plate fills only
# the part of that box that is its own: where the layouts put two boxes over each other, or a box
# past the screen's edge, the rest of the picture stays clear. The faces are dark so that the
# orange caption the game writes over a button reads in every state.
BUTTON_FACE = {'normal': STEEL_D, 'Focused': (50, 60, 92, 255), 'Pressed': INK}
BUTTON_EDGE = {'normal': STEEL_L, 'Focused': YELLOW, 'Pressed': ORANGE}
BUTTON_INK = {'normal': CREAM, 'Focused': YELLOW, 'Pressed': ORANGE}


def button(state, w, h, plate, radius, label=None, label_scale=None, arrow=None, label_dy=0, extra=None):
    """plate = (x0, y0, x1, y1): the button's own part of its w x h box, in picture pixels."""
    face, edge, ink = BUTTON_FACE[state], BUTTON_EDGE[state], BUTTON_INK[state]
    px0, py0, px1, py1 = plate
    rim = max(3, round(min(px1 - px0, py1 - py0) * 0.06))
    drop = 0 if state == 'Pressed' else max(2, rim)

    def draw(c, s):
        x0, x1 = px0 * s, px1 * s
        top, bottom = (py0 + (0 if drop else rim)) * s, py1 * s
        c.rrect(x0, top + drop * s, x1, bottom, radius * s, INK)
        c.rrect(x0, top, x1, bottom - drop * s, radius * s, edge)
        c.rrect(x0 + rim * s, top + rim * s, x1 - rim * s, bottom - (drop + rim) * s,
                max(1, radius - rim) * s, face)
        cx = (px0 + px1) / 2
        cy = (py0 + py1 - drop) / 2 + (0 if drop else rim / 2)
        if label:
            c.text_center(cx * s, (cy + label_dy - 3.5 * label_scale) * s, label, label_scale * s, ink)
        if extra:
            extra(c, s, cx, cy, ink)
        if arrow:
            r = min(px1 - px0, py1 - py0 - drop) * 0.27
            if arrow == 'left':
                pts = [(cx - r, cy), (cx + r * 0.7, cy - r), (cx + r * 0.7, cy + r)]
            elif arrow == 'up':
                pts = [(cx, cy - r), (cx - r, cy + r * 0.7), (cx + r, cy + r * 0.7)]
            else:
                pts = [(cx, cy + r), (cx - r, cy - r * 0.7), (cx + r, cy - r * 0.7)]
            c.poly([(px * s, py * s) for px, py in pts], ink)
    return sprite(w, h, draw)


def play_button(state):
    """The play button's box is 568 x 504 at the left of the main menu; its right edge runs under the
    column buttons and its top under the title, so the plate stops short of both."""
    def triangle(c, s, cx, cy, ink):
        ty = cy - 80
        c.poly([((cx - 44) * s, (ty - 50) * s), ((cx + 56) * s, ty * s), ((cx - 44) * s, (ty + 50) * s)], ink)
    return button(state, 568, 504, (16, 24, 500, 480), 44, label="PLAY", label_scale=16, label_dy=70,
                  extra=triangle)


# ---------------------------------------------------------------- prompts / icons
def banner(text, lit, plate_bottom=132):
    """plate_bottom: where the plate ends; the rest of the 1024 x 136 picture stays clear."""
    w, h = 1024, 136
    bottom = plate_bottom

    def draw(c, s):
        c.rrect(4 * s, 4 * s, (w - 4) * s, bottom * s, 26 * s, INK if not lit else ORANGE_D)
        c.rrect(12 * s, 12 * s, (w - 12) * s, (bottom - 8) * s, 20 * s, STEEL_D if not lit else ORANGE)
        col = STEEL_XL if not lit else INK
        scale = min(8, int((w - 80) / (len(text) * 6)), int((bottom - 36) / 7))
        c.text_center(w / 2 * s, ((4 + bottom) / 2 - 3.5 * scale) * s, text, scale * s, col)
    return sprite(w, h, draw)


# The registration room's "Press ... to Go Back" line stands just under the banner; the banner's
# plate ends above the line's capitals.
ROOM_BANNER_PLATE_BOTTOM = 106


def pad_glyph(kind):
    size = 256

    def draw(c, s):
        cx = cy = size / 2 * s
        R = 110 * s
        if kind == 'x button':
            c.circle(cx, cy + 6 * s, R, INK)
            c.circle(cx, cy, R, (64, 120, 230, 255))
            c.text_center(cx, cy - 49 * s, "X", 14 * s, WHITE)
        elif kind == 'back button':
            # The room draws this glyph in a box just right of the gap that "Press     to Go Back"
            # leaves for it, so the glyph keeps to its box's left edge, clear of the "to".
            bx, br = 74 * s, 70 * s
            c.circle(bx, cy + 4 * s, br, INK)
            c.circle(bx, cy, br, RED)
            c.text_center(bx, cy - 35 * s, "B", 10 * s, WHITE)
        elif kind == 'dpad select':
            for rr in ((cx - 36 * s, cy - R, cx + 36 * s, cy + R), (cx - R, cy - 36 * s, cx + R, cy + 36 * s)):
                c.rrect(rr[0], rr[1], rr[2], rr[3], 12 * s, STEEL_XL)
            c.circle(cx, cy, 22 * s, STEEL)
            for ang in range(4):
                a_ = ang * math.pi / 2
                px, py = cx + math.cos(a_) * 80 * s, cy + math.sin(a_) * 80 * s
                c.poly([(px + math.cos(a_) * 18 * s, py + math.sin(a_) * 18 * s),
                        (px - math.sin(a_) * 18 * s, py + math.cos(a_) * 18 * s),
                        (px + math.sin(a_) * 18 * s, py - math.cos(a_) * 18 * s)], INK)
            c.text_center(cx, cy + 118 * s, "", 1, INK)
        elif kind in ('left stick', 'right stick'):
            c.circle(cx, cy + 6 * s, R, INK)
            c.circle(cx, cy, R, STEEL)
            c.circle(cx, cy, 72 * s, STEEL_XL)
            c.ring(cx, cy, 60 * s, 66 * s, STEEL)
            c.text_center(cx, cy - 28 * s, "L" if kind == 'left stick' else "R", 8 * s, INK)
        elif kind in ('left trigger', 'right trigger'):
            c.rrect(40 * s, 50 * s, 216 * s, 226 * s, 50 * s, INK)
            c.rrect(40 * s, 40 * s, 216 * s, 214 * s, 50 * s, STEEL_XL)
            c.rect(40 * s, 150 * s, 216 * s, 214 * s, STEEL)
            c.text_center(cx, 70 * s, "LT" if kind == 'left trigger' else "RT", 9 * s, INK)
        elif kind == 'ready symbol':
            c.circle(cx, cy, R, (40, 170, 90, 255))
            c.line(cx - 55 * s, cy, cx - 12 * s, cy + 45 * s, 26 * s, WHITE)
            c.line(cx - 12 * s, cy + 45 * s, cx + 60 * s, cy - 50 * s, 26 * s, WHITE)
        elif kind == 'unready symbol':
            c.circle(cx, cy, R, STEEL)
            c.ring(cx, cy, 80 * s, 96 * s, STEEL_XL)
            c.text_center(cx, cy - 42 * s, "?", 12 * s, CREAM)
    return sprite(size, size, draw)


def pickup_orb():
    def draw(c, s):
        cx = cy = 64 * s
        c.circle(cx, cy, 60 * s, (255, 255, 255, 70))
        c.circle(cx, cy, 46 * s, (230, 230, 230, 255))
        c.circle(cx, cy, 34 * s, WHITE)
        c.circle(cx - 12 * s, cy - 14 * s, 10 * s, (255, 255, 255, 255))
        c.ring(cx, cy, 46 * s, 50 * s, TINT_MID)
    return sprite(128, 128, draw, ss=4)


# ---------------------------------------------------------------- HUD
def healthbar():
    w, h = 320, 324  # the panel's box: an eighth of the screen's width by 0.225 of its height

    def draw(c, s):
        c.rrect(8 * s, 8 * s, (w - 8) * s, (h - 8) * s, 36 * s, TINT_LO)
        c.rrect(18 * s, 18 * s, (w - 18) * s, (h - 18) * s, 28 * s, TINT)
        c.rrect(34 * s, 34 * s, (w - 34) * s, (h - 34) * s, 20 * s, (40, 40, 44, 230))
        for i in range(5):
            c.rect((60 + i * 44) * s, (h - 30) * s, (84 + i * 44) * s, (h - 22) * s, TINT_HI)
    return sprite(w, h, draw)


def ultimate_container():
    def draw(c, s):
        cx = cy = 128 * s
        c.ring(cx, cy, 100 * s, 122 * s, TINT)
        c.ring(cx, cy, 94 * s, 100 * s, TINT_LO)
        spokes(c, cx, cy, 12, 104 * s, 118 * s, 5 * s, TINT_HI)
    return sprite(256, 256, draw)


def dial():
    """A needle along +x from the centre of the picture."""
    def draw(c, s):
        cx = cy = 128 * s
        c.poly([(cx - 16 * s, cy - 16 * s), (cx + 120 * s, cy), (cx - 16 * s, cy + 16 * s)], RED)
        c.poly([(cx, cy - 5 * s), (cx + 112 * s, cy), (cx, cy + 5 * s)], YELLOW)
        c.circle(cx, cy, 16 * s, INK)
        c.circle(cx, cy, 10 * s, STEEL_XL)
    return sprite(256, 256, draw)


def crown():
    def draw(c, s):
        # Drawn square, as the crown is: 64 x 64.
        dy = 13
        pts = [(20, 200), (20, 70), (70, 130), (128, 30), (186, 130), (236, 70), (236, 200)]
        c.poly([(x * s, (y + dy + 8) * s) for x, y in pts], ORANGE_D)
        c.poly([(x * s, (y + dy) * s) for x, y in pts], YELLOW)
        c.rect(20 * s, (170 + dy) * s, 236 * s, (200 + dy) * s, ORANGE)
        for x, col in ((70, RED), (128, CYAN), (186, RED)):
            c.circle(x * s, (185 + dy) * s, 10 * s, col)
        for x, y in ((20, 70), (128, 30), (236, 70)):
            c.circle(x * s, (y + dy) * s, 14 * s, CREAM)
    return sprite(256, 256, draw)


def ultimate_meter():
    """Four cells, charge 0..3 quarters, meant to sit inside the container."""
    cw = 256

    def draw(c, s):
        for f in range(4):
            ox = f * cw * s
            cx, cy = ox + 128 * s, 128 * s
            c.circle(cx, cy, 96 * s, (30, 30, 36, 220))
            if f:
                steps = 48
                end = f / 3
                pts = [(cx, cy)]
                for i in range(steps + 1):
                    a_ = -math.pi / 2 + 2 * math.pi * end * i / steps
                    pts.append((cx + math.cos(a_) * 90 * s, cy + math.sin(a_) * 90 * s))
                c.poly(pts, ORANGE if f < 3 else YELLOW)
            c.circle(cx, cy, 44 * s, (30, 30, 36, 255))
            c.circle(cx, cy, 30 * s, CYAN if f == 3 else STEEL)
    return sprite(cw * 4, 256, draw, cells=(cw, 256))


# ---------------------------------------------------------------- gameplay
def rocket(n):
    """Nose along +x. n picks a body stripe pattern so players tell them apart
    even before the tint."""
    def draw(c, s):
        c.poly([(150 * s, 18 * s), (190 * s, 32 * s), (150 * s, 46 * s)], TINT_MID)
        c.rrect(40 * s, 16 * s, 156 * s, 48 * s, 12 * s, TINT)
        for k in range(n):
            c.rect((70 + k * 16) * s, 16 * s, (78 + k * 16) * s, 48 * s, TINT_LO)
        c.poly([(40 * s, 16 * s), (20 * s, 2 * s), (60 * s, 16 * s)], TINT_LO)
        c.poly([(40 * s, 48 * s), (20 * s, 62 * s), (60 * s, 48 * s)], TINT_LO)
        c.poly([(40 * s, 22 * s), (4 * s, 32 * s), (40 * s, 42 * s)], ORANGE)
        c.poly([(40 * s, 26 * s), (16 * s, 32 * s), (40 * s, 38 * s)], YELLOW)
    return sprite(192, 64, draw, ss=4)


def reticle():
    def draw(c, s):
        cx = cy = 128 * s
        c.ring(cx, cy, 96 * s, 108 * s, TINT)
        c.ring(cx, cy, 40 * s, 46 * s, TINT)
        spokes(c, cx, cy, 4, 60 * s, 122 * s, 8 * s, TINT_HI)
        c.circle(cx, cy, 7 * s, RED)
    return sprite(256, 256, draw)


def laser():
    c = Canvas(256, 64)
    for y in range(64):
        d = abs(y - 31.5) / 32
        alpha = int(255 * max(0.0, 1 - d * d * 1.3))
        col = mix(WHITE, TINT_MID, d)
        c.span(y, 0, 256, (col[0], col[1], col[2], alpha))
    c.clear_border()
    c.bleed(1)
    return c


def mine_backplate():
    def draw(c, s):
        cx = cy = 64 * s
        c.circle(cx, cy + 4 * s, 58 * s, INK)
        c.circle(cx, cy, 58 * s, STEEL_D)
        c.circle(cx, cy, 48 * s, STEEL)
        for k in range(6):
            a_ = k * math.pi / 3
            c.circle(cx + math.cos(a_) * 52 * s, cy + math.sin(a_) * 52 * s, 8 * s, YELLOW)
        c.circle(cx, cy, 26 * s, INK)
    return sprite(128, 128, draw, ss=4)


def mine_light(on):
    def draw(c, s):
        cx = cy = 64 * s
        if on:
            c.circle(cx, cy, 60 * s, (255, 255, 255, 60))
            c.circle(cx, cy, 40 * s, (255, 255, 255, 140))
        c.circle(cx, cy, 24 * s, TINT_HI if on else TINT_LO)
        c.circle(cx - 7 * s, cy - 7 * s, 7 * s, WHITE)
    return sprite(128, 128, draw, ss=4)


def glow(size=128, hard=1.6):
    c = Canvas(size, size)
    r = size / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - r, y + 0.5 - r) / (r - 1)
            if d < 1:
                al = int(255 * (1 - d) ** hard)
                c.px[(y * size + x) * 4:(y * size + x) * 4 + 4] = bytes((255, 255, 255, al))
            else:
                c.px[(y * size + x) * 4:(y * size + x) * 4 + 3] = bytes((255, 255, 255))
    return c


# ---------------------------------------------------------------- winners' circle
def win_plaque():
    def draw(c, s):
        c.rrect(8 * s, 14 * s, 504 * s, 200 * s, 20 * s, INK)
        c.rrect(8 * s, 8 * s, 504 * s, 192 * s, 20 * s, TINT_LO)
        c.rrect(20 * s, 20 * s, 492 * s, 180 * s, 14 * s, TINT)
        rivets(c, [40 * s, 472 * s], [40 * s, 160 * s], 8 * s, TINT_HI, TINT_LO)
    return sprite(512, 208, draw)


def pole():
    def draw(c, s):
        c.rect(24 * s, 8 * s, 104 * s, 1016 * s, STEEL_D)
        c.rect(32 * s, 8 * s, 96 * s, 1016 * s, STEEL)
        c.rect(44 * s, 8 * s, 58 * s, 1016 * s, STEEL_L)
        for y in range(40, 1000, 120):
            c.rect(20 * s, y * s, 108 * s, (y + 16) * s, STEEL_D)
        c.rect(8 * s, 8 * s, 120 * s, 40 * s, STEEL_XL)
    return sprite(128, 1024, draw, ss=1)


# ---------------------------------------------------------------- sprite sheets
def frame_sheet(cw, ch, cols, frames, draw_frame, ss=2):
    """Each frame drawn on its own cell so nothing spills into a neighbour."""
    rows = (frames + cols - 1) // cols
    out = Canvas(cw * cols, ch * rows)
    for f in range(frames):
        cell = Canvas(cw * ss, ch * ss)
        draw_frame(cell, ss, f, f / (frames - 1))
        small = cell.downsample(ss) if ss > 1 else cell
        out.copy_in(small, (f % cols) * cw, (f // cols) * ch)
    out.clear_border(cw, ch)
    out.bleed(2)
    return out


def explosion_sheet():
    """8 frames, 4x2, 256 px cells: flash, fireball, drifting smoke."""
    rnd = random.Random(77)
    blobs = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.4, 1.0), rnd.uniform(0.4, 0.7)) for _ in range(10)]

    def draw(c, s, f, t):
        cx = cy = 128 * s
        R = (60 + 60 * math.sqrt(t)) * s
        smoke = mix((96, 88, 96, 235), (70, 68, 76, 0), t ** 1.3)
        for ang, d, r in blobs:
            c.circle(cx + math.cos(ang) * R * 0.7 * d, cy + math.sin(ang) * R * 0.7 * d - t * 20 * s,
                     R * r, smoke)
        if t < 0.8:
            k = t / 0.8
            for ang, d, r in blobs[:6]:
                fire = mix(YELLOW, ORANGE_D, k)
                c.circle(cx + math.cos(ang) * R * 0.4 * d, cy + math.sin(ang) * R * 0.4 * d,
                         R * r * (1 - 0.6 * k), (fire[0], fire[1], fire[2], int(255 * (1 - k * k))))
            core = mix(WHITE, ORANGE, k)
            c.circle(cx, cy, R * 0.45 * (1 - k), (core[0], core[1], core[2], int(255 * (1 - k))))
        if f < 2:
            c.ring(cx, cy, R * (1.1 + f * 0.2), R * (1.2 + f * 0.2), (255, 244, 210, 220 - f * 90))
    return frame_sheet(256, 256, 4, 8, draw)


def death_sheet():
    """8 frames, 4x2: a plume bursting up from the bottom edge of the cell."""
    rnd = random.Random(91)
    rays = [(rnd.uniform(-0.5, 0.5), rnd.uniform(0.5, 1.0)) for _ in range(14)]

    def draw(c, s, f, t):
        bx, by = 128 * s, 255 * s
        L = (60 + 190 * min(1, t * 1.6)) * s
        al = int(255 * (1 - t) ** 0.7)
        c.ellipse(bx, by, (40 + 80 * t) * s, (70 + 170 * t) * s, (255, 150, 50, int(al * 0.6)))
        for ang, ln in rays:
            c.line(bx, by, bx + math.sin(ang) * L * ln, by - math.cos(ang) * L * ln, (14 - 10 * t) * s,
                   (255, 230, 150, al))
        c.ellipse(bx, by, (18 + 36 * t) * s, (40 + 90 * t) * s, (255, 250, 230, al))
    return frame_sheet(256, 256, 4, 8, draw)


def homing_rocket_sheet():
    """4 frames, 4x1: a tinted homing rocket whose fins spin (nose +x)."""
    cw, ch = 192, 96

    def draw(c, s):
        for f in range(4):
            ox = f * cw * s
            cy = 48 * s
            c.poly([(ox + 150 * s, cy - 18 * s), (ox + 186 * s, cy), (ox + 150 * s, cy + 18 * s)], RED)
            c.rrect(ox + 36 * s, cy - 18 * s, ox + 154 * s, cy + 18 * s, 14 * s, TINT)
            fin = 28 * abs(math.cos(f * math.pi / 4))
            c.poly([(ox + 40 * s, cy - 16 * s), (ox + 22 * s, cy - (18 + fin) * s), (ox + 70 * s, cy - 16 * s)], TINT_LO)
            c.poly([(ox + 40 * s, cy + 16 * s), (ox + 22 * s, cy + (18 + fin) * s), (ox + 70 * s, cy + 16 * s)], TINT_LO)
            c.circle(ox + 118 * s, cy, 9 * s, CYAN)
            c.rect(ox + (60 + f * 12) * s, cy - 18 * s, ox + (68 + f * 12) * s, cy + 18 * s, TINT_MID)
            c.poly([(ox + 36 * s, cy - 10 * s), (ox + 4 * s, cy), (ox + 36 * s, cy + 10 * s)], ORANGE if f % 2 else YELLOW)
    return sprite(cw * 4, ch, draw, cells=(cw, ch))


def beam_start_sheet():
    """4 frames: the muzzle disc of the beam, tinted."""
    cw = 128

    def draw(c, s):
        for f in range(4):
            cx, cy = (f * cw + 64) * s, 64 * s
            r = (50 + 6 * math.sin(f * math.pi / 2)) * s
            c.circle(cx, cy, r, (255, 255, 255, 90))
            c.circle(cx, cy, r * 0.75, TINT)
            c.circle(cx, cy, r * 0.45, WHITE)
    return sprite(cw * 4, cw, draw, cells=(cw, cw))


def beam_body_sheet():
    """4 frames: a horizontal energy band with moving rings, tinted."""
    cw, ch = 256, 128

    def draw(c, s):
        for f in range(4):
            ox = f * cw * s
            for y in range(ch * s):
                d = abs(y / s - 63.5) / 60
                if d < 1:
                    al = int(255 * (1 - d ** 2))
                    col = mix(WHITE, TINT_MID, d)
                    c.span(y, ox, ox + cw * s, (col[0], col[1], col[2], al))
            for k in range(4):
                x = ox + ((k * 64 + f * 16) % cw) * s
                c.rect(x, 16 * s, x + 6 * s, 112 * s, (255, 255, 255, 120))
    return sprite(cw * 4, ch, draw, cells=(cw, ch), ss=1)


# ---------------------------------------------------------------- particles
def vfx_images():
    out = {}

    def soft(size, hard):
        return glow(size, hard)
    out['soft_dot.png'] = soft(64, 1.2)
    out['hard_dot.png'] = soft(64, 0.4)

    def spark(c, s):
        c.poly([(4 * s, 32 * s), (64 * s, 26 * s), (124 * s, 32 * s), (64 * s, 38 * s)], WHITE)
        c.circle(64 * s, 32 * s, 8 * s, WHITE)
    out['spark.png'] = sprite(128, 64, spark, ss=4)

    def puff(c, s):
        rnd = random.Random(5)
        for _ in range(7):
            c.circle((64 + rnd.uniform(-24, 24)) * s, (64 + rnd.uniform(-24, 24)) * s,
                     rnd.uniform(22, 34) * s, (235, 235, 235, 90))
        c.circle(64 * s, 64 * s, 30 * s, (245, 245, 245, 120))
    out['smoke.png'] = sprite(128, 128, puff, ss=2)

    def star(c, s):
        pts = []
        for k in range(10):
            r = 60 if k % 2 == 0 else 24
            a_ = -math.pi / 2 + k * math.pi / 5
            pts.append(((64 + math.cos(a_) * r) * s, (64 + math.sin(a_) * r) * s))
        c.poly(pts, WHITE)
    out['star.png'] = sprite(128, 128, star, ss=4)

    def confetti(c, s):
        c.rect(16 * s, 40 * s, 112 * s, 88 * s, WHITE)
    out['confetti.png'] = sprite(128, 128, confetti, ss=1)

    def ring(c, s):
        c.ring(64 * s, 64 * s, 48 * s, 60 * s, WHITE)
    out['ring.png'] = sprite(128, 128, ring, ss=4)
    return out


# ---------------------------------------------------------------- backdrops
def _skyline(c, rnd, y_base, hmin, hmax, col, wmin=60, wmax=200, windows=None):
    x = -50
    while x < c.w + 50:
        bw = rnd.randint(wmin, wmax)
        bh = rnd.randint(hmin, hmax)
        c.rect(x, y_base - bh, x + bw, c.h, col)
        if rnd.random() < 0.3:
            c.rect(x + bw // 2 - 4, y_base - bh - rnd.randint(30, 90), x + bw // 2 + 4, y_base - bh, col)
        if windows:
            for wy in range(y_base - bh + 20, c.h - 20, 46):
                for wx in range(x + 12, x + bw - 20, 34):
                    if rnd.random() < 0.25:
                        c.rect(wx, wy, wx + 12, wy + 18, windows)
        x += bw + rnd.randint(0, 30)


def _ridge(c, rnd, step, base, jitter, col):
    """A jagged horizon filled down to the bottom edge."""
    pts = [(0, c.h)]
    for x in range(0, c.w + 1, step):
        pts.append((x, c.h - base - rnd.randint(0, jitter)))
    pts.append((c.w, c.h))
    c.poly(pts, col)


def _sky(top, bottom, bodies):
    """The screen-fixed sky: it covers the widest camera view."""
    c = Canvas(3840, 2160)
    c.vgrad(0, 0, c.w, c.h, top, bottom)
    for x, y, r, col in bodies:
        c.circle(x, y, r, col)
    return c


def hangar_layers():
    """Seven parallax layers: 0 is a screen-fixed vignette frame, 6 the far sky."""
    rnd = random.Random(1234)
    BW, BH = 2560, 1440
    layers = []
    # 1: near frame: girders on the screen edges (parallax 1, drawn over others? no: back to front by zOffset)
    l1 = Canvas(BW, BH)
    l1.rect(0, BH - 90, BW, BH, (10, 12, 20, 255))
    for x in range(0, BW, 512):
        l1.rect(x, BH - 150, x + 40, BH, (10, 12, 20, 255))
    layers.append(l1)
    # 2: hangar interior ribs
    l2 = Canvas(BW, BH)
    for x in range(100, BW, 380):
        l2.poly([(x, BH), (x + 60, BH), (x + 200, 0), (x + 140, 0)], (24, 30, 48, 255))
    layers.append(l2)
    # 3: gantries and cranes
    l3 = Canvas(BW, BH)
    for x in range(200, BW, 600):
        l3.rect(x, 250, x + 24, BH, (30, 38, 60, 255))
        l3.rect(x - 200, 250, x + 260, 274, (30, 38, 60, 255))
        l3.rect(x + 180, 274, x + 186, 480, (30, 38, 60, 255))
        l3.rect(x + 160, 480, x + 206, 520, ORANGE_D)
    layers.append(l3)
    # 4: parked rockets silhouettes
    l4 = Canvas(BW, BH)
    for i, x in enumerate(range(150, BW, 420)):
        hgt = 500 + (i % 3) * 120
        l4.rect(x, BH - hgt, x + 90, BH, (40, 50, 78, 255))
        l4.poly([(x, BH - hgt), (x + 45, BH - hgt - 120), (x + 90, BH - hgt)], (40, 50, 78, 255))
        l4.poly([(x, BH - 140), (x - 50, BH), (x, BH)], (40, 50, 78, 255))
        l4.poly([(x + 90, BH - 140), (x + 140, BH), (x + 90, BH)], (40, 50, 78, 255))
    layers.append(l4)
    # 5: far city through the hangar door
    l5 = Canvas(BW, BH)
    _skyline(l5, rnd, BH - 200, 120, 420, (48, 60, 92, 255), windows=(255, 200, 110, 255))
    layers.append(l5)
    # 6: mountains
    l6 = Canvas(BW, BH)
    _ridge(l6, rnd, 128, 420, 260, (58, 74, 110, 255))
    layers.append(l6)
    # 7: sky gradient with a big moon
    l7 = _sky((16, 20, 40, 255), (96, 70, 96, 255),
              [(2400, 700, 160, (236, 226, 200, 255)), (2340, 660, 34, (214, 204, 180, 255))])
    for _ in range(220):
        x, y = rnd.randint(0, l7.w), rnd.randint(0, l7.h // 2)
        l7.rect(x, y, x + 3, y + 3, (255, 255, 255, 200))
    layers.append(l7)
    # Files count from the far sky (screen-fixed) to the nearest layer.
    return layers[::-1]


def korvex_layers():
    """Six layers: a red desert planet at dusk."""
    rnd = random.Random(4321)
    BW, BH = 2560, 1440
    layers = []
    l1 = Canvas(BW, BH)
    for x0 in (0, BW - 420):
        l1.poly([(x0, BH), (x0 + 60, BH - 140), (x0 + 200, BH - 190), (x0 + 330, BH - 90), (x0 + 420, BH)],
                (26, 12, 14, 255))
    layers.append(l1)
    l2 = Canvas(BW, BH)
    for x in range(0, BW, 300):
        hgt = rnd.randint(200, 400)
        l2.poly([(x, BH), (x + 40, BH - hgt), (x + 90, BH - hgt + 30), (x + 140, BH)], (48, 20, 22, 255))
    layers.append(l2)
    l3 = Canvas(BW, BH)
    _ridge(l3, rnd, 96, 300, 160, (80, 34, 34, 255))
    layers.append(l3)
    l4 = Canvas(BW, BH)
    for x in range(200, BW, 700):
        l4.rect(x, 400, x + 30, BH, (110, 50, 44, 255))
        l4.circle(x + 15, 390, 40, (110, 50, 44, 255))
        l4.circle(x + 15, 390, 14, ORANGE)
    layers.append(l4)
    l5 = Canvas(BW, BH)
    _ridge(l5, rnd, 160, 520, 220, (140, 70, 60, 255))
    layers.append(l5)
    layers.append(_sky((40, 16, 40, 255), (240, 130, 70, 255),
                       [(1500, 1240, 240, (255, 200, 120, 255)), (2600, 620, 70, (200, 190, 220, 255))]))
    return layers[::-1]


# ---------------------------------------------------------------- registry
def button_pictures():
    """(alias, builder of one state) for every button family. Each picture has the shape of its box
    on screen (the menus' layouts, at 1280 x 720):
    - "button": the plain plate under a caption the game writes. The same three pictures serve boxes
      of many shapes (the pause menu's rows 512 x 144, the main menu's column 320 x 216, the Yes/No
      pop-ups 486 x 274, the pages' Back 128 x 72, the Options toggles 102 x 144); it is drawn for
      the pause rows, and its plate keeps to the middle 80 of 144 rows, so that rows laid out 90
      apart with boxes 144 high do not run into each other.
    - "resumeButton": the pause menu's first row, 512 x 144, like "button".
    - "playButton": 568 x 504 (see play_button).
    - "backButton": the level select's back, 167.5 x 87.5, and the Options selectors' arrows,
      128 x 72 (drawn mirrored for the right arrow, with the value written between them); the plate
      keeps to the left 4 to 36 hundredths, so that the widest value, "2560x1440", stays clear of
      both arrows.
    - "upButton", "downButton": 130.6 x 129.6 in the level select's column; the up button's box
      reaches up under the back button and the down button's under go, so their plates keep to the
      side that faces the map numbers.
    - "goButton": 326.4 x 194.4.
    """
    return [
        ("playButton", play_button),
        ("resumeButton", lambda st: button(st, 512, 144, (4, 32, 508, 112), 14)),
        ("upButton", lambda st: button(st, 256, 254, (12, 96, 244, 248), 22, arrow='up')),
        ("downButton", lambda st: button(st, 256, 254, (12, 6, 244, 158), 22, arrow='down')),
        ("goButton", lambda st: button(st, 512, 305, (20, 16, 492, 290), 34, label="GO!", label_scale=19)),
        ("backButton", lambda st: button(st, 296, 160, (12, 8, 108, 152), 16, arrow='left')),
        ("button", lambda st: button(st, 512, 144, (4, 32, 508, 112), 14)),
    ]


def all_textures():
    """(alias, relative path, builder) for every alias of the pack."""
    T = []

    def add(alias, path, fn):
        T.append((alias, path, fn))
    add("vaultTop", "UI/vaultTop.png", lambda: vault(True))
    add("vaultBottom", "UI/vaultBottom.png", lambda: vault(False))
    add("VellumarkLogo", "Splash/VellumarkLogo.png", studio_logo)
    add("Logo", "Splash/Logo.png", game_logo)
    add("Best Played", "Splash/BestPlayed.png", best_played)
    add("FMOD Logo", "Splash/AudioCredit.png", audio_credit)
    add("MainMenuBackground", "Menu/MainMenuBackground.png", main_menu_background)
    add("MainMenuTitle", "Menu/MainMenuTitle.png", main_menu_title)
    add("HowToPlayScreen", "Menu/HowToPlayScreen.png", how_to_play)
    add("CreditsScreen", "Menu/CreditsScreen.png", credits_screen)
    add("LevelSelectBackground", "Menu/LevelSelectBackground.png", level_select_background)
    for name, fn in button_pictures():
        for state in ('normal', 'Focused', 'Pressed'):
            alias = name if state == 'normal' else name + state
            add(alias, "Menu/Buttons/%s.png" % alias, (lambda f=fn, st=state: f(st)))
    add("press to rumble dark", "UI/PressToRumbleDark.png",
        lambda: banner("PRESS START TO RUMBLE!", False, ROOM_BANNER_PLATE_BOTTOM))
    add("press to rumble light", "UI/PressToRumbleLight.png",
        lambda: banner("PRESS START TO RUMBLE!", True, ROOM_BANNER_PLATE_BOTTOM))
    for name, fname in (("back button", "BackButton"), ("dpad select", "DpadSelect"), ("left stick", "LeftStick"),
                        ("left trigger", "LeftTrigger"), ("right stick", "RightStick"),
                        ("right trigger", "RightTrigger"), ("x button", "XButton"),
                        ("ready symbol", "ReadySymbol"), ("unready symbol", "UnreadySymbol")):
        add(name, "UI/%s.png" % fname, (lambda k=name: pad_glyph(k)))
    add("pickup orb", "Gameplay/PickupOrb.png", pickup_orb)
    add("healthbar", "HUD/Healthbar.png", healthbar)
    add("ultimate container", "HUD/UltimateContainer.png", ultimate_container)
    add("dial 1", "HUD/Dial.png", dial)
    add("crown", "HUD/Crown.png", crown)
    for n in range(1, 5):
        add("rocket %d" % n, "Gameplay/Rocket%d.png" % n, (lambda k=n: rocket(k)))
    add("reticle", "Gameplay/Reticle.png", reticle)
    add("laser", "Gameplay/Laser.png", laser)
    add("mine backplate", "Gameplay/MineBackplate.png", mine_backplate)
    add("mine light off", "Gameplay/MineLightOff.png", lambda: mine_light(False))
    add("mine light on", "Gameplay/MineLightOn.png", lambda: mine_light(True))
    add("glow", "Gameplay/Glow.png", lambda: glow(128, 1.6))
    add("win plaque", "Winners/WinPlaque.png", win_plaque)
    add("pole", "Winners/Pole.png", pole)
    add("press to continue", "Winners/PressToContinue.png", lambda: banner("PRESS START TO CONTINUE", True))
    add("ultimatemeter", "HUD/UltimateMeter.png", ultimate_meter)
    add("explosion", "VFX/Sheets/Explosion.png", explosion_sheet)
    add("deatheffect", "VFX/Sheets/DeathEffect.png", death_sheet)
    add("homingrocket", "Gameplay/HomingRocket.png", homing_rocket_sheet)
    add("beamstart", "Gameplay/BeamStart.png", beam_start_sheet)
    add("beambody", "Gameplay/BeamBody.png", beam_body_sheet)
    return T


def write_all(root, only=None):
    tex = os.path.join(root, "Textures")
    made = []
    for alias, rel, fn in all_textures():
        if only is not None and alias not in only:
            continue
        path = os.path.join(tex, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        fn().save(path)
        made.append((alias, rel))
    if only is None:
        env = os.path.join(tex, "Environment")
        os.makedirs(env, exist_ok=True)
        for i, layer in enumerate(hangar_layers(), 1):
            layer.save(os.path.join(env, "BG_HangarMap_Layer_%02d.png" % i))
        for i, layer in enumerate(korvex_layers(), 1):
            layer.save(os.path.join(env, "BG_KorvexMap_Background_Layer%02d.png" % i))
        vfx = os.path.join(tex, "VFX")
        for name, img in vfx_images().items():
            img.save(os.path.join(vfx, name))
    return made
