#!/usr/bin/env bash
# nodrel edit from the command line: the screenshot, and the failures that must not touch FILE.
# Args: TOOL WORKDIR SAMPLES
set -u
tool=$1
work=$2
samples=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

cp "$samples/sample.json" tree.json
cp tree.json before.json

# expect STATUS ARGS...: the status, one "nodrel: " line on stderr, FILE untouched.
expect() {
  local status=$1
  shift
  "${nodisplay[@]}" "$tool" "$@" >out.txt 2>err.txt
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "$* exited $rc, expected $status: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^nodrel: ' err.txt || fail "$* stderr: $(cat err.txt)"
  cmp -s tree.json before.json || fail "$* changed the file"
}

expect 2 edit tree.json                       # no display, no screenshot
grep -q 'display' err.txt || fail "no-display message: $(cat err.txt)"
expect 1 edit --screenshot shot.png missing.json
expect 2 edit --screenshot shot.png --select 9.9 tree.json
[ ! -e shot.png ] && [ ! -e shot.png.tmp ] || fail "a failed screenshot left a file"
expect 2 edit --bogus tree.json

# Rendered without a display: a PNG, the tree file as it was, nothing on stderr.
"${nodisplay[@]}" "$tool" edit --screenshot shot.png --select 0.1 tree.json 2>err.txt ||
  fail "screenshot exited $?: $(cat err.txt)"
[ ! -s err.txt ] || fail "screenshot wrote to stderr: $(cat err.txt)"
[ "$(head -c 8 shot.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG"
cmp -s tree.json before.json || fail "screenshot changed the file"

# Converting and showing work without a display and never load Qt.
"${nodisplay[@]}" "$tool" show tree.json >/dev/null || fail "show without a display"
if command -v ldd >/dev/null; then
  ! ldd "$tool" | grep -q Qt || fail "nodrel links Qt"
fi
echo "edit: all passed"
