#!/usr/bin/env python3
"""Draws the program's pictures (title-bar buttons, dialog and message-box marks, the
loading spinner, check boxes, radio buttons, tree branches, navigation icons, indicator
lights, the output page's split-mode pictures, selector and step arrows, the spin-box
arrows and the alarm swatches' light-off mark) as PNG files into Resources/image. Standard
library only: shapes are measured analytically and sampled 4x4 per pixel, so edges come
out anti-aliased. Run it from anywhere:

    python3 tools/iconmaker/make_images.py [output folder]

The results are committed; rerun after changing a drawing."""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # per axis, per pixel

WHITE = (255, 255, 255, 255)
ORANGE = (255, 106, 14, 255)
ORANGE_LINE = (255, 109, 0, 255)


# ---------------------------------------------------------------- PNG output

def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples with 0..255 components."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


# ---------------------------------------------------------------- shapes
# Each shape is a function (x, y) -> bool over continuous pixel coordinates, where
# pixel (i, j) covers [i, i+1) x [j, j+1).

def _seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def line(ax, ay, bx, by, width):
    """A stroke with round caps."""
    half = width / 2.0
    return lambda x, y: _seg_dist(x, y, ax, ay, bx, by) <= half


def polyline(points, width):
    segs = [line(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], width)
            for i in range(len(points) - 1)]
    return lambda x, y: any(s(x, y) for s in segs)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    half = width / 2.0
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= half


def arc(cx, cy, r, width, start_deg, end_deg):
    """A stroked arc from start to end (degrees, clockwise on screen from 3 o'clock),
    with round caps."""
    half = width / 2.0
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= half:
            a = math.atan2(y - cy, x - cx)
            span = (a1 - a0) % (2 * math.pi)
            if (a - a0) % (2 * math.pi) <= span:
                return True
        return any(math.hypot(x - ex, y - ey) <= half for ex, ey in ends)

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xc:
                    result = not result
        return result

    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def rounded_frame(x0, y0, x1, y1, r, width):
    outer = rounded_rect(x0, y0, x1, y1, r)
    inner = rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width, max(0.0, r - width))
    return lambda x, y: outer(x, y) and not inner(x, y)


# ---------------------------------------------------------------- rendering

def render(size, layers):
    """layers: (shape, (r, g, b, a)) painted in order with source-over blending."""
    w, h = size
    rows = []
    step = 1.0 / SAMPLES
    offsets = [(i + 0.5) * step for i in range(SAMPLES)]
    for j in range(h):
        row = []
        for i in range(w):
            # Accumulate premultiplied colour.
            pr = pg = pb = pa = 0.0
            for shape, (r, g, b, a) in layers:
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if shape(i + ox, j + oy):
                            hits += 1
                if hits == 0:
                    continue
                sa = (a / 255.0) * hits / (SAMPLES * SAMPLES)
                pr = r / 255.0 * sa + pr * (1 - sa)
                pg = g / 255.0 * sa + pg * (1 - sa)
                pb = b / 255.0 * sa + pb * (1 - sa)
                pa = sa + pa * (1 - sa)
            if pa <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(pr / pa * 255), round(pg / pa * 255), round(pb / pa * 255), round(pa * 255)))
        rows.append(row)
    return rows


# ---------------------------------------------------------------- the pictures

def icon_clear():
    # The hide mark of the title rows: a short white bar.
    return (20, 20), [(rect(5, 9, 15, 11), WHITE)]


def win_close_normal():
    # A thin white cross centred in the 34x34 close button.
    return (34, 34), [(line(12, 12, 22, 22, 1.6), WHITE), (line(22, 12, 12, 22, 1.6), WHITE)]


def win_min():
    return (34, 34), [(rect(12, 17, 22, 18.5), WHITE)]


def win_max():
    return (34, 34), [(rounded_frame(12, 12, 22, 22, 0.5, 1.4), WHITE)]


