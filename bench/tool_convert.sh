#!/usr/bin/env bash
# Times `nodrel convert` on the benchmarks' 1,000,000-node demo tree against `cat` of the same
# input file, and reports the tool's peak resident memory per node beside the file's size.
#
#   bench/tool_convert.sh [BIN_DIR] [REPETITIONS] [NODES]
#
# BIN_DIR holds nodrel and bench_make_tree (default: build/bin of the default preset). Each
# repetition runs cat and then the conversion on the same input into a file; the ratio is
# convert / cat per repetition, reported as the median and the range over the repetitions.
set -euo pipefail

bin=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build/bin"}
reps=${2:-5}
nodes=${3:-1000000}
tool="$bin/nodrel"
[ -x "$tool" ] && [ -x "$bin/bench_make_tree" ] || {
  echo "tool_convert.sh: no nodrel or bench_make_tree in $bin" >&2
  exit 2
}
[ -x /usr/bin/time ] || {
  echo "tool_convert.sh: /usr/bin/time is needed for peak memory" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tool_convert.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/bench_make_tree" "$work/tree.stream" "$nodes"
"$tool" convert --from stream --to text "$work/tree.stream" "$work/tree.txt"
"$tool" convert --from stream --to json "$work/tree.stream" "$work/tree.json"

now_ns() { date +%s%N; }

# median and range of numbers on stdin
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2fx (%.2f-%.2f)", m, v[1], v[NR] }'
}

printf '%-16s %10s %12s %22s %16s\n' case input_MB convert_ms "convert/cat median" peak_bytes/node
for conv in stream:text text:stream stream:json json:stream stream:stream; do
  from=${conv%%:*}
  to=${conv##*:}
  case $from in
  stream) input=$work/tree.stream ;;
  text) input=$work/tree.txt ;;
  json) input=$work/tree.json ;;
  esac
  ratios=()
  times=()
  peaks=()
  for ((r = 0; r < reps; ++r)); do
    t0=$(now_ns)
    cat "$input" >"$work/cat.out"
    t1=$(now_ns)
    /usr/bin/time -f '%M' -o "$work/peak" \
      "$tool" convert --from "$from" --to "$to" "$input" "$work/convert.out"
    t2=$(now_ns)
    ratios+=("$(awk -v c=$((t2 - t1)) -v k=$((t1 - t0)) 'BEGIN { print c / k }')")
    times+=("$(((t2 - t1) / 1000000))")
    peaks+=("$(tail -n 1 "$work/peak")")
  done
  size=$(stat -c %s "$input")
  median_ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  peak_kb=$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  printf '%-16s %10.1f %12s %22s %16.0f\n' "$from->$to" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" \
    "$median_ms" "$(printf '%s\n' "${ratios[@]}" | summary)" \
    "$(awk -v k="$peak_kb" -v n="$nodes" 'BEGIN { print k * 1024 / n }')"
done
printf 'file bytes per node: stream %.1f, text %.1f, json %.1f\n' \
  "$(awk -v s="$(stat -c %s "$work/tree.stream")" -v n="$nodes" 'BEGIN { print s / n }')" \
  "$(awk -v s="$(stat -c %s "$work/tree.txt")" -v n="$nodes" 'BEGIN { print s / n }')" \
  "$(awk -v s="$(stat -c %s "$work/tree.json")" -v n="$nodes" 'BEGIN { print s / n }')"
