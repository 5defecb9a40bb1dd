#!/usr/bin/env bash
# Builds the component stream fuzz targets (clang, ASan+UBSan) and runs each for a bounded time
# from its seed corpus. FUZZ_SECONDS (default 60) per target; BUILD_DIR to reuse a build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${BUILD_DIR:-build-fuzz-component}
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_BUILD_FUZZ=ON \
  -DMORVANE_SANITIZE=address,undefined -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target fuzz_component_binary fuzz_component_text
mkdir -p "$build/fuzz-artifacts"
for target in component_binary component_text; do
  work="$build/fuzz-work/$target"
  mkdir -p "$work"
  echo "== fuzz_$target for ${seconds}s"
  # New inputs go to the build tree; the checked-in corpus is only read. Crashing inputs are
  # kept in $build/fuzz-artifacts.
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" "$work" "fuzz/$target/corpus"
done