def win_restore():
    return (34, 34), [
        (rounded_frame(14, 11, 23, 20, 0.5, 1.2), (255, 255, 255, 170)),
        (rect(11, 14, 20, 23), (0, 0, 0, 0)),
        (rounded_frame(11, 14, 20, 23, 0.5, 1.4), WHITE),
    ]


def loading():
    # Twelve dots on a circle; their size and opacity fall off around the ring, so each
    # 30 degree turn of the picture is seen as the head moving on.
    layers = []
    for k in range(12):
        a = math.radians(-90 + 30 * k)
        fade = 1.0 - k / 12.0
        r = 1.6 + 2.0 * fade
        alpha = int(40 + 215 * fade)
        layers.append((circle(20 + 14 * math.cos(a), 20 + 14 * math.sin(a), r), (255, 106, 14, alpha)))
    return (40, 40), layers


def warning_triangle(size):
    s = float(size)
    m = s * 0.06
    tri = polygon([(s / 2, m), (s - m, s - m * 1.6), (m, s - m * 1.6)])
    # Round the triangle's corners a little with strokes along its edges.
    edges = polyline([(s / 2, m + 1.5), (s - m - 1.2, s - m * 1.6 - 0.8), (m + 1.2, s - m * 1.6 - 0.8),
                      (s / 2, m + 1.5)], 2.4)
    bar = line(s / 2, s * 0.36, s / 2, s * 0.64, s * 0.1)
    dot = circle(s / 2, s * 0.78, s * 0.06)
    return (size, size), [(tri, ORANGE), (edges, ORANGE), (bar, WHITE), (dot, WHITE)]


def icon_warning():
    # The factory-reset confirmation's mark (40x40 label).
    return warning_triangle(40)


def warning():
    # The quit box's mark (44x44 button).
    return warning_triangle(44)


def checkbox(state):
    box = rounded_rect(1.5, 1.5, 14.5, 14.5, 2)
    frame = rounded_frame(1.5, 1.5, 14.5, 14.5, 2, 1.1)
    if state == 'disabled':
        return (16, 16), [(box, (50, 50, 50, 255)), (frame, (85, 85, 85, 255))]
    layers = [(box, (30, 30, 30, 255)), (frame, (140, 140, 140, 255) if state == 'unchecked' else ORANGE_LINE)]
    if state == 'checked':
        layers.append((polyline([(4.4, 8.2), (7.0, 10.8), (11.8, 5.2)], 1.9), ORANGE_LINE))
    return (16, 16), layers


def checkbox_checked_disabled():
    # Held ticks (an upgrade runs): the disabled box with a grey tick, so a held tick and
    # a held empty box still look different.
    (w, h), layers = checkbox('disabled')
    return (w, h), layers + [(polyline([(4.4, 8.2), (7.0, 10.8), (11.8, 5.2)], 1.9), (150, 150, 150, 255))]


def branch_open():
    return (12, 12), [(polygon([(2, 4), (10, 4), (6, 9)]), WHITE)]


def branch_closed():
    return (12, 12), [(polygon([(4, 2), (9, 6), (4, 10)]), WHITE)]


def nav_output():
    # A monitor on a stand.
    return (24, 24), [
        (rounded_frame(2.5, 3.5, 21.5, 16.5, 1.5, 1.6), WHITE),
        (line(12, 16.5, 12, 20, 1.6), WHITE),
        (line(7.5, 20.5, 16.5, 20.5, 1.6), WHITE),
    ]


def nav_alarm():
    # A bell.
    body = polyline([(5, 17), (6.5, 15), (6.5, 10.5)], 1.6)
    body_r = polyline([(19, 17), (17.5, 15), (17.5, 10.5)], 1.6)
    return (24, 24), [
        (arc(12, 10.5, 5.5, 1.6, 180, 360), WHITE),
        (body, WHITE),
        (body_r, WHITE),
        (line(4.5, 17.2, 19.5, 17.2, 1.6), WHITE),
        (arc(12, 19, 2.2, 1.6, 0, 180), WHITE),
        (line(12, 3, 12, 5, 1.6), WHITE),
    ]


