#!/usr/bin/env bash
# An install into a temporary DESTDIR holds the program and what makes it a
# desktop program, and its desktop entry validates.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
expected=(
  bin/pimbrel
  share/applications/korvessa-pimbrel.desktop
  share/mime/packages/korvessa-pimbrel.xml
  share/man/man1/pimbrel.1
)
for size in 16 22 24 32 48 64 128; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/korvessa-pimbrel.png")
  expected+=("share/icons/hicolor/${size}x${size}/mimetypes/application-x-korvessa-pimbrel.png")
done
for f in "${expected[@]}"; do
  [ -s "$root/$f" ] || { echo "missing: $f"; exit 1; }
done
[ -x "$root/bin/pimbrel" ] || { echo "bin/pimbrel is not executable"; exit 1; }
grep -qx 'Exec="/usr/bin/pimbrel" %f' "$root/share/applications/korvessa-pimbrel.desktop" \
  || { echo "the Exec line does not name the installed program"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/korvessa-pimbrel.desktop"
fi
if command -v man >/dev/null; then
  man -l "$root/share/man/man1/pimbrel.1" 2>&1 >/dev/null | grep -v '^$' && exit 1
fi
echo "install complete: ${#expected[@]} files"
