#!/usr/bin/env bash
# Regenerates docs/images/editor-window.png: the tree editor window on the bundled sample, with
# the second task of the first note selected. Works without a display (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target nodrel_tool >/dev/null
build/bin/nodrel edit --screenshot docs/images/editor-window.png --select 0.1 \
  examples/samples/sample.txt
echo "wrote docs/images/editor-window.png"
