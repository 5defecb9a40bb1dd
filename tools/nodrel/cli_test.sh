#!/usr/bin/env bash
# Exit statuses, error lines and untouched output of the nodrel tool. Args: TOOL WORKDIR SAMPLES
set -u
tool=$1
work=$2
samples=$3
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
# ok ARGS...: success with standard output in got.txt and nothing on stderr (no unload notice).
ok() {
  "$tool" "$@" >got.txt 2>err.txt || fail "$* exited $?: $(cat err.txt)"
  [ ! -s err.txt ] || fail "$* wrote to stderr: $(cat err.txt)"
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
# A stream tree may hold what JSON cannot say: show prints it, the JSON form refuses it.
seeds="$samples/../../fuzz/tool_forms/corpus"
ok show "$seeds/regress-nan-estimate"
grep -q ' Estimate=NaN ' got.txt || fail "show of a NaN: $(cat got.txt)"
ok show "$seeds/regress-unnamed-ordinal"
grep -q ' State=205 ' got.txt || fail "show of an unnamed ordinal: $(cat got.txt)"
expect 1 "" convert --to json "$seeds/regress-nan-estimate" -
"$tool" convert --to json --root-class TNoteItem good.json - | grep -q '"class": "TNoteItem"' ||
  fail "root class"

# Component forms. Every spelling of the sample's TRootCollection shows the sample's tree.
ok show "$samples/sample.nodrel"
mv got.txt outline.txt
size=$(wc -c <"$samples/sample.form")
byte() { printf '\\x%02x' $(($1 & 255)); }
{ # the 16-bit .res entry: FF, RT_RCDATA, name, memory flags, size, then the stream
  printf '\xff\x0a\x00ROOTCOLLECTION\x00\x30\x10'
  printf "$(byte $size)$(byte $((size >> 8)))$(byte $((size >> 16)))$(byte $((size >> 24)))"
  cat "$samples/sample.form"
} >sample.res
body=$(tail -c +7 "$samples/sample.form.txt")  # after "object"
printf '%s' "  OBJECT$body" >upper.txt
printf '%s' "inherited$body" >inherited.txt
printf '\r\n\tInline%s' "$body" >inline.txt
for f in "$samples/sample.form" "$samples/sample.form.txt" sample.res upper.txt inherited.txt \
  inline.txt; do
  ok show "$f"
  cmp -s got.txt outline.txt || fail "show $f: $(head -c 300 got.txt)"
done
# A form (a data module of the designer, say) holding the TRootCollection among its
# components, after one of another class, shows the same tree.
{
  printf 'object DataModule1: TDataModule\r\n  Tag = 7\r\n'
  printf '  object Other1: TOther\r\n    Items = (\r\n      item\r\n      end)\r\n'
  printf '    object Inner1: TInner\r\n    end\r\n  end\r\n'
  cat "$samples/sample.form.txt"
  printf 'end\r\n'
} >module.txt
ok show module.txt
cmp -s got.txt outline.txt || fail "show module.txt: $(head -c 300 got.txt)"
ok convert --from form sample.res -
cmp -s got.txt "$samples/sample.txt" || fail "--from form with a resource"
ok convert --from form-text --to form inherited.txt -
cmp -s got.txt "$samples/sample.form" || fail "--from form-text"

# A tree stream whose leading length reads FF 0A 00 00 is still a stream, not a resource.
printf '{"children": [{"class": "TNoteItem", "properties": {"Title": "%s"}}]}' \
  "$(head -c 2758 /dev/zero | tr '\0' x)" >long.json
ok convert --to stream long.json long.nodrel
[ "$(head -c 4 long.nodrel | od -An -tx1)" = " ff 0a 00 00" ] || fail "long.nodrel: wrong length"
ok convert --to json long.json long_expected.json
ok convert --to json long.nodrel -
cmp -s got.txt long_expected.json || fail "a stream starting FF 0A 00 taken for a resource"

# A write past the file size limit fails like any write: one line, exit 1, the target and its
# directory as they were (no temporary left beside it), to a file and to standard output.
before=$(ls)
for out in target.txt -; do
  (ulimit -f 1 && exec "$tool" convert --to json long.json "$out" >out.txt 2>err.txt)
  rc=$?
  [ "$rc" -eq 1 ] || fail "write past ulimit -f to $out exited $rc: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^nodrel: .*File too large' err.txt ||
    fail "write past ulimit -f to $out: $(cat err.txt)"
done
[ "$(cat target.txt)" = keep ] || fail "target changed by a write past ulimit -f"
[ "$(ls)" = "$before" ] || fail "files left by a write past ulimit -f: $(ls)"

# Bad forms: exit 1, one error line, the target kept.
head -c 300 "$samples/sample.form" >truncated.form
LC_ALL=C sed 's/TNoteItem/TNoteXtem/' "$samples/sample.form" >unknown_item.form
printf 'TPF0' >signature_only.form
printf '\xff\x0a\x00NAME' >unterminated.res
for f in truncated.form unknown_item.form signature_only.form unterminated.res; do
  expect 1 "" convert "$f" target.txt
done
expect 1 "" convert --from form-text "$samples/sample.form" target.txt
expect 1 "" convert --from form "$samples/sample.form.txt" target.txt
expect 1 $'object Form1: TForm1\r\nend\r\n' convert - target.txt
expect 1 $'object Form1: TForm1\r\n  object A: TA\r\n  end\r\nend\r\n' convert - target.txt
expect 1 $'object RootCollection1: TRootCollection\r\n  items = {zz}\r\nend\r\n' convert - -
expect 1 $'object RootCollection1: TRootCollection\r\n  Bogus = 1\r\nend\r\n' convert - -
expect 1 $'object RootCollection1: TRootCollection\r\n' convert - -
# A TRootCollection's root is a TNodrel: no other root is written as a form or read from one.
expect 1 "" convert --to form-text --root-class TNoteItem good.json target.txt
expect 2 "" show --root-class TNoteItem "$samples/sample.form"
[ "$(cat target.txt)" = keep ] || fail "target changed by a failed form convert"

# JSON keys in any order: a node whose "class" follows its children and properties (as a
# printer that sorts keys writes it) reads as the same tree; an error inside it names its place.
task='{"Flags": ["tfUrgent"], "Links": [{"Target": "t"}], "Style": {"Bold": true}, "Title": "d"}'
printf '{"class": "TNodrel", "properties": {}, "children": [{"class": "TNoteItem", %s}]}' \
  "\"properties\": {\"Title\": \"n\"}, \"children\": [{\"class\": \"TTaskItem\", \"properties\": $task}]" \
  >first.json
printf '{"children": [{"children": [{"class": "TTaskItem", "properties": %s}], %s}], %s}' \
  "$task" '"class": "TNoteItem", "properties": {"Title": "n"}' '"class": "TNodrel", "properties": {}' \
  >sorted.json
ok convert --to stream first.json first.stream
ok convert --to stream sorted.json -
cmp -s got.txt first.stream || fail "JSON with the class after the children reads differently"
expect 1 "$(sed 's/"Target": "t"/"Target": 7/' sorted.json)" convert - -
grep -q 'root.children\[0\].children\[0\].properties.Links\[0\].Target: a string is expected' \
  err.txt || fail "error in a node read before its class: $(cat err.txt)"
expect 1 '{"class": "TNodrel", "children": [], "class": "TNodrel"}' convert - -
grep -q 'comes twice' err.txt || fail "a repeated key: $(cat err.txt)"
expect 1 '{"children": [{"class": "TNoteItem", "properties": {"Title": "a", "Title": "b"}}]}' \
  convert - -
grep -q 'properties.Title: the property is named twice' err.txt || fail "twice: $(cat err.txt)"

# Input quoted in an error stays on one bounded line: controls escaped, long names cut.
expect 1 '{"children": [{"class": "Bad\r\nName\u0000x"}]}' convert - -
grep -q 'Bad\\x0D\\x0AName' err.txt || fail "controls not escaped: $(cat err.txt)"
long=$(head -c 5000 /dev/zero | tr '\0' Q)
expect 1 "{\"children\": [{\"class\": \"$long\"}]}" convert - -
[ "$(wc -c <err.txt)" -le 420 ] || fail "error line of $(wc -c <err.txt) bytes"

# Stream files whose first byte (the low byte of the body length) reads as '{', a hex digit or a
# letter of a keyword are detected as streams all the same.
for want in 7b 41 30 6f; do
  found=""
  for n in $(seq 0 400); do
    title=$(head -c "$n" /dev/zero | tr '\0' x)
    printf '{"children": [{"class": "TNoteItem", "properties": {"Title": "%s"}}]}' "$title" >t.json
    ok convert --to stream t.json t.bin
    [ "$(head -c 1 t.bin | od -An -tx1 | tr -d ' ')" = "$want" ] || continue
    ok convert t.bin detected.txt
    ok convert --from stream t.bin given.txt
    cmp -s detected.txt given.txt || fail "stream starting with 0x$want read as another form"
    found=1
    break
  done
  [ -n "$found" ] || fail "no stream starting with 0x$want made"
done
# A tree one level deeper than the default bound: refused in every form with one bounded line
# that names the bound, read with --max-depth at its exact depth or with no bound.
levels=100001
{
  printf '{"children": ['
  yes '{"class": "TNodrel", "children": [' | head -n $((levels - 1)) | tr -d '\n'
  yes ']}' | head -n $levels | tr -d '\n'
} >deep.json
ok convert --max-depth 0 --to stream deep.json deep.stream
for form in stream text json form form-text; do
  # The JSON the tool writes indents a deep tree 80 columns a line; the compact one reads faster.
  [ $form = json ] || ok convert --max-depth 0 --to $form deep.stream deep.$form
  expect 1 "" convert --from $form deep.$form target.txt
  grep -q "deeper than 100000 levels" err.txt || fail "deep $form: $(cat err.txt)"
  short='^nodrel: root.children\[0\].children\[0\].children\[0\] ... (99994 levels) ... .children'
  [ $form != json ] || grep -q "$short" err.txt ||
    fail "deep JSON path not shortened in the middle: $(head -c 300 err.txt)"
  [ "$(wc -c <err.txt)" -le 420 ] || fail "deep $form: error line of $(wc -c <err.txt) bytes"
  ok convert --max-depth $levels --from $form --to stream deep.$form -
  cmp -s got.txt deep.stream || fail "deep $form read with --max-depth differs"
done
# JSON is read with the blanks between tokens left out: blanks that part two tokens still part
# them, blanks in strings stay, and a syntax error names the input's own line and column.
expect 1 $'{"children": [\n {"class": "TTaskItem", "properties": {"Weight": 1 2}}]}' convert - -
grep -q 'at line 2, column 52: .*unexpected number literal' err.txt || fail "blank between numbers: $(cat err.txt)"
expect 1 '{"children": [{"class": "TTaskItem", "properties": {"Done": tru e}}]}' convert - -
grep -q "invalid literal; last read: '\"Done\": tru '" err.txt || fail "blank in a literal: $(cat err.txt)"
printf '{ "children" : [ { "class" : "TNoteItem" , "properties" : { "Title" : " a \\"  b\\t" } } ] }' >blanks.json
ok show blanks.json
[ "$(tail -n 1 got.txt)" = '  TNoteItem ID=0 Priority=0 Title=" a \"  b\t"' ] || fail "blanks in a string: $(cat got.txt)"
# Standard input that is a file: read from where it stands, not from the file's start.
{ printf 'skip' && cat tree.txt; } >prefixed.txt
{ head -c 4 >/dev/null && "$tool" convert --to stream - from-offset.stream; } <prefixed.txt ||
  fail "convert of standard input at an offset"
"$tool" convert --to stream tree.txt direct.stream && cmp -s from-offset.stream direct.stream ||
  fail "standard input at an offset read other bytes"
expect 1 "" convert --max-depth $((levels - 1)) deep.stream target.txt
expect 2 "" convert --max-depth -1 deep.json target.txt
[ "$(cat target.txt)" = keep ] || fail "target changed by a refused deep tree"
# A stream file of a megabyte or more has its text written while it is read. The text is the
# one the tool writes to standard output (from the tree read), also where the file holds more
# than that tree; a file that fails to read, or a write
# past the file size limit, leaves the target as it was and no temporary.
awk 'BEGIN {
  printf "{\"children\": ["
  for (i = 0; i < 30000; ++i)
    printf "%s{\"class\": \"TNoteItem\", \"properties\": {\"Priority\": %d, \"Title\": \"note %d\"}}",
      (i ? ", " : ""), i % 7, i
  print "]}" }' >big.json
