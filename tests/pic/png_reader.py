#!/usr/bin/env python3
"""An independent PNG reader for the tests: checks every chunk's CRC, inflates the image data,
undoes the row filters and prints what it found, one item a line:
  size W H / chunks NAME... / palette R G B R G B... / alpha A... / row I I I... (one per row).
Only 8-bit indexed images without interlacing, which is what quildot-pic writes."""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("no PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise SystemExit("bad CRC in " + kind.decode())
        chunks.append((kind.decode(), body))
        pos += 12 + length
    if chunks[0][0] != "IHDR" or chunks[-1][0] != "IEND":
        raise SystemExit("IHDR must come first and IEND last")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, interlace) != (8, 3, 0):
        raise SystemExit("not an 8-bit indexed image without interlacing")
    plte = next(body for kind, body in chunks if kind == "PLTE")
    trns = next((body for kind, body in chunks if kind == "tRNS"), b"")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == "IDAT"))
    if len(raw) != height * (width + 1):
        raise SystemExit("image data of the wrong length")
    print("size", width, height)
    print("chunks", *[kind for kind, _ in chunks])
    print("palette", *plte)
    print("alpha", *trns)
    previous = [0] * width
    for y in range(height):
        row = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, line = row[0], list(row[1:])
        for x in range(width):
            a = line[x - 1] if x > 0 else 0
            b = previous[x]
            c = previous[x - 1] if x > 0 else 0
            line[x] = (line[x] + [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]) & 0xFF
        print("row", *line)
        previous = line


if __name__ == "__main__":
    main(sys.argv[1])
