#!/usr/bin/env bash
# The Debian package as a lab gets it, unpacked into a temporary folder: its runtime
# dependencies, the installed layout and icons, the unpacked executable's commands, its window
# module (under Xvfb, opening a project named on the command line), the desktop entry and the
# MIME type of project files with its magic.
# Usage: packaging/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package check failed: $*" >&2
  exit 1
}

depends=$(dpkg-deb -f "$deb" Depends)
for p in libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libcairo2 libpango-1.0-0 libpng16-16 libdeflate0 fonts-noto-cjk; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
exe=$root/usr/bin/tessaly
for f in "$exe" "$root/usr/lib/tessaly/tessaly-page-host.so" "$share/applications/tessaly.desktop" \
  "$share/mime/packages/tessaly.xml" "$share/icons/hicolor/scalable/apps/tessaly.svg"; do
  [ -f "$f" ] || fail "missing ${f#"$root"}"
done
for size in 16 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/tessaly.png
  pngcheck "$png" 2>&1 | grep -q "(${size}x${size}, " || fail "icon ${size}x${size}: $(pngcheck "$png" 2>&1)"
done

# The commands of the unpacked copy, with no build tree beside it.
[ "$("$exe" --version)" = "Tessaly $(dpkg-deb -f "$deb" Version)" ] || fail "--version: $("$exe" --version)"
"$exe" --help | grep -q '^       tessaly \[--\] FILE.tsyproj$' || fail "--help lacks the project file form"
"$exe" render foundation --seed FD-2026-0001 -o "$work/figure.png" >/dev/null
pngcheck "$work/figure.png" >/dev/null || fail "render wrote no PNG"
"$exe" export foundation --seed FD-2026-0001 --out "$work/export" >/dev/null
ls "$work/export"/*.manifest.json >/dev/null 2>&1 || fail "export wrote no manifest: $(ls "$work/export")"
project=$work/安装检查.tsyproj
"$exe" pack foundation --seed FD-2026-0042 --name 安装检查 -o "$project" >/dev/null

# The window module from ../lib/tessaly/: the window opens the project through the page's flow.
report=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$project" --smoke-test "$work/shot.png" 2>&1) ||
  fail "the window: $report"
grep -q "notice ok '已打开工程「安装检查」。' in project '安装检查'" <<<"$report" || fail "the window: $report"

# The desktop entry: valid, starting the installed executable with the project's MIME type.
desktop=$share/applications/tessaly.desktop
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=tessaly -- %f' "$desktop" || fail "the desktop entry's Exec line"
mime=$share/mime/packages/tessaly.xml
xmllint --noout "$mime" || fail "the MIME type file is not well-formed XML"
type=$(xmllint --xpath "string(//*[local-name()='mime-type']/@type)" "$mime")
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not name $type"

# The MIME type in a database of its own: project files by name and, renamed, by their magic
# (projects start with project.json, boards with sources with raw/SHA-256.bin); other ZIPs stay ZIPs.
db=$work/xdg
mkdir -p "$db/share/mime/packages" "$db/home" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$mime" "$db/share/mime/packages/"
update-mime-database "$db/share/mime" >/dev/null 2>&1
cp "$project" "$work/files/named.tsyproj"
cp "$project" "$work/files/renamed"
/usr/bin/python3 - "$work/files" <<'PY'
import sys, zipfile
folder = sys.argv[1]
def write(name, entries):
    with zipfile.ZipFile(f"{folder}/{name}", "w") as z:
        for entry in entries:
            z.writestr(entry, b"x")
write("board", ["raw/" + "0" * 64 + ".bin", "project.json"])
write("plain", ["readme.txt", "project.json"])
write("near", ["project.jsonx"])
PY
for expected in named.tsyproj:"$type" renamed:"$type" board:"$type" plain:application/zip near:application/zip; do
  name=${expected%%:*}
  got=$(GIO_USE_VFS=local XDG_DATA_DIRS="$db/share" XDG_DATA_HOME="$db/home" \
    gio info -a standard::content-type "$work/files/$name" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "${expected#*:}" ] || fail "$name is $got, not ${expected#*:}"
done
echo "package ok: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