ok convert --to stream big.json big.stream
[ "$(wc -c <big.stream)" -ge 1048576 ] || fail "big.stream is under a megabyte"
{ cat big.stream && printf 'more'; } >longer.stream
for args in "big.stream" "--no-line-breaks big.stream" "--from stream longer.stream" \
  "--to json big.stream"; do
  ok convert $args -
  mv got.txt want.txt
  ok convert $args big.txt
  cmp -s big.txt want.txt || fail "$args into a file and to standard output differ"
done
head -c 1200000 big.stream >cut.stream
cp big.stream unknown.stream
at=$(grep -abo TNoteItem big.stream | sed -n 20000p | cut -d: -f1)
printf 'Z' | dd of=unknown.stream bs=1 seek="$at" conv=notrunc 2>/dev/null
before=$(ls)
expect 1 "" convert --from stream cut.stream target.txt
expect 1 "" convert unknown.stream target.txt
grep -q ZNoteItem err.txt || fail "unknown class in a big stream: $(cat err.txt)"
# JSON of more than a megabyte is written by a second thread, which meets the limit there.
for to in text json; do
  (ulimit -f 1024 && exec "$tool" convert --to $to big.stream target.txt >out.txt 2>err.txt)
  [ $? -eq 1 ] && grep -q '^nodrel: .*File too large' err.txt || fail "big $to past ulimit -f"
