#!/usr/bin/env python3
"""Writes the component-form seeds of the tool's form reader: the bundled sample behind a 16-bit
resource header, and a data module that holds the sample's TRootCollection after a component of
another class, as component text and as a binary component stream.
Usage: forms.py SAMPLES_DIR CORPUS_DIR"""
import struct
import sys
from pathlib import Path

samples, out = Path(sys.argv[1]), Path(sys.argv[2])
form = (samples / "sample.form").read_bytes()
text = (samples / "sample.form.txt").read_bytes()

name = b"ROOTCOLLECTION\x00"
(out / "sample.res").write_bytes(b"\xff\x0a\x00" + name + b"\x30\x10" + struct.pack("<I", len(form)) + form)

(out / "module.txt").write_bytes(
    b"object DataModule1: TDataModule\r\n  Tag = 7\r\n"
    b"  object Other1: TOther\r\n    Items = <\r\n      item\r\n      end>\r\n"
    b"    object Inner1: TInner\r\n    end\r\n  end\r\n" + text + b"end\r\n")


def sstr(s):
    return bytes([len(s)]) + s


assert form.startswith(b"TPF0")
module = b"TPF0" + sstr(b"TDataModule") + sstr(b"DataModule1") + sstr(b"Tag") + b"\x02\x07\x00"
module += sstr(b"TOther") + sstr(b"Other1") + sstr(b"Items") + b"\x0e\x01\x00\x00" + b"\x00"
module += sstr(b"TInner") + sstr(b"Inner1") + b"\x00\x00" + b"\x00"  # Inner1, end of Other1's
module += form[4:] + b"\x00"  # the TRootCollection, end of the module's children
(out / "module.form").write_bytes(module)
