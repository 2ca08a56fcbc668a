#!/usr/bin/env python3
"""Draw every picture and icon Tavrin carries.

Run from the project root:  python3 resources/draw_pictures.py

Writes into resources/pictures/:
  B.gif G.gif R.gif Y.gif   600x400 swirl backgrounds, white on the left
                            shading to blue, green, red or golden yellow
  logo.gif                  120x120 logo: a page cut into three numbered strips
  help.gif                  26x33 page with a blue question mark
  logo@2x.png help@2x.png   the same two drawn at twice the size, for screens of
                            twice the density
  tavrin-N.png tavrin.ico   program icon: an open folder holding a cut page
  help-N.png                help window icon: a page with a question mark
  hand.png hand-64.png      pointing-hand mouse pointer, fingertip at (12, 1)

Standard library only; every run writes the same bytes.
"""

import math
import os
import struct
import zlib

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")

# Sub-scanlines per pixel row; coverage along x is computed exactly.
SUBROWS = 8


# --------------------------------------------------------------------------
# File writers
# --------------------------------------------------------------------------

def png_bytes(width, height, rgba_rows):
    """Encode 8-bit RGBA rows (each a bytes of width*4) as a PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(pngs):
    """Pack {size: png bytes} into a Windows .ico with PNG entries."""
    sizes = sorted(pngs)
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size in sizes:
        data = pngs[size]
        dim = 0 if size >= 256 else size  # 0 means 256 in the directory
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(pngs[s] for s in sizes)


def lzw_compress(indices, min_code_size):
    """GIF-flavoured variable-width LZW, bits packed LSB first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0
    code_size = min_code_size + 1
    table = {}
    next_code = end + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix << 8) | k
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        # Reset one short of the 4096 limit; some decoders choke on a full table.
        if next_code < 4095:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table.clear()
            next_code = end + 1
            code_size = min_code_size + 1
        prefix = k
    emit(prefix)
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(width, height, palette, indices, transparent=None):
    """GIF89a with one global colour table and one non-interlaced frame."""
    bits = 1
    while (1 << bits) < len(palette):
        bits += 1
    table = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | ((bits - 1) << 4)
                       | (bits - 1), 0, 0)
    for r, g, b in table:
        out += bytes((r, g, b))
    if transparent is not None:
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 1, 0, transparent, 0)
    out += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
    min_code_size = max(2, bits)
    out.append(min_code_size)
    data = lzw_compress(indices, min_code_size)
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out.append(len(block))
        out += block
    out += b"\x00;"
    return bytes(out)


def median_cut(counts, limit):
    """Reduce {colour: count} to at most `limit` colours; returns palette."""
    boxes = [list(counts.items())]
    while len(boxes) < limit:
        best, best_range, best_axis = None, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for axis in range(3):
                vals = [c[axis] for c, _ in box]
                spread = max(vals) - min(vals)
                if spread > best_range:
                    best, best_range, best_axis = i, spread, axis
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda e: (e[0][best_axis], e[0]))
        total = sum(n for _, n in box)
        half, run, cut = total / 2, 0, 1
        for j, (_, n) in enumerate(box[:-1]):
            run += n
            if run >= half:
                cut = j + 1
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(n for _, n in box)
        palette.append(tuple(int(round(sum(c[a] * n for c, n in box) / total))
                             for a in range(3)))
    return palette


