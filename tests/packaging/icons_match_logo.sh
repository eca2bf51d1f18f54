#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop icons are renderings of the page's logo: each PNG must match the logo rendered at
# its size, so the two pictures cannot drift apart. Usage: icons_match_logo.sh <source dir>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for pair in 32x32.png=32 128x128.png=128 128x128@2x.png=256; do
  file=${pair%%=*} size=${pair##*=}
  gdk-pixbuf-thumbnailer -s "$size" "$source_dir/src/frontend/gridlark-icon.svg" "$work/logo.png"
  # Pixels that differ by more than 2% of the colour range; a renderer's rounding stays below.
  differing=$(compare -metric AE -fuzz 2% "$source_dir/icons/$file" "$work/logo.png" null: 2>&1 || true)
  if [[ "$differing" != "0" ]]; then
    echo "icons/$file is not the logo src/frontend/gridlark-icon.svg at ${size}px ($differing pixels differ): run icons/make-icons.sh" >&2
    status=1
  fi
done
exit $status
