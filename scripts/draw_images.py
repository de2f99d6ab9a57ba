#!/usr/bin/env python3
"""Draws the module's pictures and writes them as Windows BMP and ICO files.

Standard library only. Every shape is drawn on a 4x finer grid and averaged
down, which gives smooth edges. Run from the repository root:

    python3 scripts/draw_images.py

Writes:
  resources/images/Glyphseal.ico         the window and dialog icon (117)
  resources/images/Toolbar24.bmp         ten 24x24 toolbar images, 32-bit with alpha (118)
  resources/images/Toolbar24Old.bmp      the same on a 3D-grey ground, 8-bit (122)
  resources/images/Toolbar24Disabled.bmp their grey, embossed form, 8-bit (123)
  resources/images/Menu16.bmp            ten 16x16 menu images, 32-bit with alpha (121)
  companions/vlkeyman/icons/Key*.ico     six small icons of the key-manager stand-in
"""
import os
import struct

SS = 4  # subsamples per pixel and axis


class Canvas:
    """A straight-alpha RGBA canvas drawn in unit coordinates (0..1)."""

    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * self.n for _ in range(self.n)]

    def _blend(self, x, y, color, cover=1.0):
        r, g, b, a = color
        a *= cover
        if a <= 0:
            return
        dr, dg, db, da = self.px[y][x]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / oa
        self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), oa)

    def shape(self, inside, color, box=(0, 0, 1, 1)):
        """Fills every subsample whose centre satisfies inside(u, v)."""
        x0 = max(0, int(box[0] * self.n) - 1)
        y0 = max(0, int(box[1] * self.n) - 1)
        x1 = min(self.n, int(box[2] * self.n) + 2)
        y1 = min(self.n, int(box[3] * self.n) + 2)
        for y in range(y0, y1):
            v = (y + 0.5) / self.n
            for x in range(x0, x1):
                u = (x + 0.5) / self.n
                if inside(u, v):
                    self._blend(x, y, color)

    def rect(self, x0, y0, x1, y1, color):
        self.shape(lambda u, v: x0 <= u <= x1 and y0 <= v <= y1, color, (x0, y0, x1, y1))

    def ellipse(self, cx, cy, rx, ry, color, hole=0.0):
        def inside(u, v):
            d = ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2
            return d <= 1.0 and d >= hole * hole
        self.shape(inside, color, (cx - rx, cy - ry, cx + rx, cy + ry))

    def polygon(self, points, color):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(u, v):
            c = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > v) != (yj > v) and u < (xj - xi) * (v - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.shape(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length = (dx * dx + dy * dy) ** 0.5 or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)

    def pixels(self):
        """The canvas averaged down: rows of (r, g, b, a) bytes, top row first."""
        out = []
        for y in range(self.size):
            row = []
            for x in range(self.size):
                sr = sg = sb = sa = 0.0
                for j in range(SS):
                    for i in range(SS):
                        r, g, b, a = self.px[y * SS + j][x * SS + i]
                        sr += r * a
                        sg += g * a
                        sb += b * a
                        sa += a
                if sa > 0:
                    row.append((round(sr / sa), round(sg / sa), round(sb / sa), round(sa / (SS * SS) * 255)))
                else:
                    row.append((0, 0, 0, 0))
            out.append(row)
        return out


def rgb(hexcolor, alpha=1.0):
    v = int(hexcolor, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, alpha)


INK = rgb("2b3a55")
PAPER = rgb("fbfbf7")
EDGE = rgb("5d6b82")
GOLD = rgb("d9a21b")
BLUE = rgb("2f6fd1")
GREEN = rgb("2f9a4a")
RED = rgb("c8372d")


def page(c, x0, y0, x1, y1, fold=0.18):
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], EDGE)
    d = 0.045
    c.polygon([(x0 + d, y0 + d), (x1 - fold - d / 2, y0 + d), (x1 - d, y0 + fold + d / 2), (x1 - d, y1 - d),
               (x0 + d, y1 - d)], PAPER)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], EDGE)


def text_lines(c, x0, y0, x1, rows, step=0.1, color=EDGE):
    for i in range(rows):
        y = y0 + i * step
        c.rect(x0, y, x1 - (0.08 if i % 2 else 0), y + 0.04, color)


def draw_open(c):
    c.polygon([(0.06, 0.22), (0.36, 0.22), (0.44, 0.30), (0.86, 0.30), (0.86, 0.84), (0.06, 0.84)], rgb("b7862a"))
    c.polygon([(0.16, 0.42), (0.98, 0.42), (0.86, 0.84), (0.06, 0.84)], rgb("f0c150"))
    c.line(0.5, 0.06, 0.5, 0.30, 0.07, GREEN)
    c.polygon([(0.38, 0.16), (0.62, 0.16), (0.5, 0.02)], GREEN)


def disk(c, body, label):
    c.polygon([(0.08, 0.08), (0.80, 0.08), (0.92, 0.20), (0.92, 0.92), (0.08, 0.92)], body)
    c.rect(0.24, 0.08, 0.72, 0.36, PAPER)
    c.rect(0.56, 0.13, 0.66, 0.31, body)
    c.rect(0.18, 0.52, 0.82, 0.92, label)


