#!/usr/bin/env bash
# Out-of-memory campaign for one command of the tool: runs it with the Nth allocation failing
# (mode nth) or with every allocation from the Nth on failing (mode all-after), for N = 1, 2, ...
# until a run ends before its Nth allocation. Every run must end as the run without failures
# did, or with exit 1 and exactly "nodrel: out of memory" on stderr, nothing on stdout and the
# target untouched, with no other file left behind; anything else (a signal, a sanitizer or
# leak report, another message) is unclean.
#
# Args: TOOL WORKDIR MODE STRIDE STDIN ARGS...  TOOL is the tool built with the
# allocation-failure shim; STRIDE 1 for every N, k for every N up to 200 and every kth after;
# STDIN a file for standard input or - for none; OUT in ARGS stands for the target file, which
# holds "keep" before each run.
set -u
tool=$1 work=$2 mode=$3 stride=$4 stdin=$5
shift 5
[ "$stdin" = - ] && stdin=/dev/null
case $mode in
  nth) allAfter=0 ;;
  all-after) allAfter=1 ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
args=()
for a in "$@"; do [ "$a" = OUT ] && args+=("$work/target") || args+=("$a"); done
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=98

slurp() { content=; IFS= read -r -d '' content <"$1" || :; }
# run [N]: one run; sets rc, out, err and target.
run() {
  printf 'keep\n' >target
  rm -f mark
  if [ $# -gt 0 ]; then
    # Braced so that the shell's own note of a killed child goes nowhere.
    { ALLOCFAIL_NTH=$1 ALLOCFAIL_ALL_AFTER=$allAfter ALLOCFAIL_MARK=mark "$tool" "${args[@]}" \
      <"$stdin" >out 2>err; } 2>/dev/null
  else
    "$tool" "${args[@]}" <"$stdin" >out 2>err
  fi
  rc=$?
  slurp err && err=$content
  slurp target && target=$content
}

run
refRc=$rc refErr=$err
cp out ref.out && cp target ref.target
[ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || { echo "FAIL: run without failures exited $rc: $err"; exit 1; }
echo "reference run: exit $rc ${err:+($err)}"

runs=0 unclean=0 absorbed=0 oom=0
report() {
  unclean=$((unclean + 1))
  [ $unclean -le "${ALLOCFAIL_REPORT_LIMIT:-40}" ] && printf 'UNCLEAN n=%s exit %s: %s\n' "$1" "$rc" "$(head -c 600 err)"
}
n=0
while :; do
  if [ $n -lt 200 ] || [ "$stride" -le 1 ]; then n=$((n + 1)); else n=$((n + stride)); fi
  run "$n"
  runs=$((runs + 1))
  files=(*) expected=5
  [ -e mark ] && expected=6
  if [ "${#files[@]}" -ne $expected ]; then
    report "$n"
    echo "  files left: ${files[*]}"
    # Cleared, so that the next runs are judged on their own and the loop still ends.
    for f in "${files[@]}"; do
      case $f in target | out | err | ref.out | ref.target | mark) ;; *) rm -rf -- "$f" ;; esac
    done
    [ -e mark ] && continue
    break
  fi
  if [ "$rc" -eq 1 ] && [ "$err" = $'nodrel: out of memory\n' ]; then
    if [ "$target" != $'keep\n' ] || [ -s out ]; then
      report "$n"
      echo "  output written despite the failure"
    fi
    oom=$((oom + 1))
  elif [ "$rc" -eq "$refRc" ] && [ "$err" = "$refErr" ] && cmp -s out ref.out &&
    cmp -s target ref.target; then
    [ -e mark ] && absorbed=$((absorbed + 1))
  else
    report "$n"
  fi
  [ -e mark ] || break
done
echo "$runs runs ($mode, stride $stride): $oom out of memory, $absorbed failures absorbed," \
  "$((runs - oom - absorbed - unclean)) past the last allocation, $unclean unclean"
[ $unclean -eq 0 ]
