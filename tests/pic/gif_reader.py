#!/usr/bin/env python3
"""An independent GIF reader for the tests, with Pillow: prints what it found, one item a line:
  size W H / loop N / palette R G B R G B... (the global colour table) /
  frame I DURATION DISPOSAL TRANSPARENCY X0 Y0 X1 Y1 (the frame's own rectangle) /
  then the whole picture as the frame leaves it (composed over the ones before), one line
  `row HEX` a row, two hex digits a pixel: its colour number."""
import sys

from PIL import GifImagePlugin, Image

# Frames after the first stay colour numbers while they share the first one's colour table.
GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY


def main(path):
    image = Image.open(path)
    if image.format != "GIF":
        raise SystemExit("not a GIF")
    print("size", *image.size)
    print("loop", image.info.get("loop", "none"))
    print("palette", *image.getpalette()[:768])
    index = 0
    while True:
        if image.mode != "P":
            raise SystemExit("frame %d is not of colour numbers (%s)" % (index, image.mode))
        box = image.tile[0][1] if image.tile else image.dispose_extent
        print("frame", index, image.info.get("duration", 0), image.disposal_method,
              image.info.get("transparency", -1), *box)
        width = image.size[0]
        data = bytes(image.getdata())
        for y in range(image.size[1]):
            print("row", data[y * width:(y + 1) * width].hex())
        index += 1
        try:
            image.seek(index)
        except EOFError:
            break


if __name__ == "__main__":
    main(sys.argv[1])
