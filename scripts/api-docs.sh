#!/usr/bin/env bash
# Builds the API reference of the public headers into build/api/html (doxygen) and fails when a
# public declaration is undocumented or a comment does not parse (build/api/warnings.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${MORVANE_API_OUT:-build/api}
# The comments filter first: a fault there would misplace or lose documentation silently.
if ! log=$(python3 docs/api/test_comments_filter.py 2>&1); then
  printf '%s\n' "$log" >&2
  echo "api-docs: the comments filter fails its test" >&2
  exit 1
fi
rm -rf "$out" && mkdir -p "$out"
MORVANE_API_OUT="$out" doxygen docs/api/Doxyfile
if [ -s "$out/warnings.txt" ]; then
  sort -u "$out/warnings.txt" | sed "s|^$PWD/||" >"$out/warnings.sorted"
  echo "api-docs: $(wc -l <"$out/warnings.sorted") warnings, the first:" >&2
  head -n 20 "$out/warnings.sorted" >&2
  exit 1
fi
echo "api-docs: $out/html/index.html"