def nav_selfcheck():
    # A clipboard with a tick.
    return (24, 24), [
        (rounded_frame(4.5, 4, 19.5, 21.5, 1.5, 1.6), WHITE),
        (rounded_rect(8.5, 2.2, 15.5, 6.2, 1.0), WHITE),
        (polyline([(8, 13), (11, 16), (16.5, 10)], 1.8), WHITE),
    ]


def nav_firmware():
    # A chip with pins.
    layers = [(rounded_frame(6, 6, 18, 18, 1.2, 1.6), WHITE), (rect(9.8, 9.8, 14.2, 14.2), WHITE)]
    for p in (9, 12, 15):
        layers += [
            (line(p, 2.5, p, 6, 1.4), WHITE),
            (line(p, 18, p, 21.5, 1.4), WHITE),
            (line(2.5, p, 6, p, 1.4), WHITE),
            (line(18, p, 21.5, p, 1.4), WHITE),
        ]
    return (24, 24), layers


def nav_help():
    # A question mark in a circle.
    return (24, 24), [
        (ring(12, 12, 9.5, 1.6), WHITE),
        (arc(12, 9.5, 3, 1.7, 180, 405), WHITE),
        (line(12 + 3 * math.cos(math.radians(45)), 9.5 + 3 * math.sin(math.radians(45)), 12, 13.6, 1.7), WHITE),
        (line(12, 13.6, 12, 14.2, 1.7), WHITE),
        (circle(12, 17.3, 1.1), WHITE),
    ]


def light(colour, rim):
    return (16, 16), [
        (circle(8, 8, 7), rim),
        (circle(8, 8, 5.8), colour),
        (circle(6.3, 6.0, 1.8), (255, 255, 255, 60)),
    ]


def light_off():
    # An unlit indicator: dark grey with a faint highlight.
    return light((72, 72, 72, 255), (40, 40, 40, 255))


def split_frame(rows, columns):
    # A split mode of the output page: the outputs as cells, rows x columns, each one
    # screen of the wall (the label reads rows x columns).
    w, h = 40, 28
    x0, y0, x1, y1 = 2.0, 2.0, 38.0, 26.0
    gap = 1.6
    cw = (x1 - x0 - gap * (columns - 1)) / columns
    ch = (y1 - y0 - gap * (rows - 1)) / rows
    layers = [(rounded_frame(0.5, 0.5, w - 0.5, h - 0.5, 2.0, 1.0), (150, 150, 150, 255))]
    for r in range(rows):
        for c in range(columns):
            cx = x0 + c * (cw + gap)
            cy = y0 + r * (ch + gap)
            layers.append((rounded_rect(cx, cy, cx + cw, cy + ch, 1.0), (255, 106, 14, 200)))
    return (w, h), layers


def chevron_down(colour):
    # The drop-down mark of the page's selectors.
    return (10, 6), [(polyline([(1.2, 1.2), (5, 4.8), (8.8, 1.2)], 1.6), colour)]


def spin_arrow(up, colour):
    # The step buttons of the page's number boxes: a small solid triangle.
    tri = [(1, 5), (5, 1), (9, 5)] if up else [(1, 1), (5, 5), (9, 1)]
    return (10, 6), [(polygon(tri), colour)]


GREY = (127, 129, 130, 255)


def radio(state):
    ring_colour = {'checked': ORANGE_LINE, 'unchecked': (140, 140, 140, 255), 'disabled': (85, 85, 85, 255)}[state]
    layers = [(circle(8, 8, 6.6), (30, 30, 30, 255) if state != 'disabled' else (50, 50, 50, 255)),
              (ring(8, 8, 6.6, 1.2), ring_colour)]
    if state == 'checked':
        layers.append((circle(8, 8, 3.4), ORANGE_LINE))
    return (16, 16), layers


