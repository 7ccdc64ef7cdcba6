#!/usr/bin/env python3
"""Draws the monitor's icon and state bullets and writes them beside this script.

monitor.ico        icon 128: a 32x32 and a 16x16 image, 16 colours each (the standard
                   Windows palette), transparent around the drawing.
state_bullets.bmp  bitmap 133: 64x16 at 32 bits per pixel, four filled circles (blue,
                   green, yellow, red) side by side on black. The image list masks black
                   out, so edge pixels are the circle's colour blended against black by
                   their coverage, with that coverage as alpha (premultiplied), and only
                   pixels the circle does not touch are pure black.

Run it again after changing a drawing: python3 res/make_images.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16-colour Windows palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Letters of the drawings: palette index, or None for transparent.
INK = {
    '.': None,
    'K': 0,   # black outline
    'G': 8,   # grey: bezel shadow, stand
    'S': 7,   # silver: bezel
    'W': 15,  # white: bezel highlight
    'N': 4,   # navy: screen
    'T': 6,   # teal: screen grid
    'L': 10,  # lime: the trace
    'g': 2,   # green: the trace's glow
}

# A display with a heartbeat trace on its screen: the server's pulse, watched.
ICON_16 = [
    "................",
    "KKKKKKKKKKKKKKKK",
    "KWWWWWWWWWWWWWSK",
    "KWNNNNNNNNNNNNGK",
    "KWNNNNNNLNNNNNGK",
    "KWNNNNNLLgNNNNGK",
    "KWNNNNNLgLNNNNGK",
    "KWLLLNLgNLNLLLGK",
    "KWNNgLgNNgLgNNGK",
    "KWNNNgNNNNLNNNGK",
    "KWNNNNNNNNNNNNGK",
    "KSGGGGGGGGGGGGGK",
    "KKKKKKKKKKKKKKKK",
    ".....KGSSGK.....",
    "...KKGSSSSGKK...",
    "...KKKKKKKKKK...",
]

ICON_32 = [
    "................................",
    "................................",
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK",
    "KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSK",
    "KWSSSSSSSSSSSSSSSSSSSSSSSSSSSSGK",
    "KWSKKKKKKKKKKKKKKKKKKKKKKKKKKSGK",
    "KWSKNNNNNNNNNNNNNNNNNNNNNNNNKSGK",
    "KWSKNTNNNNTNNNNTNNNNTNNNNTNNKSGK",
    "KWSKNNNNNNNNNNNNLNNNNNNNNNNNKSGK",
    "KWSKNNNNNNNNNNNgLgNNNNNNNNNNKSGK",
    "KWSKNTNNNNTNNNNLgLNNNTNNNNTNKSGK",
    "KWSKNNNNNNNNNNgLNLgNNNNNNNNNKSGK",
    "KWSKNNNNNNNNNNLgNgLNNNNNNNNNKSGK",
    "KWSKTTTTTTTTTgLTTTLgTTTTTTTTKSGK",
    "KWSKLLLLLLLgNLgNNNgLNgLLLLLLKSGK",
    "KWSKNNNNNNNLgLNNNNNLgLNNNNNNKSGK",
    "KWSKNTNNNNTgLgNTNNNgLgNNNNTNKSGK",
    "KWSKNNNNNNNNNNNNNNNNLNNNNNNNKSGK",
    "KWSKNNNNNNNNNNNNNNNNgNNNNNNNKSGK",
    "KWSKNTNNNNTNNNNTNNNNTNNNNTNNKSGK",
    "KWSKNNNNNNNNNNNNNNNNNNNNNNNNKSGK",
    "KWSKKKKKKKKKKKKKKKKKKKKKKKKKKSGK",
    "KWSSSSSSSSSSSSSSSSSSSSSSSSSSSSGK",
    "KSGGGGGGGGGGGGGGGGGGGGGGGGGGGGGK",
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK",
    "............KGSSSSGK............",
    "............KGSSSSGK............",
    "..........KKGSSSSSSGKK..........",
    ".......KKKGSSSSSSSSSSGKKK.......",
    ".....KWWWWWWWWWWWWWWWWWWWSK.....",
    ".....KKKKKKKKKKKKKKKKKKKKKK.....",
    "................................",
]

# Bullet colours in image-list order: blue, green, yellow, red.
BULLETS = [(0x1E, 0x5A, 0xDC), (0x1E, 0xA0, 0x28), (0xF0, 0xC8, 0x00), (0xDC, 0x1E, 0x1E)]
BULLET_SIZE = 16
BULLET_RADIUS = 6.5
SUPERSAMPLE = 8


def check_drawing(rows, size):
    assert len(rows) == size, "a drawing needs %d rows" % size
    for row in rows:
        assert len(row) == size, "row %r needs %d letters" % (row, size)
        for letter in row:
            assert letter in INK, "unknown letter %r" % letter


def icon_image(rows):
    """One 4-bit icon image: header, palette, colour bits and the transparency mask."""
    size = len(rows)
    check_drawing(rows, size)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor_bits = bytearray()
    and_bits = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x, letter in enumerate(row):
            index = INK[letter]
            if index is None:
                mask[x // 8] |= 0x80 >> (x % 8)
                index = 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor_bits += line
        and_bits += mask
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor_bits) + bytes(and_bits)


def write_icon(path, drawings):
    images = [icon_image(rows) for rows in drawings]
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    for rows, image in zip(drawings, images):
        size = len(rows)
        directory += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as out:
        out.write(directory + b''.join(images))


def coverage(x, y, centre, radius):
    """Share of pixel (x, y) inside the circle, sampled on a SUPERSAMPLE grid."""
    inside = 0
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            px = x + (sx + 0.5) / SUPERSAMPLE
            py = y + (sy + 0.5) / SUPERSAMPLE
            if (px - centre) ** 2 + (py - centre) ** 2 <= radius ** 2:
                inside += 1
    return inside / (SUPERSAMPLE * SUPERSAMPLE)


def bullet_pixel(colour, share):
    """(blue, green, red, alpha): the colour blended against black by its coverage."""
    blended = [round(channel * share) for channel in colour]
    if share == 0 or max(blended) == 0:
        return (0, 0, 0, 0)
    red, green, blue = blended
    return (blue, green, red, round(255 * share))


def write_bullets(path):
    width = BULLET_SIZE * len(BULLETS)
    height = BULLET_SIZE
    centre = BULLET_SIZE / 2
    rows = []
    for y in range(height):
        row = bytearray()
        for colour in BULLETS:
            for x in range(BULLET_SIZE):
                row += bytes(bullet_pixel(colour, coverage(x, y, centre, BULLET_RADIUS)))
        rows.append(row)
    bits = b''.join(reversed(rows))  # bottom-up
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, len(bits), 2835, 2835, 0, 0)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    with open(path, 'wb') as out:
        out.write(file_header + info + bits)


def main():
    write_icon(os.path.join(HERE, 'monitor.ico'), [ICON_32, ICON_16])
    write_bullets(os.path.join(HERE, 'state_bullets.bmp'))


if __name__ == '__main__':
    main()
