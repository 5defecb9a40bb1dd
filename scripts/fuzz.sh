#!/usr/bin/env bash
# Builds every fuzz target (fuzz/<name>/) with clang (libFuzzer, ASan+UBSan) and runs each on a
# copy of its seed corpus, with its dictionary fuzz/<name>/<name>.dict and the libFuzzer flags of
# fuzz/<name>/<name>.options (one a line: the input length that suits the format).
#
#   FUZZ_RUNS      inputs per target (default 1000000); a target that stops short fails the run
#   FUZZ_SECONDS   time cap per target (default 600), against a hang or a machine far too slow
#   FUZZ_JOBS      targets run at once (default: the processors available)
#   FUZZ_TARGETS   the targets to run (default all); FUZZ_BUILD_DIR a build to reuse
#
# New inputs stay in $build/fuzz-work/<name>/corpus, crashing ones in .../artifacts. To add to a
# seed corpus only those inputs of a run that reach code its seeds do not:
#   build-fuzz/bin/fuzz_<name> -merge=1 fuzz/<name>/corpus build-fuzz/fuzz-work/<name>/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-1000000}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}
build=${FUZZ_BUILD_DIR:-build-fuzz}
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for dir in fuzz/*/; do
    name=$(basename "$dir")
    [ -f "$dir/fuzz_$name.cpp" ] && targets+=("$name")
  done
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_BUILD_FUZZ=ON \
  -DMORVANE_SANITIZE=address,undefined -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# Runs one target; its output goes to $work/log.
fuzz_one() {
  local t=$1 work="$build/fuzz-work/$1"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/"$t"/corpus/* "$work/corpus/"
  local options=()
  [ -f "fuzz/$t/$t.options" ] && mapfile -t options < <(grep -v '^ *\(#\|$\)' "fuzz/$t/$t.options")
  [ -f "fuzz/$t/$t.dict" ] && options+=("-dict=fuzz/$t/$t.dict")
  "$build/bin/fuzz_$t" "$work/corpus" -runs="$runs" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${options[@]}" \
    >"$work/log" 2>&1
}

# At most $jobs targets at once; each is reported as it ends.
report() {
  local t=$1 work="$build/fuzz-work/$1" ran
  ran=$(sed -n 's/^stat::number_of_executed_units: //p' "$work/log")
  if compgen -G "$work/artifacts/*" >/dev/null || [ -z "$ran" ]; then
    tail -n 40 "$work/log"
    echo "fuzz_$t found a failure: $(ls "$work/artifacts")"
    return 1
  fi
  echo "fuzz_$t: $ran runs in $(sed -n 's/^Done [0-9]* runs in \([0-9]*\).*/\1/p' "$work/log")s," \
    "corpus $(ls "$work/corpus" | wc -l) inputs"
  if [ "$ran" -lt "$runs" ]; then
    echo "fuzz_$t stopped at the ${seconds}s cap short of $runs runs"
    return 1
  fi
}

echo "== fuzzing ${targets[*]}: $runs runs each, $jobs at once"
declare -A pids=()
status=0
for t in "${targets[@]}"; do
  while [ "${#pids[@]}" -ge "$jobs" ]; do
    wait -n || true
    for name in "${!pids[@]}"; do
      if ! kill -0 "${pids[$name]}" 2>/dev/null; then
        report "$name" || status=1
        unset "pids[$name]"
      fi
    done
  done
  fuzz_one "$t" &
  pids[$t]=$!
done
for name in "${!pids[@]}"; do
  wait "${pids[$name]}" || true
  report "$name" || status=1
done
exit "$status"
