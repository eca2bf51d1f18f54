#!/usr/bin/env bash
# Renders the app's one picture, the page's logo (src/frontend/gridlark-icon.svg), into the
# bundle icons beside this script. Needs gdk-pixbuf (its SVG loader), ImageMagick
# and python3. Run it again after editing the logo and commit the results; a test compares them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

logo=../src/frontend/gridlark-icon.svg
render() { gdk-pixbuf-thumbnailer -s "$1" "$logo" "$work/$1.png"; }
for size in 16 32 48 64 128 256 512; do render "$size"; done

strip=(-strip -define png:exclude-chunks=date,time)
convert "$work/32.png" "${strip[@]}" PNG32:32x32.png
convert "$work/128.png" "${strip[@]}" PNG32:128x128.png
convert "$work/256.png" "${strip[@]}" PNG32:128x128@2x.png
convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/128.png" "$work/256.png" icon.ico

# An .icns file is a big-endian ("icns", total length) header followed by (type, length, PNG) entries.
python3 - "$work" <<'PY'
import struct, sys
entries = [(b"ic07", "128"), (b"ic08", "256"), (b"ic09", "512")]
body = b""
for kind, size in entries:
    png = open(f"{sys.argv[1]}/{size}.png", "rb").read()
    body += kind + struct.pack(">I", len(png) + 8) + png
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
