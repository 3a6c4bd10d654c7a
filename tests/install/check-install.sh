#!/usr/bin/env bash
# An install into a temporary DESTDIR holds the program, the window's program
# it finds there, and what makes it a desktop program, its desktop entry
# validates, its manifest lists every file
# once (the README's uninstall reads it), and the program and its man page
# carry the project's version.
set -euo pipefail
build=$1
version=$2
dest=$(mktemp -d)
# The manifest of the user's own install is put back afterwards: the README's
# uninstall must not remove what this test installed under /usr.
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && cp -p "$manifest" "$dest.manifest"
restore() {
  if [ -e "$dest.manifest" ]; then mv -f "$dest.manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$dest" "$dest".quit.*
}
trap restore EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
expected=(
  bin/pimbrel
  libexec/pimbrel/pimbrel-window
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
grep -qx 'Exec="/usr/bin/pimbrel" --script-folder %f' "$root/share/applications/korvessa-pimbrel.desktop" \
  || { echo "the Exec line does not name the installed program and its option"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/korvessa-pimbrel.desktop"
fi
if command -v man >/dev/null; then
  man -l "$root/share/man/man1/pimbrel.1" 2>&1 >/dev/null | grep -v '^$' && exit 1
fi
# The manifest: each installed file once, and nothing else.
listed=$(sort "$manifest")
twice=$(uniq -d <<<"$listed")
[ -z "$twice" ] || { echo "listed more than once in the manifest:"; echo "$twice"; exit 1; }
installed=$(cd "$dest" && find . ! -type d | sed 's/^\.//' | sort)
[ "$listed" = "$installed" ] || {
  echo "the manifest and the installed files differ:"
  diff <(echo "$listed") <(echo "$installed")
  exit 1
}
# Where a display is, the installed program becomes its window's program:
# here on Qt's offscreen platform, which needs no display, with a script
# that ends at once.
printf 'QUIT;\r\n' >"$dest.quit.pmb"
status=0
DISPLAY=:0 QT_QPA_PLATFORM=offscreen "$root/bin/pimbrel" --log "$dest.quit.log" "$dest.quit.pmb" \
  </dev/null >/dev/null 2>"$dest.quit.err" || status=$?
[ "$status" = 0 ] && grep -qx 'Pimbrel start...' "$dest.quit.log" || {
  echo "the installed program does not start its window (status $status):"
  cat "$dest.quit.err"
  exit 1
}
rm -f "$dest.quit.pmb" "$dest.quit.log" "$dest.quit.err"
shown=$("$root/bin/pimbrel" --version)
[ "$shown" = "Pimbrel $version" ] || { echo "--version says \"$shown\", not $version"; exit 1; }
head -n1 "$root/share/man/man1/pimbrel.1" | grep -qF "\"Pimbrel $version\"" \
  || { echo "the man page does not carry $version"; exit 1; }
echo "install complete: ${#expected[@]} files"
