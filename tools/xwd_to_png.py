#!/usr/bin/env python3
"""An xwd window dump of a 24-bit TrueColor X display as a PNG; netpbm's
xwdtopnm loses a channel of DOSBox's window.

    xwd_to_png.py IN.xwd OUT.png
"""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height, bits, line_bytes, colours = (header[0], header[4], header[5], header[11], header[12],
                                                         header[19])
if bits != 32 or header[7] != 0:
    sys.exit("xwd_to_png: only 32-bit pixels, least significant byte first")
start = header_size + colours * 12
rows = []
for y in range(height):
    line = data[start + y * line_bytes:start + y * line_bytes + width * 4]
    rows.append(b"\0" + b"".join(bytes((line[4 * x + 2], line[4 * x + 1], line[4 * x])) for x in range(width)))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


with open(sys.argv[2], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
