#!/usr/bin/env python3
"""Lets doxygen read the headers' plain // comments as documentation.

A header's opening comment documents the file, a comment on its own line the declaration
after it, and a comment after code on the same line that code. Separator lines ("// ----")
stay plain comments.
"""
import re
import sys

SEPARATOR = re.compile(r"^\s*//\s*-{3,}")
OWN_LINE = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(.*?[;{,)]\s*)//(?![/<])(.*)$")


def convert(lines):
    out = []
    at_top = True
    for line in lines:
        if at_top and line.startswith("//") and not SEPARATOR.match(line):
            text = line[2:].lstrip()
            if not out:
                out.append("/// @file")
            out.append("/// " + text)
            continue
        at_top = at_top and not line.strip()
        at_top = False if line.strip() else at_top
        if SEPARATOR.match(line):
            out.append(line)
        elif OWN_LINE.match(line):
            out.append(OWN_LINE.sub(r"\1///\2", line))
        elif '"' not in line and TRAILING.match(line):
            out.append(TRAILING.sub(r"\1///<\2", line))
        else:
            out.append(line)
    return out


with open(sys.argv[1], encoding="utf-8") as f:
    sys.stdout.write("\n".join(convert(f.read().split("\n"))))
