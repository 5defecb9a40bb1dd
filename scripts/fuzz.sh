#!/usr/bin/env bash
# Builds every fuzz target (fuzz/<name>/) with clang (libFuzzer, ASan+UBSan) and runs each for a
# bounded time on a copy of its seed corpus. FUZZ_SECONDS (default 60) per target; FUZZ_TARGETS
# to pick some; FUZZ_BUILD_DIR to reuse a build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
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

for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/"$t"/corpus/* "$work/corpus/"
  echo "== fuzz_$t for ${seconds}s"
  # New inputs stay in the build tree; crashing inputs are kept in $work/artifacts.
  "$build/bin/fuzz_$t" "$work/corpus" -max_total_time="$seconds" -timeout=5 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" 2>&1 | tail -n 12
  if compgen -G "$work/artifacts/*" >/dev/null; then
    echo "fuzz_$t found a failure: $(ls "$work/artifacts")"
    exit 1
  fi
done