def draw_save_encoded(c):
    disk(c, BLUE, PAPER)
    # the encoded text: a row of glyph blocks
    for i in range(4):
        c.rect(0.24 + i * 0.14, 0.62, 0.32 + i * 0.14, 0.70, INK)
        c.rect(0.24 + i * 0.14, 0.76, 0.30 + i * 0.14, 0.82, INK)


def draw_save_decoded(c):
    disk(c, GREEN, PAPER)
    text_lines(c, 0.26, 0.62, 0.74, 3, 0.09)


def draw_paste(c):
    c.rect(0.14, 0.14, 0.70, 0.90, rgb("a8742e"))
    c.rect(0.28, 0.06, 0.56, 0.22, rgb("8a8f99"))
    page(c, 0.38, 0.36, 0.94, 0.96, 0.16)
    text_lines(c, 0.46, 0.56, 0.86, 3, 0.11)


def draw_copy(c):
    page(c, 0.06, 0.06, 0.60, 0.70, 0.16)
    text_lines(c, 0.14, 0.26, 0.52, 3, 0.11)
    page(c, 0.38, 0.30, 0.94, 0.94, 0.16)
    text_lines(c, 0.46, 0.52, 0.86, 3, 0.11)


def indent(c, more):
    for i in range(5):
        y = 0.12 + i * 0.17
        x0 = 0.42 if 0 < i < 4 else 0.08
        c.rect(x0, y, 0.94, y + 0.07, INK)
    if more:
        c.polygon([(0.06, 0.30), (0.32, 0.48), (0.06, 0.66)], BLUE)
    else:
        c.polygon([(0.32, 0.30), (0.06, 0.48), (0.32, 0.66)], BLUE)


def draw_mail(c):
    c.rect(0.06, 0.22, 0.94, 0.80, EDGE)
    c.rect(0.10, 0.26, 0.90, 0.76, PAPER)
    c.line(0.10, 0.27, 0.50, 0.56, 0.07, EDGE)
    c.line(0.50, 0.56, 0.90, 0.27, 0.07, EDGE)
    c.ellipse(0.78, 0.74, 0.17, 0.17, RED)
    c.line(0.70, 0.74, 0.86, 0.74, 0.06, PAPER)
    c.polygon([(0.80, 0.66), (0.90, 0.74), (0.80, 0.82)], PAPER)


def key(c, color, x=0.0, y=0.0, s=1.0):
    c.ellipse(x + 0.30 * s, y + 0.38 * s, 0.22 * s, 0.22 * s, color, hole=0.42)
    c.line(x + 0.46 * s, y + 0.52 * s, x + 0.90 * s, y + 0.90 * s, 0.12 * s, color)
    c.line(x + 0.70 * s, y + 0.74 * s, x + 0.60 * s, y + 0.86 * s, 0.10 * s, color)
    c.line(x + 0.82 * s, y + 0.84 * s, x + 0.74 * s, y + 0.94 * s, 0.10 * s, color)


def draw_choose_key(c):
    key(c, GOLD)


def draw_about(c):
    c.ellipse(0.5, 0.5, 0.44, 0.44, BLUE)
    c.ellipse(0.5, 0.27, 0.075, 0.075, PAPER)
    c.rect(0.43, 0.40, 0.57, 0.78, PAPER)
    c.rect(0.36, 0.72, 0.64, 0.80, PAPER)


TOOLBAR = [draw_open, draw_save_encoded, draw_save_decoded, draw_paste, draw_copy,
           lambda c: indent(c, True), lambda c: indent(c, False), draw_mail, draw_choose_key, draw_about]


def draw_seal(c):
    # a wax seal with a keyhole: the product's own picture
    c.ellipse(0.5, 0.5, 0.47, 0.47, rgb("8e1f1a"))
    c.ellipse(0.5, 0.5, 0.38, 0.38, rgb("c8372d"))
    c.ellipse(0.5, 0.5, 0.30, 0.30, rgb("8e1f1a"), hole=0.86)
    c.ellipse(0.5, 0.42, 0.10, 0.10, rgb("f6e7c1"))
    c.polygon([(0.44, 0.46), (0.56, 0.46), (0.60, 0.70), (0.40, 0.70)], rgb("f6e7c1"))


def draw_kind(c, color, picture):
    if picture == "key":
        key(c, color)
    elif picture == "pair":
        key(c, color, -0.06, -0.06, 0.8)
        key(c, GOLD, 0.22, 0.22, 0.78)
    elif picture == "cert":
        page(c, 0.10, 0.06, 0.90, 0.94, 0.2)
        text_lines(c, 0.22, 0.26, 0.78, 3, 0.12)
        c.ellipse(0.62, 0.76, 0.16, 0.16, color)
    elif picture == "lock":
        c.ellipse(0.5, 0.36, 0.26, 0.28, color, hole=0.62)
        c.rect(0.16, 0.44, 0.84, 0.94, color)
        c.rect(0.45, 0.58, 0.55, 0.80, PAPER)
    elif picture == "find":
        c.ellipse(0.40, 0.40, 0.30, 0.30, color, hole=0.72)
        c.line(0.60, 0.60, 0.92, 0.92, 0.16, color)
    elif picture == "database":
        c.rect(0.14, 0.20, 0.86, 0.82, color)
        c.ellipse(0.5, 0.82, 0.36, 0.12, color)
        c.ellipse(0.5, 0.20, 0.36, 0.12, rgb("9fe0dc"))
        c.line(0.16, 0.42, 0.84, 0.42, 0.04, rgb("9fe0dc"))
        c.line(0.16, 0.62, 0.84, 0.62, 0.04, rgb("9fe0dc"))


