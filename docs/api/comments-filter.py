#!/usr/bin/env python3
"""Lets doxygen read the headers' plain // comments as documentation.

A header's opening comment documents the file, a comment on its own line the declaration
after it, and a comment after code on the same line that code; own-line comments aligned
with such a trailing comment continue it. A trailing comment on a VCL_ENUM, VCL_SET,
VCL_EVENT or VCL_EXCEPTION line documents the type the macro declares. "//@{" and "//@}"
enclose declarations that the comment before "//@{" documents together: each of them gets
that comment, in the order of the header (doxygen's own member groups would move them to
the end of their section, without a summary line). A comment between declarations at
namespace level that a blank line parts from the next one (a format's layout, say) joins
the header's description. Separator lines ("// ----") and directives to tools
("// NOLINT", "// clang-format off") stay plain comments.

Comment text is written for people, not for doxygen: characters doxygen would read as
commands, links or HTML ('\\', '@', '#', '<', '>', '&', '%', '$') are escaped outside double
quotes (doxygen shows quoted text as it is). Comment lines indented beyond the text (a layout,
an example) keep their layout. Line numbers are kept, so that doxygen's warnings point into
the header.
"""
import re
import sys

SEPARATOR = re.compile(r"^\s*//\s*-{3,}")
TOOL_DIRECTIVE = re.compile(r"^\s*(NOLINT|clang-format|IWYU)")  # for tools, not readers
OWN_LINE = re.compile(r"^(\s*)//(?!/)(.*)$")
GROUP = re.compile(r"^(\s*)//\s*(@[{}])\s*$")
CODE_BEFORE_TRAILING = re.compile(r"[;{,)}]\s*$")
DECLARATION_END = re.compile(r"[;}]\s*$")
DOC_LINE = re.compile(r"^\s*///(?!<)")
NAMESPACE_DOC_LINE = re.compile(r"^///(?!<)")
CLOSING_BRACE = re.compile(r"^\s*}")  # "}  // namespace vcl" is no documentation
TYPE_MACRO = re.compile(r"^\s*VCL_(ENUM|SET|EVENT|EXCEPTION)\(")
SPECIAL = re.compile(r"([\\@#<>&%$])")
PREFORMATTED = re.compile(r"^ {3,}\S")  # indented beyond the text: a layout or an example


def escape(text):
    """Escapes doxygen's special characters outside double-quoted spans."""
    parts = text.split('"')
    for i in range(0, len(parts), 2):
        parts[i] = SPECIAL.sub(r"\\\1", parts[i])
    return '"'.join(parts)


def trailing_comment_start(line):
    """Index of a "//" that follows code on line (outside literals), or -1."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and line[i - 1].isalnum() and i + 1 < len(line) and line[i + 1].isalnum():
                pass
            else:
                quote = c
        elif line.startswith("//", i):
            return i if line[:i].strip() else -1
        elif line.startswith("/*", i):
            return -1
        i += 1
    return -1


class Converter:
    """Turns the lines of a header into what doxygen reads, one output line per input line."""

    def __init__(self):
        self.out = []
        self.verbatim = False  # inside a run of preformatted comment lines (a <pre> block)
        self.comment_before = False  # the previous line was a documentation comment

    def comment(self, prefix, text):
        """A documentation comment line: prefix ("///", indented) and the text after "//"."""
        if PREFORMATTED.match(text):
            if not self.verbatim:
                self.verbatim = True
                if self.comment_before:
                    self.out[-1] += " <pre>"
                else:
                    prefix += " <pre>"
            self.out.append(prefix + escape(text))
        else:
            self.out.append(prefix + (" </pre>" if self.verbatim else "") + escape(text))
            self.verbatim = False
        self.comment_before = True

    def take_comment_before(self):
        """The documentation comment just written, made a plain comment, as one line of text."""
        lines = []
        while self.out and DOC_LINE.match(self.out[-1]):
            lines.insert(0, self.out.pop())
        self.out.extend(line.replace("///", "//", 1) for line in lines)
        if self.verbatim:
            self.verbatim = False
            self.out[-1] += " </pre>"
        return " ".join(line.split("///", 1)[1].strip() for line in lines)

    def close_verbatim(self):
        if self.verbatim:
            self.out[-1] += " </pre>"
            self.verbatim = False

    def code(self, line):
        self.close_verbatim()
        self.comment_before = False
        self.out.append(line)


def convert(lines):
    c = Converter()
    out = c.out
    at_top = True
    trailing_column = -1  # column of the previous line's trailing comment, -1 when none
    group_text = None  # inside "//@{" ... "//@}": the comment that documents each member
    for line in lines:
        if at_top and line.startswith("//") and not SEPARATOR.match(line):
            # "@file" takes the rest of its line as a file name: it goes at the end of the first.
            if not out:
                c.comment("///", " " + line[2:].lstrip())
                out[-1] += " @file"
            else:
                c.comment("///", line[2:])
            continue
        at_top = at_top and not line.strip()
        if not line.strip() and c.comment_before and NAMESPACE_DOC_LINE.match(out[-1]):
            # A note between declarations (a format's layout, say) describes the header.
            c.close_verbatim()
            first = len(out) - 1
            while first > 0 and NAMESPACE_DOC_LINE.match(out[first - 1]):
                first -= 1
            out[first] = "/// @details" + out[first][3:]  # no summary line of its own
            out[-1] += " @file"
        column = -1
        group = GROUP.match(line)
        own = OWN_LINE.match(line)
        if SEPARATOR.match(line) or (own and TOOL_DIRECTIVE.match(own.group(2))):
            c.code(line)
        elif group and group.group(2) == "@{":
            group_text = c.take_comment_before()
            c.code(line)
        elif group:
            group_text = None
            c.code(line)
        elif own:
            indent, text = own.group(1), own.group(2)
            if trailing_column >= 0 and len(indent) == trailing_column:
                c.code(indent + "///<" + escape(text))
                column = trailing_column
            else:
                c.comment(indent + "///", text)
        else:
            start = trailing_comment_start(line)
            code, text = (line[:start], line[start + 2 :]) if start >= 0 else (line, "")
            if start >= 0 and TOOL_DIRECTIVE.match(text):
                code, text, start = line, "", -1
            if group_text and DECLARATION_END.search(code):
                # The last line of a declaration of the group.
                own = " " + escape(text.strip()) if start >= 0 else ""
                c.code((code if start >= 0 else line.rstrip() + "  ") + "///< " + group_text + own)
                column = start
            elif (start < 0 or text.startswith(("/", "<")) or not CODE_BEFORE_TRAILING.search(code)
                    or CLOSING_BRACE.match(code)):
                c.code(line)
            elif TYPE_MACRO.match(code):
                indent = code[: len(code) - len(code.lstrip())]
                body = escape(text.strip()).replace("*/", "*\\/")
                c.code(indent + "/** @brief " + body + " */ " + code.lstrip().rstrip())
            else:
                c.code(code + "///<" + escape(text))
                column = start
        trailing_column = column
    c.code("")
    return out[:-1]


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write("\n".join(convert(f.read().split("\n"))))
