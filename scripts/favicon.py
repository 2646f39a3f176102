# SPDX-License-Identifier: MIT
# Packs the game's PNG icons into one favicon.ico (PNG entries, which every current browser reads).
import os
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"favicon: {name} is not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: favicon.py OUT.ico ICON.png...")
    images = []
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        w, h = png_size(data, name)
        if not (1 <= w <= 256 and 1 <= h <= 256):
            sys.exit(f"favicon: {name} is {w}x{h}; an icon is at most 256x256")
        images.append((w, h, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, data in images:
        # 0 stands for 256 in the directory's one-byte sizes.
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(sys.argv[1] + ".tmp", "wb") as f:
        f.write(out)
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])


if __name__ == "__main__":
    main()
