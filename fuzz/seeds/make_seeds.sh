#!/usr/bin/env bash
# Writes the generated seeds of the fuzz corpora: every tree of fuzz/seeds/trees in every form
# the nodrel tool writes, each into the corpus of the target that reads that form; the bundled
# samples; the resources the package build generates and the hand-made ones of resources.py into
# the resource targets' corpora. Run after a default build; the seeds are committed, so CI does
# not run this.
#
#   fuzz/seeds/make_seeds.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
nodrel="$build/bin/nodrel"
fuzz=fuzz

# form, its file suffix and the target whose corpus takes it
forms=(
  "json json json"
  "stream stream read_collection"
  "text txt load_text"
  "form form component_binary"
  "form-text form.txt component_text"
)
for tree in fuzz/seeds/trees/*.json; do
  name=gen-$(basename "$tree" .json)
  for entry in "${forms[@]}"; do
    read -r form suffix target <<<"$entry"
    # A tree whose root is not a TNodrel has no component form: skipped.
    out="$fuzz/$target/corpus/$name.$suffix"
    "$nodrel" convert --to "$form" "$tree" "$out" 2>/dev/null || continue
    # A seed longer than the target's inputs would be cut: left out.
    limit=$(sed -n 's/^-max_len=//p' "$fuzz/$target/$target.options")
    if [ -n "$limit" ] && [ "$(stat -c %s "$out")" -gt "$limit" ]; then
      echo "left out $out: longer than $limit bytes"
      rm "$out"
    fi
  done
  "$nodrel" convert --to text --no-line-breaks "$tree" "$fuzz/load_text/corpus/$name.line.txt"
  cp "$tree" "$fuzz/json/corpus/$(basename "$tree")"
done

# The bundled samples as they are, where the corpora do not hold them yet.
cp examples/samples/sample.json "$fuzz/json/corpus/"
cp examples/samples/sample.form "$fuzz/component_binary/corpus/"
cp examples/samples/sample.form.txt "$fuzz/component_text/corpus/"
# The tool's detection and readers: a sample of every form, and component forms in other guises.
cp examples/samples/sample.* "$fuzz/tool_forms/corpus/"
python3 fuzz/seeds/forms.py examples/samples "$fuzz/tool_forms/corpus"

generated="$build/packages/generated"
cp "$generated"/*.bmp "$generated"/*.icon "$fuzz/dib/corpus/"
cp "$generated"/*.group "$fuzz/icon_group/corpus/"
cp "$generated"/version.bin "$fuzz/version_info/corpus/"
cp "$generated"/*.packageinfo "$fuzz/package_info/corpus/"
python3 fuzz/seeds/resources.py "$fuzz"
