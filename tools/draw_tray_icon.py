#!/usr/bin/env python3
"""Draws the tray icon at the sizes trays use, each on its own pixel grid.

A barcode label with a scan line across it and signal arcs above, on a
transparent background. The label, its bars and the scan line are whole
pixels at every size, so their edges stay sharp; only the arcs are shaded at
their curved edges. A light rim around the arcs and the white label keep the
blue marks readable on dark panels as on light ones.

Usage: tools/draw_tray_icon.py [output folder]   (default resources/images)
Writes tray-icon-{16,22,24,32,48}.png. Needs nothing beyond Python.
"""

import math
import os
import struct
import sys
import zlib

BLUE = (0x1A, 0x5F, 0xB4)
WHITE = (0xFF, 0xFF, 0xFF)
ORANGE = (0xF6, 0xA2, 0x1E)
RIM_ALPHA = 0.9
# Half the opening of each arc, from straight up.
ARC_HALF_ANGLE = math.radians(45)
SUBSAMPLES = 8


class Layout:
    """One size: everything in whole pixels except the arcs' centre and radii.

    label: left, top, right, bottom (right and bottom exclusive)
    bars: (left, width) of each bar; they run from the label's top + 1 to its
          bottom - 1
    scan: (top, height) of the scan line, one pixel wider than the label on
          each side
    arcs: centre x, centre y, radii of their middle lines, stroke width, rim
    """

    def __init__(self, label, bars, scan, arcs):
        self.label, self.bars, self.scan, self.arcs = label, bars, scan, arcs


LAYOUTS = {
    16: Layout((1, 7, 15, 16), [(3, 1), (5, 2), (8, 1), (10, 1), (12, 1)], (11, 1),
               (8.0, 9.0, (3.5, 6.5), 1.0, 1.0)),
    22: Layout((2, 10, 20, 22), [(4, 1), (6, 2), (9, 1), (11, 1), (13, 2), (16, 2)], (15, 1),
               (11.0, 12.0, (5.0, 9.0), 2.0, 1.0)),
    24: Layout((2, 11, 22, 24), [(4, 1), (6, 2), (9, 1), (11, 2), (14, 1), (16, 1), (18, 2)],
               (17, 1), (12.0, 13.0, (5.0, 11.0), 2.0, 1.0)),
    32: Layout((3, 14, 29, 32),
               [(5, 2), (8, 3), (12, 1), (14, 2), (17, 1), (19, 3), (23, 1), (25, 2)], (22, 2),
               (16.0, 17.0, (7.5, 14.5), 3.0, 1.25)),
    48: Layout((4, 21, 44, 48),
               [(7, 3), (11, 4), (16, 2), (19, 3), (23, 2), (26, 4), (31, 2), (34, 3), (38, 3)],
               (33, 3), (24.0, 25.0, (11.0, 21.0), 4.0, 1.75)),
}


def arc_distance(x, y, cx, cy, radius):
    """Distance from (x, y) to an arc opening upwards around (cx, cy)."""
    dx, dy = x - cx, cy - y
    angle = math.atan2(dx, dy)  # 0 is straight up
    if abs(angle) <= ARC_HALF_ANGLE:
        return abs(math.hypot(dx, dy) - radius)
    end_x = cx + math.copysign(radius * math.sin(ARC_HALF_ANGLE), dx)
    end_y = cy - radius * math.cos(ARC_HALF_ANGLE)
    return math.hypot(x - end_x, y - end_y)


def arc_coverage(size, arcs, reach):
    """Per pixel, the share of it within `reach` of an arc's middle line."""
    cx, cy, radii, _, _ = arcs
    coverage = [[0.0] * size for _ in range(size)]
    step = 1.0 / SUBSAMPLES
    for py in range(size):
        for px in range(size):
            inside = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x, y = px + (sx + 0.5) * step, py + (sy + 0.5) * step
                    if any(arc_distance(x, y, cx, cy, r) <= reach for r in radii):
                        inside += 1
            coverage[py][px] = inside / (SUBSAMPLES * SUBSAMPLES)
    return coverage


def over(pixel, colour, alpha):
    """Paints colour with alpha over a straight-alpha RGBA pixel."""
    r, g, b, a = pixel
    out = alpha + a * (1 - alpha)
    if out == 0:
        return (0, 0, 0, 0.0)
    mix = [(c * alpha + p * a * (1 - alpha)) / out for c, p in zip(colour, (r, g, b))]
    return (*mix, out)


def draw(size):
    layout = LAYOUTS[size]
    image = [[(0, 0, 0, 0.0)] * size for _ in range(size)]

    def fill(left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, size)):
            for x in range(max(left, 0), min(right, size)):
                image[y][x] = over(image[y][x], colour, 1.0)

    _, _, _, stroke, rim = layout.arcs
    rim_coverage = arc_coverage(size, layout.arcs, stroke / 2 + rim)
    mark_coverage = arc_coverage(size, layout.arcs, stroke / 2)
    for y in range(size):
        for x in range(size):
            image[y][x] = over(image[y][x], WHITE, rim_coverage[y][x] * RIM_ALPHA)

    left, top, right, bottom = layout.label
    fill(left, top, right, bottom, WHITE)
    # Corners cut by one pixel: a label, not a tile.
    for x, y in ((left, top), (right - 1, top), (left, bottom - 1), (right - 1, bottom - 1)):
        image[y][x] = (0, 0, 0, 0.0)
    for bar_left, width in layout.bars:
        fill(bar_left, top + 1, bar_left + width, bottom - 1, BLUE)
    scan_top, scan_height = layout.scan
    fill(left - 1, scan_top, right + 1, scan_top + scan_height, ORANGE)

    for y in range(size):
        for x in range(size):
            image[y][x] = over(image[y][x], BLUE, mark_coverage[y][x])
    return image


def png(image):
    size = len(image)
    rows = b"".join(
        b"\x00" + bytes(round(v) if i < 3 else round(v * 255)
                        for pixel in row for i, v in enumerate(pixel))
        for row in image)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
    for size in sorted(LAYOUTS):
        path = os.path.join(folder, f"tray-icon-{size}.png")
        with open(path, "wb") as f:
            f.write(png(draw(size)))
        print(path)


if __name__ == "__main__":
    main()