def canvas_to_gif(canvas, matte=(255, 255, 255), transparent=True):
    """Flatten a canvas onto `matte`; pixels under half opacity vanish."""
    pixels = []
    for r, g, b, a in canvas.rgba8():
        if transparent and a < 128:
            pixels.append(None)
            continue
        k = a / 255.0
        pixels.append(tuple(int(round(c * k + m * (1 - k)))
                            for c, m in zip((r, g, b), matte)))
    counts = {}
    for p in pixels:
        if p is not None:
            counts[p] = counts.get(p, 0) + 1
    limit = 255 if transparent else 256
    palette = sorted(counts) if len(counts) <= limit else median_cut(counts, limit)
    nearest = {}
    for colour in counts:
        nearest[colour] = min(range(len(palette)), key=lambda i: sum(
            (x - y) ** 2 for x, y in zip(colour, palette[i])))
    tindex = len(palette) if transparent else None
    if transparent:
        palette = palette + [matte]
    indices = [tindex if p is None else nearest[p] for p in pixels]
    return gif_bytes(canvas.w, canvas.h, palette, indices, tindex)


# --------------------------------------------------------------------------
# Geometry: every helper returns a list of contours (lists of points),
# all wound the same way so that overlapping pieces fill as a union.
# --------------------------------------------------------------------------

def oriented(points):
    area = 0.0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        area += x0 * y1 - x1 * y0
    return list(points) if area >= 0 else list(reversed(points))


def polygon(points):
    return [oriented(points)]


def arc(cx, cy, rx, ry, a0, a1, n=None):
    """Points along an elliptic arc; angles in degrees, clockwise on screen."""
    if n is None:
        n = max(8, int(abs(a1 - a0) / 6))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n)))
            for i in range(n + 1)]


def ellipse(cx, cy, rx, ry, n=72):
    return polygon(arc(cx, cy, rx, ry, 0, 360, n)[:-1])


def circle(cx, cy, r, n=72):
    return ellipse(cx, cy, r, r, n)


def rounded_rect_points(x0, y0, x1, y1, r):
    pts = []
    for cx, cy, a in ((x1 - r, y0 + r, 270), (x1 - r, y1 - r, 0),
                      (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        pts += arc(cx, cy, r, r, a, a + 90, 12)
    return pts


def rounded_rect(x0, y0, x1, y1, r):
    return polygon(rounded_rect_points(x0, y0, x1, y1, r))


def segment(p, q, width):
    (x0, y0), (x1, y1) = p, q
    length = math.hypot(x1 - x0, y1 - y0)
    if length == 0:
        return []
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    return polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                    (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])


def stroke(points, width, closed=False):
    """Thick polyline with round joins and caps."""
    pts = list(points) + ([points[0]] if closed else [])
    out = []
    for p, q in zip(pts, pts[1:]):
        out += segment(p, q, width)
    for x, y in points:
        out += circle(x, y, width / 2, 20)
    return out


def dashed(p, q, width, dash, gap):
    (x0, y0), (x1, y1) = p, q
    length = math.hypot(x1 - x0, y1 - y0)
    out, t = [], 0.0
    while t < length:
        t1 = min(t + dash, length)
        a = (x0 + (x1 - x0) * t / length, y0 + (y1 - y0) * t / length)
        b = (x0 + (x1 - x0) * t1 / length, y0 + (y1 - y0) * t1 / length)
        out += segment(a, b, width)
        t = t1 + gap
    return out


def quad_bezier(p0, p1, p2, n=12):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / n for i in range(n + 1))]


def inset_convex(points, d):
    """Move every edge of a convex polygon inwards by d."""
    pts = oriented(points)
    n = len(pts)
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        length = math.hypot(x1 - x0, y1 - y0)
        # Positive area means the interior lies to the left in y-down axes.
        nx, ny = (y1 - y0) / length, -(x1 - x0) / length
        lines.append(((x0 - nx * d, y0 - ny * d), (x1 - x0, y1 - y0)))
    out = []
    for i in range(n):
        (px, py), (dx, dy) = lines[i - 1]
        (qx, qy), (ex, ey) = lines[i]
        det = dx * ey - dy * ex
        t = ((qx - px) * ey - (qy - py) * ex) / det
        out.append((px + dx * t, py + dy * t))
    return out


