#!/usr/bin/env bash
# Exit statuses, error lines and untouched output of the nodrel tool. Args: TOOL WORKDIR
set -u
tool=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# expect STATUS STDIN ARGS...: status, one "nodrel: " line on stderr, nothing on stdout.
expect() {
  local status=$1 input=$2
  shift 2
  printf '%s' "$input" | "$tool" "$@" >out.txt 2>err.txt
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "$* exited $rc, expected $status: $(cat err.txt)"
  [ ! -s out.txt ] || fail "$* wrote to stdout on failure"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^nodrel: ' err.txt || fail "$* stderr: $(cat err.txt)"
}

echo '{"children": [{"class": "TNoteItem", "properties": {"Title": "x"}}]}' >good.json
echo keep >target.txt
expect 2 "" convert
expect 2 "" convert --to yaml good.json target.txt
expect 2 "" frobnicate
expect 2 "" show --root-class TNoSuchClass good.json
expect 1 "" convert missing.json target.txt
expect 1 '{"children": [{"class": "TNoSuchItem"}]}' convert - target.txt
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"Weight": 40000}}]}' convert - -
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"Nope": 1}}]}' convert - -
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"Done": 1}}]}' convert - -
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"State": "tsGone"}}]}' convert - -
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"Title": "\u0100"}}]}' convert - -
expect 1 '{04000000' convert - target.txt
expect 1 'not a tree' convert --from stream - target.txt
[ "$(cat target.txt)" = keep ] || fail "target changed by a failed convert"
[ "$(ls)" = "$(printf 'err.txt\ngood.json\nout.txt\ntarget.txt')" ] || fail "stray files: $(ls)"

# Success: text by default, then back; the outline names class, ID and values.
"$tool" convert good.json tree.txt || fail "convert"
hex1=37000000010000000609544E6F74654974656D2400000006085072696F726974
hex2=79120000000000000006055469746C652000000006017800000000
printf '{\r\n%s\r\n%s}\r\n' $hex1 $hex2 >expected.txt
cmp -s tree.txt expected.txt || fail "text form: $(cat tree.txt)"
printf '{%s%s}\r\n' $hex1 $hex2 >oneline.txt
"$tool" convert --no-line-breaks --to text tree.txt - | cmp -s - oneline.txt || fail "one line"
[ "$("$tool" show tree.txt)" = "$(printf 'TNodrel ID=0\n  TNoteItem ID=0 Priority=0 Title="x"')" ] ||
  fail "show: $("$tool" show tree.txt)"
"$tool" convert --to json --root-class TNoteItem good.json - | grep -q '"class": "TNoteItem"' ||
  fail "root class"
echo ok
