#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over the project's own sources, from the default build's
# compile database; generated sources under the build directory are left out. Each file is
# checked once, with the first command that compiles it (the shared packages compile the same
# sources again, with GCC-only flags that clang does not know).
# Usage: scripts/tidy.sh [build-dir]   (default: build, configured by the default preset)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
jobs=${TIDY_JOBS:-$(nproc)}
[[ -f $build/compile_commands.json ]] || {
  echo "tidy: no $build/compile_commands.json; run cmake --preset default first" >&2
  exit 2
}
sources="^$root/(bench|examples|fuzz|host|nodrel|nodreled|packages|tools)/"
db=$build/tidy
mkdir -p "$db"
python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$sources" <<'EOF'
import json, re, sys
entries, wanted = json.load(open(sys.argv[1])), re.compile(sys.argv[3])
seen, kept = set(), []
for e in entries:
    if e["file"] in seen or not wanted.match(e["file"]):
        continue
    seen.add(e["file"])
    e["command"] = e["command"].replace(" -fno-gnu-unique", "")
    kept.append(e)
json.dump(kept, open(sys.argv[2], "w"), indent=1)
print(f"tidy: {len(kept)} files")
EOF
run-clang-tidy -quiet -p "$db" -j "$jobs" -header-filter="$sources" \
  -extra-arg=-Wno-unknown-warning-option "$sources" > "$db/output.txt" 2>&1 || status=$?
# Only the findings: clang-tidy also prints each file's command and a count of suppressed
# warnings from system headers.
grep -E -A3 "(warning|error):" "$db/output.txt" | grep -v "warnings generated" || true
if [[ ${status:-0} -ne 0 ]]; then
  echo "tidy: findings above (whole output in $db/output.txt)" >&2
  exit 1
fi
echo "tidy: clean"
