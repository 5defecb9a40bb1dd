#!/usr/bin/env python3
"""Writes hand-made resource seeds the package build does not make: bitmaps of 1 and 8 bits per
pixel, top-down rows, a longer header; an icon group of two sizes; version resources with
strings, without a string table, with a block of another key; package information with required
packages and every unit flag. Usage: resources.py FUZZ_DIR"""
import struct
import sys
from pathlib import Path

out = Path(sys.argv[1])


def write(target, name, data):
    (out / target / "corpus" / name).write_bytes(bytes(data))


def dib(width, height, bits, colors, rows, header=40, top_down=False, mask_rows=b""):
    stored = -height if top_down else height
    head = struct.pack("<IiiHHIIiiII", header, width, stored, 1, bits, 0, 0, 0, 0, colors, 0)
    head += bytes(header - 40)
    table = b"".join(struct.pack("<BBBB", i * 40 % 256, i * 80 % 256, i * 120 % 256, 0)
                     for i in range(colors or 1 << bits))
    return head + table + rows + mask_rows


# 1 bit, 8x2, bottom-up: each row one byte padded to four.
write("dib", "mono.bmp", dib(8, 2, 1, 2, b"\xa5\0\0\0\x5a\0\0\0"))
# 8 bits, 3x2, four colours used, top-down, and a header of 52 bytes whose tail is skipped.
write("dib", "byte-topdown.bmp", dib(3, 2, 8, 4, b"\0\1\2\0\3\2\1\0", header=52, top_down=True))
# An icon image of 1 bit, 8x4 (stored height 8): colour rows, then the AND mask.
write("dib", "mono.icon", dib(8, 8, 1, 2, b"\xff\0\0\0" * 4, mask_rows=b"\x81\0\0\0" * 4))

# Two icons: 256x256 (stored as 0) of 8 bits, 16x16 of 4 bits.
group = struct.pack("<HHH", 0, 1, 2)
group += struct.pack("<BBBBHHIH", 0, 0, 0, 0, 1, 8, 66600, 1)
group += struct.pack("<BBBBHHIH", 16, 16, 16, 0, 1, 4, 296, 2)
write("icon_group", "two.group", group)


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def pad(data):
    return data + bytes(-len(data) % 4)


def block(key, value=b"", kind=1, children=b"", value_length=None):
    """One version block at a 4-byte boundary; the value length counts UTF-16 units of text."""
    if value_length is None:
        value_length = len(value) // 2 if kind == 1 else len(value)
    body = pad(struct.pack("<HHH", 0, value_length, kind) + utf16(key)) + pad(value) + children
    return struct.pack("<H", len(body)) + body[2:]


def fixed(major, minor):
    return struct.pack("<13I", 0xFEEF04BD, 0x10000, major << 16 | minor, 0, major << 16 | minor,
                       0, 0x3F, 0, 4, 1, 0, 0, 0)


def strings(pairs):
    return b"".join(pad(block(k, utf16(v))) for k, v in pairs)


table = pad(block("040904B0", children=strings(
    [("CompanyName", "Morvane"), ("FileDescription", "caf\u00e9 \u4e2d"), ("Comments", "")])))
var = pad(block("VarFileInfo", children=block("Translation", struct.pack("<HH", 0x409, 1200), 0)))
write("version_info", "strings.bin",
      block("VS_VERSION_INFO", fixed(2, 7), 0, pad(block("StringFileInfo", children=table)) + var))
other = pad(block("Other", b"\1\2\3\4", 0))
write("version_info", "no-table.bin", block("VS_VERSION_INFO", fixed(1, 0), 0, other + var))


def name(text):
    return bytes([len(text)]) + text.encode()


info = b"VPKI" + struct.pack("<HHB", 1, 4, 3) + bytes([2]) + name("vcl40") + name("rtl40")
units = [(1, "Main"), (2, "Implicit"), (4, "Weak"), (0, "Plain"), (7, "All")]
info += struct.pack("<H", len(units)) + b"".join(bytes([f]) + name(n) for f, n in units)
write("package_info", "units.packageinfo", info)
