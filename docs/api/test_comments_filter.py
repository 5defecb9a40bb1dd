#!/usr/bin/env python3
"""The comments filter on small headers: what doxygen is given, line for line."""
import importlib.util
import pathlib
import unittest

_spec = importlib.util.spec_from_file_location(
    "comments_filter", pathlib.Path(__file__).with_name("comments-filter.py"))
_filter = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_filter)

CASES = [
    ("file comment, then a declaration's",
     ["// Lists.", "//", "// More.", "#pragma once", "// A list.", "class TList;"],
     ["/// Lists. @file", "///", "/// More.", "#pragma once", "/// A list.", "class TList;"]),
    ("trailing comment past a string literal, not inside one",
     ['std::string V();  // "(Unknown)" here', 'const char* p = "a//b";'],
     ['std::string V();  ///< "(Unknown)" here', 'const char* p = "a//b";']),
    ("aligned comment continues the trailing one",
     ["int A();  // first", "          // second", "// next", "int B();"],
     ["int A();  ///< first", "          ///< second", "/// next", "int B();"]),
    ("inline body documented, closing brace and tool directive not",
     ["int N() { return n_; }  // count", "}  // namespace vcl", "f();  // NOLINT: why",
      "// NOLINTNEXTLINE", "g();"],
     ["int N() { return n_; }  ///< count", "}  // namespace vcl", "f();  // NOLINT: why",
      "// NOLINTNEXTLINE", "g();"]),
    ("declaring macro documented before it",
     ["VCL_EXCEPTION(EFoo, Exception);  // bad foo"],
     ["/** @brief bad foo */ VCL_EXCEPTION(EFoo, Exception);"]),
    ("special characters escaped outside quotes",
     ['// #39 is <n> & 5% of $1F @x, a\\b; "#<code> @y"', "int x;"],
     ['/// \\#39 is \\<n\\> \\& 5\\% of \\$1F \\@x, a\\\\b; "#<code> @y"', "int x;"]),
    ("a group's comment goes to each declaration, in order",
     ["  // Width in pixels.", "  //@{", "  int W() const;", "  void SetW(int w);  // w >= 0",
      "  void F(int a,", "         int b);", "  //@}", "  int Other();"],
     ["  // Width in pixels.", "  //@{", "  int W() const;  ///< Width in pixels.",
      "  void SetW(int w);  ///< Width in pixels. w \\>= 0", "  void F(int a,",
      "         int b);  ///< Width in pixels.", "  //@}", "  int Other();"]),
    ("indented comment lines keep their layout",
     ["// Layout:", "//   u16 count", "//     entries", "// Done.", "int x;"],
     ["/// Layout: <pre>", "///   u16 count", "///     entries", "/// </pre> Done.", "int x;"]),
    ("a note parted from the next declaration describes the header",
     ["namespace vcl {", "// Icons: a directory", "// and entries.", "", "// One entry.",
      "struct TEntry;"],
     ["namespace vcl {", "/// @details Icons: a directory", "/// and entries. @file", "",
      "/// One entry.", "struct TEntry;"]),
]


class CommentsFilter(unittest.TestCase):
    def test_cases(self):
        for name, lines, expected in CASES:
            with self.subTest(name):
                # A leading code line keeps the cases apart from the file's opening comment.
                opening = [] if name.startswith("file comment") else ["#pragma once"]
                out = _filter.convert(opening + lines)[len(opening):]
                self.assertEqual(out, expected)


if __name__ == "__main__":
    unittest.main()
