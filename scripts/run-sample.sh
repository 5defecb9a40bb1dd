#!/usr/bin/env bash
# Sets up, builds and runs the main job on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null
if [ -x build/bin/nodrel ] && [ -f examples/samples/sample.txt ]; then
  build/bin/nodrel show examples/samples/sample.txt
else
  build/bin/nodrel_demo
fi