def radio_checked_disabled():
    (w, h), layers = radio('disabled')
    return (w, h), layers + [(circle(8, 8, 3.4), (120, 120, 120, 255))]


def arrow(up, colour):
    # The spin boxes' step buttons: a small chevron.
    if up:
        points = [(3, 7.5), (7, 3.5), (11, 7.5)]
    else:
        points = [(3, 3.5), (7, 7.5), (11, 3.5)]
    return (14, 11), [(polyline(points, 1.6), colour)]


ARROW = (220, 220, 220, 255)
ARROW_DISABLED = (110, 112, 114, 255)


def icon_light_close():
    # The alarm swatches' mark for a measure that is off: a light bulb struck through.
    grey = (70, 70, 70, 255)
    return (16, 16), [
        (ring(8, 6.5, 4.2, 1.4), grey),
        (line(6.2, 11, 9.8, 11, 1.3), grey),
        (line(6.6, 13.3, 9.4, 13.3, 1.3), grey),
        (line(2.5, 14, 13.5, 2, 1.5), grey),
    ]


PICTURES = {
    'icon_clear.png': icon_clear,
    'win_close_noraml.png': win_close_normal,
    'win_min.png': win_min,
    'win_max.png': win_max,
    'win_restore.png': win_restore,
    'loading.png': loading,
    'icon_warning.png': icon_warning,
    'warning.png': warning,
    'checkbox_checked.png': lambda: checkbox('checked'),
    'checkbox_unchecked.png': lambda: checkbox('unchecked'),
    'checkbox_disabled.png': lambda: checkbox('disabled'),
    'checkbox_checked_disabled.png': checkbox_checked_disabled,
    'branch_open.png': branch_open,
    'branch_closed.png': branch_closed,
    'nav_output.png': nav_output,
    'nav_alarm.png': nav_alarm,
    'nav_selfcheck.png': nav_selfcheck,
    'nav_firmware.png': nav_firmware,
    'nav_help.png': nav_help,
    'light_off.png': light_off,
    'frame22.png': lambda: split_frame(2, 2),
    'frame14.png': lambda: split_frame(1, 4),
    'frame41.png': lambda: split_frame(4, 1),
    'frame12.png': lambda: split_frame(1, 2),
    'frame21.png': lambda: split_frame(2, 1),
    'frame13.png': lambda: split_frame(1, 3),
    'frame31.png': lambda: split_frame(3, 1),
    'combo_arrow.png': lambda: chevron_down(WHITE),
    'combo_arrow_disabled.png': lambda: chevron_down(GREY),
    'spin_up.png': lambda: spin_arrow(True, WHITE),
    'spin_down.png': lambda: spin_arrow(False, WHITE),
    'spin_up_disabled.png': lambda: spin_arrow(True, GREY),
    'spin_down_disabled.png': lambda: spin_arrow(False, GREY),
    'radio_checked.png': lambda: radio('checked'),
    'radio_unchecked.png': lambda: radio('unchecked'),
    'radio_disabled.png': lambda: radio('disabled'),
    'radio_checked_disabled.png': radio_checked_disabled,
    # The alarm and self-check pages.
    'checkbox_normal.png': lambda: checkbox('unchecked'),
    'checkbox_choice.png': lambda: checkbox('checked'),
    'triangle_right.png': branch_closed,
    'triangle_down.png': branch_open,
    'up_arrow.png': lambda: arrow(True, ARROW),
    'down_arrow.png': lambda: arrow(False, ARROW),
    'up_arrow_disable.png': lambda: arrow(True, ARROW_DISABLED),
    'down_arrow_disable.png': lambda: arrow(False, ARROW_DISABLED),
    'icon_lightClose.png': icon_light_close,
}


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in PICTURES.items():
        (w, h), layers = draw()
        write_png(os.path.join(out_dir, name), w, h, render((w, h), layers))
        print(name, '%dx%d' % (w, h))


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, '..', '..', 'Resources', 'image'))
    main(sys.argv[1] if len(sys.argv) > 1 else default_out)
