#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (the repository's
# .clang-format). To fix: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 -r "$clang_format" --dry-run -Werror
echo "clang-format: $(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' | wc -l) files clean"