def transformed(contours, angle=0.0, dx=0.0, dy=0.0, scale=1.0):
    """Rotate (degrees) and scale about the origin, then move."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return [oriented([(scale * (x * c - y * s) + dx,
                       scale * (x * s + y * c) + dy) for x, y in contour])
            for contour in contours]


def glyph(strokes, x, y, size, width):
    """Strokes drawn in a unit box (0..1 high), placed at (x, y)."""
    out = []
    for pts in strokes:
        out += stroke([(x + px * size, y + py * size) for px, py in pts], width)
    return out


DIGITS = {
    "1": [[(0.18, 0.22), (0.48, 0.0), (0.48, 1.0)]],
    "2": [arc(0.42, 0.29, 0.29, 0.29, 200, 390)
          + [(0.08, 1.0), (0.76, 1.0)]],
    "3": [arc(0.40, 0.26, 0.25, 0.24, 205, 450),
          arc(0.40, 0.74, 0.28, 0.26, 270, 515)],
}


def question_mark(cx, top, height, width):
    """A question mark built from strokes: hook, stem and dot."""
    # Whole-pixel outer radius and top keep the hook sharp at small sizes.
    r = round(height * 0.27 + width / 2) - width / 2
    top = round(top - width / 2) + width / 2
    hook = arc(cx, top + r, r, r, 195, 395, 24)
    end = hook[-1]
    stem_top = (cx, top + height * 0.66)
    hook += quad_bezier(end, (cx, top + height * 0.48), stem_top, 8)[1:]
    dot = circle(cx, top + height - width * 0.62, width * 0.66, 24)
    return stroke(hook, width) + dot


# --------------------------------------------------------------------------
# Canvas and scan conversion
# --------------------------------------------------------------------------

def coverage_rows(contours, width, height, evenodd=False):
    """Yield (y, x_first, coverages) for every touched pixel row.

    Each row is sampled on SUBROWS horizontal lines; along each line the
    covered span is added exactly, so vertical edges are perfectly smooth.
    """
    edges = []
    for pts in contours:
        for i, (x0, y0) in enumerate(pts):
            x1, y1 = pts[(i + 1) % len(pts)]
            if y0 == y1:
                continue
            wind = 1
            if y0 > y1:
                x0, y0, x1, y1, wind = x1, y1, x0, y0, -1
            edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), wind))
    if not edges:
        return
    top = max(0, int(math.floor(min(e[0] for e in edges))))
    bottom = min(height, int(math.ceil(max(e[1] for e in edges))))
    rows = [[] for _ in range(max(0, bottom - top))]
    for e in edges:
        for y in range(max(top, int(e[0])), min(bottom, int(math.ceil(e[1])))):
            rows[y - top].append(e)
    step = 1.0 / SUBROWS
    for y in range(top, bottom):
        active = rows[y - top]
        if not active:
            continue
        cov = [0.0] * (width + 2)
        diff = [0.0] * (width + 2)
        lo, hi = width, -1
        for s in range(SUBROWS):
            sy = y + (s + 0.5) * step
            xs = sorted((x0 + (sy - y0) * slope, w)
                        for y0, y1, x0, slope, w in active if y0 <= sy < y1)
            wind = 0
            for (xa, w), (xb, _) in zip(xs, xs[1:]):
                wind = (wind + 1) % 2 if evenodd else wind + w
                if wind == 0:
                    continue
                xa, xb = max(xa, 0.0), min(xb, float(width))
                if xb <= xa:
                    continue
                i0, i1 = int(xa), int(xb)
                lo, hi = min(lo, i0), max(hi, i1)
                if i0 == i1:
                    cov[i0] += (xb - xa) * step
                else:
                    cov[i0] += (i0 + 1 - xa) * step
                    diff[i0 + 1] += step
                    diff[i1] -= step
                    cov[i1] += (xb - i1) * step
        if hi < 0:
            continue
        hi = min(hi, width - 1)
        run, out = 0.0, []
        for x in range(lo, hi + 1):
            run += diff[x]
            out.append(min(1.0, cov[x] + run))
        yield y, lo, out


def linear(p0, c0, p1, c1):
    """Paint that blends c0 to c1 along the line from p0 to p1."""
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    norm = dx * dx + dy * dy

    def paint(x, y):
        t = min(1.0, max(0.0, ((x - p0[0]) * dx + (y - p0[1]) * dy) / norm))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return paint


class Canvas:
    """Premultiplied float RGBA; shapes come in design units (x scale + offset)."""

    def __init__(self, w, h, scale=1.0, ox=0.0, oy=0.0):
        self.w, self.h = w, h
        self.scale, self.ox, self.oy = scale, ox, oy
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, contours, paint, opacity=1.0, evenodd=False):
        s, ox, oy = self.scale, self.ox, self.oy
        pts = [[(x * s + ox, y * s + oy) for x, y in c] for c in contours]
        flat = None if callable(paint) else [v / 255.0 for v in paint]
        for y, x0, covs in coverage_rows(pts, self.w, self.h, evenodd):
            row = y * self.w
            for i, c in enumerate(covs):
                if c <= 0.0:
                    continue
                x = x0 + i
                colour = flat
                if colour is None:
                    colour = [v / 255.0 for v in paint(
                        (x + 0.5 - ox) / s, (y + 0.5 - oy) / s)]
                a = c * opacity
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = colour[0] * a + p[0] * k
                p[1] = colour[1] * a + p[1] * k
                p[2] = colour[2] * a + p[2] * k
                p[3] = a + p[3] * k

    def rgba8(self):
        out = []
        for r, g, b, a in self.px:
            if a <= 0.0:
                out.append((0, 0, 0, 0))
                continue
            out.append((int(round(min(1.0, r / a) * 255)),
                        int(round(min(1.0, g / a) * 255)),
                        int(round(min(1.0, b / a) * 255)),
                        int(round(min(1.0, a) * 255))))
        return out

    def png(self):
        flat = self.rgba8()
        rows = [bytes(v for p in flat[y * self.w:(y + 1) * self.w] for v in p)
                for y in range(self.h)]
        return png_bytes(self.w, self.h, rows)


def write(name, data):
    with open(os.path.join(OUT_DIR, name), "wb") as f:
        f.write(data)


# --------------------------------------------------------------------------
# Swirl backgrounds
# --------------------------------------------------------------------------

SWIRL_W, SWIRL_H = 600, 400
SHADES = 128

# Ramp from white through a soft tint to the strong colour at the right edge.
SWIRL_COLOURS = {
    "B": ((158, 196, 246), (12, 62, 196)),
    "G": ((170, 222, 160), (18, 128, 44)),
    "R": ((246, 170, 160), (196, 22, 28)),
    "Y": ((255, 226, 128), (232, 160, 0)),
}


def ramp(mid, strong, n):
    white = (255, 255, 255)
    out = []
    for i in range(n):
        t = i / (n - 1)
        a, b, u = (white, mid, t / 0.5) if t < 0.5 else (mid, strong, (t - 0.5) / 0.5)
        out.append(tuple(int(round(x + (y - x) * u)) for x, y in zip(a, b)))
    return out


def swirl_shades():
    """Palette index per pixel: spiral bands, stronger towards the right."""
    cx, cy = SWIRL_W * 0.72, SWIRL_H * 0.52
    out = []
    for y in range(SWIRL_H):
        for x in range(SWIRL_W):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            theta = math.atan2(dy, dx)
            # Log-spiral arms, wobbled slowly so the bands look marbled.
            phase = (3 * theta + 6.5 * math.log(1 + r / 55.0)
                     + 0.9 * math.sin(x / 83.0 + 1.7 * math.sin(y / 61.0))
                     + 0.5 * math.sin(y / 47.0 - x / 131.0))
            band = 0.5 + 0.5 * math.cos(phase)
            band = band * band * (3 - 2 * band)
            # The arms converge at the centre; calm them there.
            calm = min(1.0, r / 40.0)
            band = 0.5 + (band - 0.5) * calm
            g = x / (SWIRL_W - 1)
            base = g ** 1.7
            amount = 0.07 * band + base * (0.48 + 0.52 * band)
            amount = min(1.0, max(0.0, amount))
            out.append(int(amount * (SHADES - 1) + 0.5))
    return out


def draw_swirls():
    shades = swirl_shades()
    for name, (mid, strong) in SWIRL_COLOURS.items():
        write(name + ".gif", gif_bytes(SWIRL_W, SWIRL_H,
                                       ramp(mid, strong, SHADES), shades))


# --------------------------------------------------------------------------
# Logo: a page cut into three numbered strips, with scissors on the cut
# --------------------------------------------------------------------------

INK = (32, 48, 84)
PAPER = (255, 255, 255)
FOLD = (214, 222, 236)
BLUE = (36, 96, 204)
TEXT_LINE = (176, 190, 214)


def scissors(px, py, angle, scale):
    """Scissors with the pivot at (px, py), blades pointing along -x."""
    blade = [(-34, 0.0), (-20, -4.0), (-4, -6.5), (4, -4.0), (3, 1.0)]
    parts = []
    for side in (-1, 1):
        ring = arc(17, 11 * side, 8.0, 6.5, 0, 360, 36)[:-1]
        shape = stroke(ring, 4.6, closed=True) + stroke(
            [(2, 1.5 * side), (11, 6.5 * side)], 5.0)
        parts.append(("handle", transformed(shape, angle, px, py, scale)))
    for side in (-1, 1):
        # Each blade is tilted across the other, as on real scissors.
        b = transformed([[(x, y * side) for x, y in blade]], 10 * side)
        parts.append(("outline", transformed(stroke(b[0], 2.2, closed=True),
                                             angle, px, py, scale)))
        parts.append(("blade", transformed(b, angle, px, py, scale)))
    parts.append(("pivot", transformed(circle(0, 0, 2.4, 16),
                                       angle, px, py, scale)))
    return parts


def draw_strip(c, x0, y0, x1, y1, number, fold=0.0):
    pts = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    if not fold:
        pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    c.fill(stroke(pts, 3.0, closed=True), INK)
    c.fill(polygon(pts), PAPER)
    if fold:
        corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
        c.fill(polygon(corner), FOLD)
        c.fill(stroke(corner, 2.2, closed=True), INK)
    mid = (y0 + y1) / 2
    c.fill(circle(x0 + 13, mid, 9.5), BLUE)
    c.fill(glyph(DIGITS[number], x0 + 9.6, mid - 5.6, 11.2, 2.5), PAPER)
    lines = [mid - 5, mid + 1, mid + 7] if y1 - y0 > 26 else [mid - 3, mid + 3]
    for i, ly in enumerate(lines):
        right = x1 - 7 - (12 if i == len(lines) - 1 else 0)
        if ly < y0 + fold + 3:
            right -= fold
        c.fill(stroke([(x0 + 28, ly), (right, ly)], 3.0), TEXT_LINE)


def draw_logo(c):
    draw_strip(c, 4, 6, 72, 38, "1", fold=13)
    draw_strip(c, 9, 46, 77, 76, "2")
    draw_strip(c, 4, 84, 72, 114, "3")
    for gy in (42, 80):
        c.fill(dashed((1, gy), (84, gy), 2.0, 4.0, 3.0), (206, 38, 44))
    colours = {"handle": (206, 38, 44), "outline": INK,
               "blade": linear((0, -6), (240, 243, 248), (0, 6), (150, 160, 178)),
               "pivot": INK}
    for kind, shape in scissors(92, 43, -6, 0.84):
        c.fill(shape, colours[kind])
    return c


def draw_logos():
    write("logo.gif", canvas_to_gif(draw_logo(Canvas(120, 120))))
    write("logo@2x.png", draw_logo(Canvas(240, 240, scale=2.0)).png())


# --------------------------------------------------------------------------
# Help page: white page, folded corner, blue question mark
# --------------------------------------------------------------------------

def draw_help_page(c, x0, y0, x1, y1, fold, line, mark_width):
    """Page outline drawn as outer shape minus inset so edges stay crisp."""
    outer = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    c.fill(polygon(outer), (88, 98, 122))
    c.fill(polygon(inset_convex(outer, line)),
           linear((x0, y0), (255, 255, 255), (x1, y1), (232, 238, 248)))
    corner = [(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]
    c.fill(polygon(corner), (88, 98, 122))
    c.fill(polygon(inset_convex(corner, line * 0.75)), (206, 216, 234))
    height = (y1 - y0) * 0.62
    top = y0 + (y1 - y0) * 0.24
    cx = (x0 + x1) / 2 - (x1 - x0) * 0.03
    # Put the stem's sides on pixel boundaries so it stays sharp.
    cx = round(cx - round(mark_width) / 2) + round(mark_width) / 2
    c.fill(question_mark(cx, top, height, mark_width), (28, 84, 210))


def draw_help_pictures():
    c = Canvas(26, 33)
    draw_help_page(c, 0, 0, 26, 33, 8, 1.0, 3.4)
    write("help.gif", canvas_to_gif(c))
    c = Canvas(52, 66, scale=2.0)
    draw_help_page(c, 0, 0, 26, 33, 8, 1.0, 3.4)
    write("help@2x.png", c.png())
    for size in (16, 32, 64):
        k = size / 16.0
        c = Canvas(size, size)
        page = (1, 0, 15, 16) if size == 16 else (2, 0, 14, 16)
        x0, y0, x1, y1 = (v * k for v in page)
        draw_help_page(c, x0, y0, x1, y1, round(4 * k), max(1.0, k * 0.5),
                       2.0 if size == 16 else 1.7 * k)
        write("help-%d.png" % size, c.png())


# --------------------------------------------------------------------------
# Program icon: an open manila folder with a page cut in two
# --------------------------------------------------------------------------

FOLDER_INK = (122, 78, 14)


def draw_folder(size):
    """Drawn in pixels; straight edges snap to the pixel grid at each size."""
    k = size / 256.0
    lw = max(1, round(size / 40))

    def at(x, y, w=lw):
        return (round(x * k - w / 2) + w / 2, round(y * k - w / 2) + w / 2)

    def outlined(points, paint):
        pts = [at(x, y) for x, y in points]
        c.fill(polygon(pts), paint)
        c.fill(stroke(pts, lw, closed=True), FOLDER_INK)

    c = Canvas(size, size)
    outlined([(10, 34), (90, 34), (108, 54), (234, 54), (234, 230), (10, 230)],
             linear((0, 34 * k), (236, 178, 58), (0, 230 * k), (198, 134, 28)))
    if size >= 32:
        for y0, y1 in ((70, 101), (111, 220)):
            w = max(1, lw // 2)
            pts = [at(34, y0, w), at(210, y0, w), at(210, y1, w), at(34, y1, w)]
            c.fill(polygon(pts), PAPER)
            c.fill(stroke(pts, w, closed=True), (120, 120, 132))
        if size >= 48:
            for ly in (82, 92):
                w = max(1, round(5 * k))
                c.fill(stroke([at(52, ly, w), at(190, ly, w)], w), TEXT_LINE)
        w = max(1, round(6 * k))
        y = at(0, 106, w)[1]
        c.fill(dashed((14 * k, y), (236 * k, y), w, max(2, round(16 * k)),
                      max(1, round(9 * k))), (210, 36, 40))
    else:
        pts = [at(34, 64), at(210, 64), at(210, 220), at(34, 220)]
        c.fill(polygon(pts), PAPER)
        y = at(0, 100)[1]
        c.fill(segment((pts[0][0], y), (pts[1][0], y), 1.0), (210, 36, 40))
    outlined([(46, 124), (250, 124), (228, 230), (10, 230)],
             linear((0, 124 * k), (255, 226, 120), (0, 230 * k), (242, 178, 40)))
    if size >= 32:
        (x0, y0), (x1, _) = at(46, 124), at(250, 124)
        y = y0 + lw * 1.5
        c.fill(segment((x0 + lw * 1.5, y), (x1 - lw * 2.5, y), max(1.0, lw * 0.8)),
               (255, 244, 196))
    return c


def draw_program_icons():
    pngs = {}
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        pngs[size] = draw_folder(size).png()
        write("tavrin-%d.png" % size, pngs[size])
    write("tavrin.ico", ico_bytes({s: pngs[s] for s in (16, 32, 48, 256)}))


# --------------------------------------------------------------------------
# Hand pointer: pixel-exact silhouette, outlined, on a 32 grid
# --------------------------------------------------------------------------

# (label, shape) in 32-pixel design units; later parts sit on top.
HAND_PARTS = [
    (0, rounded_rect(7.5, 15.5, 27.5, 30, 4)),
    (0, polygon([(9, 24), (26, 24), (24, 30.6), (11, 30.6)])),
    (5, stroke([(8, 22.5), (4.2, 16.8)], 4.6)),
    (1, stroke([(12.5, 4.5), (12.5, 19)], 5.0)),
    (2, stroke([(17.5, 12.4), (17.5, 18)], 5.0)),
    (3, stroke([(22.0, 13.6), (22.0, 19)], 4.6)),
    (4, stroke([(26.0, 15.6), (26.0, 20)], 3.8)),
]
# Pairs of neighbouring parts that get a dividing line (left, right).
HAND_SEAMS = {(1, 2), (2, 3), (3, 4)}


def draw_hand(scale, outline):
    n = 32 * scale
    label = [None] * (n * n)
    for part, shape in HAND_PARTS:
        pts = [[(x * scale, y * scale) for x, y in c] for c in shape]
        for y, x0, covs in coverage_rows(pts, n, n):
            for i, cov in enumerate(covs):
                if cov >= 0.5:
                    label[y * n + x0 + i] = part
    inside = [v is not None for v in label]
    reach = [(dx, dy) for dx in range(-outline, outline + 1)
             for dy in range(-outline, outline + 1)
             if dx * dx + dy * dy <= outline * outline and (dx or dy)]
    black, white, clear = (0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 0)
    pixels = [clear] * (n * n)
    for y in range(n):
        for x in range(n):
            i = y * n + x
            if inside[i]:
                pixels[i] = white
                for k in range(outline):
                    right = x + 1 + k
                    if right < n and inside[y * n + right] and \
                            (label[i], label[y * n + right]) in HAND_SEAMS:
                        pixels[i] = black
                continue
            for dx, dy in reach:
                xx, yy = x + dx, y + dy
                if 0 <= xx < n and 0 <= yy < n and inside[yy * n + xx]:
                    pixels[i] = black
                    break
    rows = [bytes(v for p in pixels[y * n:(y + 1) * n] for v in p) for y in range(n)]
    return png_bytes(n, n, rows), pixels, n


def draw_hand_pointers():
    for name, scale, tip in (("hand.png", 1, (12, 1)), ("hand-64.png", 2, (24, 2))):
        data, pixels, n = draw_hand(scale, scale)
        x, y = tip
        # The program puts the hot spot here; it must land on the fingertip.
        assert pixels[y * n + x][3] == 255, name
        assert all(pixels[yy * n + x][3] == 0 for yy in range(y)), name
        write(name, data)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    draw_swirls()
    draw_logos()
    draw_help_pictures()
    draw_program_icons()
    draw_hand_pointers()


if __name__ == "__main__":
    main()
