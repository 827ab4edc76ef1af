#!/bin/sh
# Checks QUILDOT as a user gets it: what `cmake --install` puts under a prefix, the desktop entry,
# the metainfo, the man pages, the MIME type and the thumbnailer, and then the Debian packages,
# built from a copy of the tree, checked by lintian, installed with apt-get, run from the
# installed paths (thumbnails and the readers for other programs too) and removed again.
#   tools/check-install.sh [BUILD_DIR]     (a configured and built tree; build/default by default)
# Leaves nothing behind in the repository; the package is installed and removed only as root.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

say() { echo "check-install: $*"; }
fail() {
    echo "check-install: FAILED: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(quildot VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
changelog_version=$(sed -n '1s/^quildot (\([^)]*\)).*/\1/p' debian/changelog)
[ "$version" = "$changelog_version" ] ||
    fail "the project is version $version, debian/changelog says $changelog_version"

# 1. The installed files, for the usual prefix and an unusual one: the expected list and every
# file of docs/, all under the prefix, nothing else.
{
    cat tools/install-files.txt
    find docs -type f | sed 's|^|share/doc/quildot/|'
} | LC_ALL=C sort >"$work/expected"
for prefix in /usr /opt/quildot; do
    stage="$work/stage"
    DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
    outside=$(find "$stage" -type f | grep -v "^$stage$prefix/" || true)
    [ -z "$outside" ] || fail "installed outside $prefix: $outside"
    (cd "$stage$prefix" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >"$work/files"
    if ! diff -u "$work/expected" "$work/files"; then
        fail "the files installed under $prefix differ from tools/install-files.txt and docs/"
    fi
    [ "$prefix" = /usr ] && mv "$stage" "$work/usr-stage" || rm -rf "$stage"
done
say "cmake --install: $(wc -l <"$work/expected") files, any prefix"

root="$work/usr-stage/usr"
share="$root/share"
desktop-file-validate "$share/applications/org.quildot.Quildot.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$share/metainfo/org.quildot.Quildot.metainfo.xml" ||
    fail "appstreamcli validate"
appstreamcli validate-tree --no-net --strict "$work/usr-stage" || fail "appstreamcli validate-tree"
for page in "$share"/man/man1/*.1; do
    lint=$(mandoc -T lint "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -T lint $(basename "$page"): $lint"
done
for size in 16 24 32 48 64 128 256; do
    icon="$share/icons/hicolor/${size}x${size}/apps/org.quildot.Quildot.png"
    dimensions=$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$icon")
    [ "$dimensions" = "${size}x${size}" ] || fail "$icon is $dimensions"
done
say "desktop entry, metainfo, man pages and icons are valid"
sh tools/check-completions.sh "$root" "$root/bin/quildot-pic" || fail "the shell completions"

# The desktop entry opens a file: "Open with QUILDOT" in a file manager.
entry="$share/applications/org.quildot.Quildot.desktop"
grep -qx 'MimeType=image/x-quildot-picture;' "$entry" || fail "the desktop entry has no MimeType"
grep -q '^Exec=quildot .*--desktop.* %f$' "$entry" || fail "the desktop entry's Exec has no %f"

# 1a. The MIME type. The package XML is well-formed and update-mime-database takes it without a
# word; in the installed database (the prefix's share first, the system's after it, as a desktop
# has them) a picture of every height and every width is typed as ours, 16 rows high too, and so
# it stays beside a rule of the default priority that matches a 16-row picture's first bytes.
# Files that are no pictures are not.
mimexml="$share/mime/packages/org.quildot.Quildot.xml"
xmllint --noout "$mimexml" || fail "xmllint $mimexml"
words=$(XDG_DATA_DIRS="$share" update-mime-database "$share/mime" 2>&1) ||
    fail "update-mime-database: $words"
[ -z "$words" ] || fail "update-mime-database: $words"
mkdir -p "$work/pictures" "$work/other/mime/packages" "$work/home"
cat >"$work/other/mime/packages/other.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="image/x-check-other">
    <comment>a type whose magic a 16-row picture matches</comment>
    <magic><match type="little32" value="0x10" offset="0"><match type="little32" value="0" offset="4"/></match></magic>
  </mime-type>
</mime-info>
XML
XDG_DATA_DIRS="$work/other" update-mime-database "$work/other/mime"
python3 - "$work/pictures" <<'PY'
import os, struct, sys
def picture(width, height, cells=None):
    values = [height, width] + (cells if cells is not None else [(i * 37) % 256 for i in range(width * height)])
    data = b"".join(struct.pack("<h", v) + bytes(126) for v in values)
    return data[:-126]
folder = sys.argv[1]
for n in range(1, 31):
    open(os.path.join(folder, "h%02d" % n), "wb").write(picture(31 - n, n))
    open(os.path.join(folder, "w%02d" % n), "wb").write(picture(n, 16))
not_ours = {"zeros": bytes(4096), "height0": picture(5, 0, []), "height32": picture(5, 32),
            "short": picture(1, 1)[:257], "text.pic.txt": b"hello\n", "notes.pic": b"hello\n"}
open(os.path.join(folder, "hero.pic"), "wb").write(picture(3, 2))
for name, data in not_ours.items():
    open(os.path.join(folder, "x-" + name), "wb").write(data)
PY
types() {
    XDG_DATA_HOME="$work/home" XDG_DATA_DIRS="$1" gio info -a standard::content-type "$work"/pictures/* |
        awk '/^local path:/ {file = $3} /standard::content-type:/ {print file, $2}'
}
for dirs in "$share:/usr/share" "$share:$work/other:/usr/share"; do
    types "$dirs" | while read -r file type; do
        case "$(basename "$file")" in
        x-*) [ "$type" != image/x-quildot-picture ] || fail "$(basename "$file") typed as a picture" ;;
        *) [ "$type" = image/x-quildot-picture ] || fail "$(basename "$file") typed $type ($dirs)" ;;
        esac
    done
done
[ "$(types "$share:/usr/share" | grep -c ' image/x-quildot-picture$')" -eq 61 ] ||
    fail "not every picture was typed"
# A picture is known by its content, not by its name: a text file named *.pic is text.
types "$share:/usr/share" | grep -qx "$work/pictures/x-notes.pic text/plain" ||
    fail "a text file named notes.pic is not typed text/plain"
say "the MIME type: valid, every height and width typed image/x-quildot-picture, notes.pic text"

# 1b. The thumbnailer: a key file with the keys file managers read, whose command, run as they
# run it, makes the right PNG (a 2 x 1 picture of colours 4 and 9 at 128: 64 pixels a cell,
# centred, the margin transparent).
thumbnailer="$share/thumbnailers/quildot.thumbnailer"
command=$(python3 - "$thumbnailer" <<'PY'
import configparser, sys
entry = configparser.ConfigParser(interpolation=None, strict=True)
entry.optionxform = str
entry.read(sys.argv[1])
section = entry["Thumbnailer Entry"]
if entry.sections() != ["Thumbnailer Entry"] or set(section) != {"TryExec", "Exec", "MimeType"}:
    sys.exit("unexpected groups or keys: %s %s" % (entry.sections(), list(section)))
words = section["Exec"].split()
if words[0] != section["TryExec"] or not {"%s", "%o"} <= set(words) or "%i" not in words:
    sys.exit("Exec must run TryExec with %s, %i and %o: " + section["Exec"])
if "image/x-quildot-picture" not in section["MimeType"].split(";"):
    sys.exit("MimeType lacks image/x-quildot-picture")
print(section["Exec"])
PY
) || fail "$thumbnailer: $command"
python3 -c 'import struct, sys
open(sys.argv[1], "wb").write(b"".join(struct.pack("<h", v) + bytes(126) for v in [1, 2, 4, 9])[:-126])
' "$work/two"
run=$(echo "$command" | sed -e "s|%s|128|" -e "s|%i|$work/two|" -e "s|%o|$work/two.png|")
(PATH="$root/bin:$PATH" && eval "$run") || fail "the thumbnailer's command: $run"
python3 tests/pic/png_reader.py "$work/two.png" | python3 -c 'import sys
lines = {}
rows = []
for line in sys.stdin:
    word, *values = line.split()
    if word == "row":
        rows.append([int(v) for v in values])
    else:
        lines[word] = values
margin = rows[0][0]
alpha = [int(a) for a in lines["alpha"]]
want = [[margin] * 128] * 32 + [[4] * 64 + [9] * 64] * 64 + [[margin] * 128] * 32
sys.exit(lines["size"] != ["128", "128"] or rows != want or margin in (4, 9) or
         alpha[margin] != 0 or any(alpha[c] != 255 for c in (4, 9) if c < len(alpha)))
' || fail "the thumbnail the thumbnailer's command made"
say "the thumbnailer: valid, and its command makes the right PNG"

# 2. The package, built offline from a copy of the tree (dpkg-buildpackage writes beside the
# source folder), without the tests, which the test command runs anyway.
source="$work/src/quildot-$version"
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard | while IFS= read -r file; do
        if [ -e "$file" ]; then printf '%s\n' "$file"; fi
    done | tar -cf - -T - | tar -xf - -C "$source"
else
    tar -cf - --exclude=./build --exclude=./.git . | tar -xf - -C "$source"
fi
say "building the package (log: dpkg-buildpackage.log on failure)"
if ! (cd "$source" && DEB_BUILD_PROFILES=nocheck \
    DEB_BUILD_OPTIONS="nocheck parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-6}" \
    dpkg-buildpackage -us -uc -b >"$work/dpkg-buildpackage.log" 2>&1); then
    tail -40 "$work/dpkg-buildpackage.log" >&2
    fail "dpkg-buildpackage"
fi
deb=$(ls "$work"/src/quildot_"$version"_*.deb)
debs=$(ls "$work"/src/*_"$version"_*.deb | grep -v -- -dbgsym_)
changes=$(ls "$work"/src/quildot_"$version"_*.changes)
packages=$(for file in $debs; do dpkg-deb -f "$file" Package; done | tr '\n' ' ')
say "built $(for file in $debs; do basename "$file"; done | tr '\n' ' ')"
# The editor's package needs no toolkit: the readers for other programs are packages of their own.
for toolkit in libgdk-pixbuf libqt5 libqt6; do
    ! dpkg-deb -f "$deb" Depends | grep -q "$toolkit" || fail "quildot depends on $toolkit"
done
lintian --fail-on error,warning --info "$changes" || fail "lintian"
say "lintian: no errors or warnings"
# The terminal view opens terminfo and zlib when it starts: no linked library names them, so the
# package must.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in libtinfo6 zlib1g; do
    printf '%s\n' "$depends" | grep -qx "$package" || fail "the package does not depend on $package"
done

# 3. Installed with apt-get, run from the installed paths, removed again. One installation at a
# time on this machine: other checkouts may run the same check.
if [ "$(id -u)" -ne 0 ]; then
    say "not root: the package is not installed (run as root to check that too)"
    exit 0
fi
exec 9>/tmp/quildot-check-install.lock
flock 9
for package in $packages; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        say "a $package package is already installed here: not replaced, not checked"
        exit 0
    fi
done
apt="apt-get -q -y -o DPkg::Lock::Timeout=300"
mkdir "$work/debs"
cp $debs "$work/debs/"
# gdk-pixbuf's loaders cache, which its trigger rewrites when a package adds or removes a loader.
loaders_cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
! grep -q libpixbufloader-quildot "$loaders_cache" || fail "$loaders_cache names our loader already"
# shellcheck disable=SC2046
DEBIAN_FRONTEND=noninteractive $apt install $(ls "$work"/debs/*.deb) >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
trap 'DEBIAN_FRONTEND=noninteractive $apt purge $packages >/dev/null 2>&1; rm -rf "$work"' EXIT
# Everything cmake --install puts under /usr, as Debian keeps it: man pages compressed, the
# licence in the copyright file.
while IFS= read -r file; do
    case "$file" in
    share/man/*) file="$file.gz" ;;
    share/doc/quildot/LICENSE) file=share/doc/quildot/copyright ;;
    share/zsh/site-functions/*) file=share/zsh/vendor-completions/${file##*/} ;;
    esac
    [ -f "/usr/$file" ] || fail "the package did not install /usr/$file"
done <"$work/expected"
say "installed: in the menu (/usr/share/applications), with icons, man pages and docs"

[ "$(/usr/bin/quildot-pic --version)" = "quildot-pic $version" ] || fail "quildot-pic --version"
[ "$(/usr/bin/quildot --version)" = "quildot $version" ] || fail "quildot --version"
mkdir "$work/run"
# A 2 x 1 picture painted in white and saved as PIC: the title key, G 2 1, draw mode, K paints
# the first cell against the edge, M the second, S pic, Q.
(cd "$work/run" && printf 'xg2\r1\r\rKMspic\rq' |
    XDG_STATE_HOME="$work/state" setsid env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/quildot \
        >"$work/run.out" 2>&1) || fail "the installed quildot"
python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
want = {0: 1, 128: 2, 256: 15, 384: 15}
sys.exit(len(d) != 386 or any(int.from_bytes(d[o:o + 2], "little") != v for o, v in want.items()))
' "$work/run/PIC" || fail "the picture the installed quildot saved"
/usr/bin/quildot-pic info "$work/run/PIC" >/dev/null || fail "quildot-pic info of that picture"
# The system's MIME database was brought up to date by the package's trigger.
installed_type() {
    XDG_DATA_HOME="$work/home" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
        sed -n 's/^ *standard::content-type: //p'
}
[ "$(installed_type "$work/run/PIC")" = image/x-quildot-picture ] ||
    fail "the installed MIME database does not type the saved picture"
sh tools/check-completions.sh /usr /usr/bin/quildot-pic || fail "the installed shell completions"
say "the installed programs run"
# The loader is in gdk-pixbuf's cache by its trigger; the thumbnail services, the gdk-pixbuf
# loader and the Qt plugins read pictures as an installed desktop has them.
grep -q '/libpixbufloader-quildot.so"$' "$loaders_cache" ||
    fail "the loaders cache does not name the installed loader"
sh tools/check-thumbnails.sh "$build" || fail "thumbnails and image readers"

for file in $debs; do dpkg-deb -c "$file"; done | awk '$1 !~ /^d/ {print substr($6, 2)}' >"$work/packaged"
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $apt purge $packages >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge"; }
trap 'rm -rf "$work"' EXIT
left=$(while IFS= read -r file; do if [ -e "$file" ]; then echo "$file"; fi; done <"$work/packaged")
[ -z "$left" ] || fail "left behind after removal: $left"
for package in $packages; do
    [ ! -e "/usr/share/doc/$package" ] || fail "left behind after removal: /usr/share/doc/$package"
done
! grep -q libpixbufloader-quildot "$loaders_cache" ||
    fail "the loaders cache still names the loader after removal"
[ "$(installed_type "$work/run/PIC")" != image/x-quildot-picture ] ||
    fail "the MIME database still knows the picture type after removal"
for package in $packages; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        fail "$package still installed"
    fi
done
say "removed; nothing left behind"
