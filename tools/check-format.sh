#!/usr/bin/env bash
# Fails, naming the files, when a C++ source is not as .clang-format lays it out.
# With --fix, lays them out instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find app device dialogs mainwnd platform ui sdk sim tools tests bench fuzz \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
  exec "${CLANG_FORMAT:-clang-format}" -i "${files[@]}"
fi
"${CLANG_FORMAT:-clang-format}" --dry-run --Werror "${files[@]}"