done
[ "$(cat target.txt)" = keep ] || fail "target changed by a failed conversion of a big stream"
# A large target: kept whole by a failed conversion, replaced by one that succeeds (one of
# 16 MB or more has its cached pages dropped meanwhile).
head -c 20000000 /dev/zero | tr '\0' k >large.txt
cp large.txt large.kept
expect 1 "" convert --from stream cut.stream large.txt
cmp -s large.txt large.kept || fail "a large target changed by a failed conversion"
ok convert big.stream large.txt
ok convert big.stream -
cmp -s large.txt got.txt || fail "a large target not replaced by the conversion"
rm large.txt large.kept
[ "$(ls)" = "$before" ] || fail "files left by a failed conversion of a big stream: $(ls)"

# A stream of more than 4 MiB goes to a file in pieces, its lengths patched in the file, and is
# compared with the input a piece at a time when its text is written: the bytes are those of
# the input and of standard output, and a write past the file size limit leaves the target.
before=$(ls)
awk 'BEGIN {
  printf "{\"children\": ["
  for (g = 0; g < 10; ++g) {
    printf "%s{\"class\": \"TNoteItem\", \"children\": [", (g ? ", " : "")
    for (i = 0; i < 15000; ++i)
      printf "%s{\"class\": \"TNoteItem\", \"properties\": {\"Title\": \"note %d of %d\"}}",
        (i ? ", " : ""), i, g
    printf "]}"
  }
  print "]}" }' >huge.json
ok convert --to stream huge.json huge.stream
[ "$(wc -c <huge.stream)" -gt 5000000 ] || fail "huge.stream is under 5 MB"
ok convert --from stream --to stream huge.stream copy.stream
cmp -s copy.stream huge.stream || fail "a stream of more than 4 MiB not copied byte for byte"
ok convert huge.stream huge.txt
ok convert huge.stream -
cmp -s huge.txt got.txt || fail "the text of a stream of more than 4 MiB differs"
(ulimit -f 4096 && exec "$tool" convert --to stream huge.stream target.txt >out.txt 2>err.txt)
[ $? -eq 1 ] && grep -q '^nodrel: .*File too large' err.txt || fail "huge stream past ulimit -f"
[ "$(cat target.txt)" = keep ] || fail "target changed by a failed copy of a huge stream"
rm huge.json huge.stream copy.stream huge.txt
[ "$(ls)" = "$before" ] || fail "files left by the conversions of a huge stream: $(ls)"
echo ok
