"""A tiny RGBA raster with the few drawing operations the pack needs.

Pure python: rows are filled through slice assignment so flat shapes stay
cheap even on full-screen pages; only translucent spans blend pixel by pixel.
"""
import math
import struct
import zlib

from .font import GLYPHS, GLYPH_W, GLYPH_H


def rgba(c, a=255):
    if len(c) == 4:
        return tuple(int(v) for v in c)
    return (int(c[0]), int(c[1]), int(c[2]), int(a))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(rgba(fill)) * (w * h))

    # ---- raw spans -------------------------------------------------------
    def span(self, y, x0, x1, c):
        if y < 0 or y >= self.h:
            return
        x0 = max(0, int(x0))
        x1 = min(self.w, int(x1))
        if x1 <= x0:
            return
        c = rgba(c)
        i0 = (y * self.w + x0) * 4
        i1 = (y * self.w + x1) * 4
        if c[3] >= 255:
            self.px[i0:i1] = bytes(c) * (x1 - x0)
            return
        if c[3] <= 0:
            return
        sa = c[3] / 255.0
        px = self.px
        for i in range(i0, i1, 4):
            da = px[i + 3] / 255.0
            oa = sa + da * (1 - sa)
            if oa <= 0:
                continue
            for k in range(3):
                px[i + k] = int((c[k] * sa + px[i + k] * da * (1 - sa)) / oa + 0.5)
            px[i + 3] = int(oa * 255 + 0.5)

    def cut(self, x0, y0, x1, y1):
        """Make a rectangle fully transparent (a window that shows what lies behind)."""
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 <= x0:
            return
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            i0 = (y * self.w + x0) * 4
            self.px[i0:i0 + (x1 - x0) * 4] = bytes((x1 - x0) * 4)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            self.span(y, x0, x1, c)

    def vgrad(self, x0, y0, x1, y1, ctop, cbot):
        n = max(1, int(y1) - int(y0) - 1)
        for y in range(int(y0), int(y1)):
            self.span(y, x0, x1, mix(rgba(ctop), rgba(cbot), (y - int(y0)) / n))

    def ellipse(self, cx, cy, rx, ry, c):
        if rx <= 0 or ry <= 0:
            return
        for y in range(max(0, int(cy - ry)), min(self.h, int(cy + ry) + 1)):
            dy = (y + 0.5 - cy) / ry
            if abs(dy) > 1:
                continue
            dx = rx * math.sqrt(1 - dy * dy)
            self.span(y, round(cx - dx), round(cx + dx), c)

    def circle(self, cx, cy, r, c):
        self.ellipse(cx, cy, r, r, c)

    def ring(self, cx, cy, r0, r1, c):
        for y in range(max(0, int(cy - r1)), min(self.h, int(cy + r1) + 1)):
            dy = y + 0.5 - cy
            if abs(dy) > r1:
                continue
            ox = math.sqrt(r1 * r1 - dy * dy)
            if abs(dy) < r0:
                ix = math.sqrt(r0 * r0 - dy * dy)
                self.span(y, round(cx - ox), round(cx - ix), c)
                self.span(y, round(cx + ix), round(cx + ox), c)
            else:
                self.span(y, round(cx - ox), round(cx + ox), c)

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        n = len(pts)
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            sy = y + 0.5
            xs = []
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= sy < yb) or (yb <= sy < ya):
                    xs.append(xa + (sy - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, round(xs[i]), round(xs[i + 1]), c)

    def line(self, x0, y0, x1, y1, width, c, caps=True):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln * width / 2, dx / ln * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], c)
        if caps:
            self.circle(x0, y0, width / 2, c)
            self.circle(x1, y1, width / 2, c)

    def rrect(self, x0, y0, x1, y1, r, c):
        r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
        for y in range(max(0, int(y0)), min(self.h, int(y1))):
            sy = y + 0.5
            inset = 0.0
            if sy < y0 + r:
                d = y0 + r - sy
                inset = r - math.sqrt(max(0.0, r * r - d * d))
            elif sy > y1 - r:
                d = sy - (y1 - r)
                inset = r - math.sqrt(max(0.0, r * r - d * d))
            self.span(y, round(x0 + inset), round(x1 - inset), c)

    def radial(self, cx, cy, r, cin, cout, power=1.0):
        """Radial gradient blended over what is there, fading to cout at r."""
        cin, cout = rgba(cin), rgba(cout)
        for y in range(max(0, int(cy - r)), min(self.h, int(cy + r) + 1)):
            for x in range(max(0, int(cx - r)), min(self.w, int(cx + r) + 1)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / r
                if d >= 1:
                    continue
                self.span(y, x, x + 1, mix(cin, cout, d ** power))

    # ---- text --------------------------------------------------------------
    def text_width(self, s, scale, spacing=1):
        return len(s) * (GLYPH_W + spacing) * scale - spacing * scale

    def text(self, x, y, s, scale, c, spacing=1, shadow=None, bold=0):
        """Blocky original bitmap lettering; (x, y) is the top-left corner."""
        if shadow:
            off, sc = shadow
            self.text(x + off, y + off, s, scale, sc, spacing, None, bold)
        cx = x
        for ch in s.upper():
            g = GLYPHS.get(ch, GLYPHS['?'])
            for gy, row in enumerate(g):
                for gx, bit in enumerate(row):
                    if bit == '#':
                        self.rect(cx + gx * scale - bold, y + gy * scale - bold,
                                  cx + (gx + 1) * scale + bold, y + (gy + 1) * scale + bold, c)
            cx += (GLYPH_W + spacing) * scale

    def text_center(self, cx, y, s, scale, c, spacing=1, shadow=None, bold=0):
        self.text(int(cx - self.text_width(s, scale, spacing) / 2), y, s, scale, c, spacing, shadow, bold)

    # ---- composition -------------------------------------------------------
    def blit(self, src, x, y):
        for sy in range(src.h):
            ty = y + sy
            if ty < 0 or ty >= self.h:
                continue
            for sx in range(src.w):
                tx = x + sx
                if tx < 0 or tx >= self.w:
                    continue
                i = (sy * src.w + sx) * 4
                a = src.px[i + 3]
                if a:
                    self.span(ty, tx, tx + 1, tuple(src.px[i:i + 4]))

    def copy_in(self, src, x, y):
        """Opaque copy of a whole canvas (no blending)."""
        for sy in range(src.h):
            ty = y + sy
            if 0 <= ty < self.h:
                x0 = max(0, x)
                x1 = min(self.w, x + src.w)
                if x1 > x0:
                    self.px[(ty * self.w + x0) * 4:(ty * self.w + x1) * 4] = \
                        src.px[(sy * src.w + x0 - x) * 4:(sy * src.w + x1 - x) * 4]

    def flipped_x(self):
        out = Canvas(self.w, self.h)
        for y in range(self.h):
            row = self.px[y * self.w * 4:(y + 1) * self.w * 4]
            pix = [row[i:i + 4] for i in range(0, len(row), 4)]
            out.px[y * self.w * 4:(y + 1) * self.w * 4] = b''.join(reversed(pix))
        return out

    def downsample(self, k):
        """Box filter by k with premultiplied alpha, for smooth edges."""
        w, h = self.w // k, self.h // k
        out = Canvas(w, h)
        src, W = self.px, self.w
        kk = k * k
        for y in range(h):
            for x in range(w):
                r = g = b = a = 0
                for yy in range(y * k, y * k + k):
                    i = (yy * W + x * k) * 4
                    for _ in range(k):
                        pa = src[i + 3]
                        if pa:
                            r += src[i] * pa
                            g += src[i + 1] * pa
                            b += src[i + 2] * pa
                            a += pa
                        i += 4
                o = (y * w + x) * 4
                if a:
                    out.px[o] = r // a
                    out.px[o + 1] = g // a
                    out.px[o + 2] = b // a
                    out.px[o + 3] = (a + kk // 2) // kk
        return out

    def bleed(self, passes=2):
        """Give transparent texels the colour of their opaque neighbours so
        linear filtering does not pull dark fringes into the edges."""
        w, h = self.w, self.h
        for _ in range(passes):
            src = bytes(self.px)
            for y in range(h):
                for x in range(w):
                    i = (y * w + x) * 4
                    if src[i + 3] or (src[i] or src[i + 1] or src[i + 2]):
                        continue
                    for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                        if 0 <= nx < w and 0 <= ny < h:
                            j = (ny * w + nx) * 4
                            if src[j + 3] or src[j] or src[j + 1] or src[j + 2]:
                                self.px[i:i + 3] = src[j:j + 3]
                                break

    def clear_border(self, cell_w=None, cell_h=None):
        """Keep a one-texel transparent frame around every cell."""
        cw, ch = cell_w or self.w, cell_h or self.h
        for y in range(self.h):
            if y % ch in (0, ch - 1):
                self.px[y * self.w * 4:(y + 1) * self.w * 4] = bytes(self.w * 4)
            else:
                for x in range(0, self.w, cw):
                    for xx in (x, x + cw - 1):
                        i = (y * self.w + xx) * 4
                        self.px[i + 3] = 0

    def save(self, path):
        raw = bytearray()
        stride = self.w * 4
        for y in range(self.h):
            raw.append(0)
            raw += self.px[y * stride:(y + 1) * stride]

        def chunk(tag, data):
            return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

        png = b'\x89PNG\r\n\x1a\n'
        png += chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
        png += chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)