KEY_ICONS = [("Key1", rgb("d9a21b"), "key"), ("Key2", BLUE, "pair"), ("Key3", GREEN, "cert"),
             ("Key4", RED, "lock"), ("Key5", rgb("7b4bb7"), "find"), ("Key6", rgb("168a84"), "database")]


def render(draw, size):
    c = Canvas(size)
    draw(c)
    return c.pixels()


def strip(draws, size):
    """One image beside the other, as rows of pixels."""
    tiles = [render(d, size) for d in draws]
    return [sum((t[y] for t in tiles), []) for y in range(size)]


def bmp32(rows):
    h, w = len(rows), len(rows[0])
    bits = b"".join(bytes(v for (r, g, b, a) in rows[y] for v in (b, g, r, a)) for y in range(h - 1, -1, -1))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(bits), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(bits), 0, 0, 14 + len(info)) + info + bits


GROUND = (192, 192, 192)  # the 3D face grey that LR_LOADMAP3DCOLORS maps


def flatten(rows, ground):
    out = []
    for row in rows:
        o = []
        for (r, g, b, a) in row:
            f = a / 255.0
            if f < 0.5 and a < 64:
                o.append(ground)
                continue
            o.append(tuple(round(c * f + gc * (1 - f)) for c, gc in zip((r, g, b), ground)))
        out.append(o)
    return out


def disabled(rows):
    """The embossed grey form: the darker parts in grey with a white edge below right."""
    h, w = len(rows), len(rows[0])
    dark = lambda p: p[3] >= 128 and 0.30 * p[0] + 0.59 * p[1] + 0.11 * p[2] < 190
    solid = [[dark(rows[y][x]) for x in range(w)] for y in range(h)]
    out = [[GROUND] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if y > 0 and x > 0 and solid[y - 1][x - 1] and not solid[y][x]:
                out[y][x] = (255, 255, 255)
    for y in range(h):
        for x in range(w):
            if solid[y][x]:
                out[y][x] = (128, 128, 128)
    return out


def bmp8(rows):
    h, w = len(rows), len(rows[0])
    palette = [GROUND, (128, 128, 128), (255, 255, 255), (0, 0, 0)]
    index = {c: i for i, c in enumerate(palette)}

    def nearest(c):
        if c in index:
            return index[c]
        q = tuple(min(255, round(v / 51) * 51) for v in c)
        if q not in index:
            if len(palette) >= 256:
                return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], c)))
            index[q] = len(palette)
            palette.append(q)
        return index[q]

    idx = [[nearest(c) for c in row] for row in rows]
    stride = (w + 3) & ~3
    bits = b"".join(bytes(idx[y]) + b"\0" * (stride - w) for y in range(h - 1, -1, -1))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette) + b"\0\0\0\0" * (256 - len(palette))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    off = 14 + len(info) + len(pal)
    return b"BM" + struct.pack("<IHHI", off + len(bits), 0, 0, off) + info + pal + bits


def ico(images):
    """An icon file of 32-bit images (each with its AND mask)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for rows in images:
        s = len(rows)
        xor = b"".join(bytes(v for (r, g, b, a) in rows[y] for v in (b, g, r, a)) for y in range(s - 1, -1, -1))
        stride = ((s + 31) // 32) * 4
        mask = b""
        for y in range(s - 1, -1, -1):
            bits = bytearray(stride)
            for x in range(s):
                if rows[y][x][3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        info = struct.pack("<IiiHHIIiiII", 40, s, 2 * s, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blob = info + xor + mask
        entries.append(struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", path, len(data), "bytes")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    res = os.path.join(root, "resources", "images")
    write(os.path.join(res, "Glyphseal.ico"), ico([render(draw_seal, s) for s in (16, 32, 48)]))
    big = strip(TOOLBAR, 24)
    write(os.path.join(res, "Toolbar24.bmp"), bmp32(big))
    write(os.path.join(res, "Toolbar24Old.bmp"), bmp8(flatten(big, GROUND)))
    write(os.path.join(res, "Toolbar24Disabled.bmp"), bmp8(disabled(big)))
    write(os.path.join(res, "Menu16.bmp"), bmp32(strip(TOOLBAR, 16)))
    icons = os.path.join(root, "companions", "vlkeyman", "icons")
    for name, color, picture in KEY_ICONS:
        write(os.path.join(icons, name + ".ico"),
              ico([render(lambda c: draw_kind(c, color, picture), s) for s in (16, 32)]))


if __name__ == "__main__":
    main()
