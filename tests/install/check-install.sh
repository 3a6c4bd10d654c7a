#!/usr/bin/env bash
# An install into a temporary DESTDIR holds the program and the window's
# program it finds there, both stripped, and what makes it a desktop program:
# its desktop entry validates, the script type is a type of its own, the
# document's icon is not the program's; its manifest lists every file once,
# and the program and its man page carry the project's version. Then an
# install as the README gives it, into a prefix of its own, and the README's
# uninstall and cache refresh leave nothing there that names Pimbrel.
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
icons=(scalable/apps/korvessa-pimbrel.svg)
for size in 16 22 24 32 48 64 128 256; do
  icons+=("${size}x${size}/apps/korvessa-pimbrel.png")
done
for icon in "${icons[@]}"; do
  document=${icon/\/apps\/korvessa-pimbrel/\/mimetypes\/application-x-korvessa-pimbrel}
  expected+=("share/icons/hicolor/$icon" "share/icons/hicolor/$document")
  [ -s "$root/share/icons/hicolor/$icon" ] && [ -s "$root/share/icons/hicolor/$document" ] \
    && cmp -s "$root/share/icons/hicolor/$icon" "$root/share/icons/hicolor/$document" \
    && { echo "the document's icon is the program's: $document"; exit 1; }
done
for f in "${expected[@]}"; do
  [ -s "$root/$f" ] || { echo "missing: $f"; exit 1; }
done
for size in 16 22 24 32 48 64 128 256; do
  for f in "$root/share/icons/hicolor/${size}x${size}"/*/*.png; do
    file -b "$f" | grep -q "^PNG image data, $size x $size," \
      || { echo "not a $size px picture: $f: $(file -b "$f")"; exit 1; }
  done
done
[ -x "$root/bin/pimbrel" ] || { echo "bin/pimbrel is not executable"; exit 1; }
for program in bin/pimbrel libexec/pimbrel/pimbrel-window; do
  sections=$(readelf -S -W "$root/$program")
  if grep -qE '\.symtab|\.debug_' <<<"$sections"; then
    echo "$program is installed with its symbols: $(stat -c %s "$root/$program") bytes"
    exit 1
  fi
done
entry="$root/share/applications/korvessa-pimbrel.desktop"
grep -qx 'Exec=/usr/bin/pimbrel --script-folder %f' "$entry" \
  || { echo "the Exec line does not name the installed program and its option"; exit 1; }
grep -qx 'StartupWMClass=Pimbrel' "$entry" \
  || { echo "the entry names no StartupWMClass, the window's class"; exit 1; }
# A file manager offers a text editor beside Pimbrel for a text type.
grep -q '<sub-class-of type="text/plain"/>' "$root/share/mime/packages/korvessa-pimbrel.xml" \
  || { echo "the script type is not a kind of text/plain"; exit 1; }
grep -q '<icon name="application-x-korvessa-pimbrel"/>' "$root/share/mime/packages/korvessa-pimbrel.xml" \
  || { echo "the script type does not name the document's icon"; exit 1; }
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

# As the README installs, refreshes and uninstalls, into a prefix of this
# test's own whose name holds a blank: a line of the README with sudo left
# off, its /usr/local the prefix and its build folder this one.
readme="$(dirname "$0")/../../README.md"
prefix="$dest/my local"
readmeLine() {
  local line
  line=$(grep -E -m1 "$1" "$readme") || { echo "the README has no line for $2" >&2; exit 1; }
  line=${line#sudo }
  line=${line%%#*}
  line=${line//\/usr\/local/\"$prefix\"}
  line=${line//--install build/--install $build}
  echo "${line//build\//$build/}"
}
install=$(readmeLine '^sudo cmake --install build' "the install")
uninstall=$(readmeLine '# uninstall$' "the uninstall")
refresh=()
for tool in update-mime-database update-desktop-database gtk-update-icon-cache; do
  refresh+=("$(readmeLine "^sudo $tool .*/usr/local/share" "$tool")")
done
refreshAll() {
  local line
  for line in "${refresh[@]}"; do
    if command -v "${line%% *}" >/dev/null; then eval "$line" >/dev/null 2>&1; fi
  done
}
eval "$install --prefix '$prefix'" >/dev/null
refreshAll
[ -x "$prefix/bin/pimbrel" ] || { echo "the README's install put no program in $prefix"; exit 1; }
# A blank is reserved in an Exec line: this path is quoted.
grep -qxF "Exec=\"$prefix/bin/pimbrel\" --script-folder %f" "$prefix/share/applications/korvessa-pimbrel.desktop" \
  || { echo "the Exec line does not quote $prefix/bin/pimbrel"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/korvessa-pimbrel.desktop"
fi
eval "$uninstall" >/dev/null
refreshAll
left=$(cd "$prefix" && { find . ! -type d -iname '*pimbrel*'; grep -rlai -e pimbrel -e korvessa . || true; } | sort -u)
[ -z "$left" ] || { echo "left behind by the README's uninstall:"; echo "$left"; exit 1; }

echo "install complete: ${#expected[@]} files"
