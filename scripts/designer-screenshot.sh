#!/usr/bin/env bash
# Regenerates docs/images/designer.png: Morvane Designer on the bundled sample form, with the
# tree editor window open on its tree and the second task of the first note selected, so that
# the inspector shows the task's properties. Works without a display (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target morvane-designer >/dev/null
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
mkdir -p docs/images
build/bin/morvane-designer --settings "$settings/settings" --screenshot docs/images/designer.png \
  --select RootCollection1:0.1 examples/samples/sample.form
echo "wrote docs/images/designer.png"
