#!/bin/sh
# Renames of the src/ restructure, applied to the tests, the benchmark and the fuzzer. Running it
# again changes nothing.
set -eu
cd "$(dirname "$0")/.."
files=$(grep -rlE 'shell/(failure|reference_tables)\.hpp|screen/keyboard\.hpp|\bKeyboard\b|SelectionInstance|savefile/write_back\.hpp|\bvarnhol_screen\b' \
  tests bench fuzz 2>/dev/null || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
sed -i -E \
  -e 's#shell/failure\.hpp#tables/failure.hpp#g' \
  -e 's#shell/reference_tables\.hpp#tables/reference_tables.hpp#g' \
  -e 's#screen/keyboard\.hpp#screen/console.hpp#g' \
  -e 's#\bKeyboard\b#Console#g' \
  -e 's#\bSelectionInstance\b#SelectionRules#g' \
  -e 's#savefile/write_back\.hpp#editors/edits.hpp#g' \
  -e 's#\bvarnhol_screen\b#varnhol_screen_core#g' \
  $files
