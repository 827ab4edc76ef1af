#!/bin/sh
# Checks, against what the Debian packages installed, that a desktop shows pictures: tumbler's
# thumbnail service asked over D-Bus (through the thumbnailer entry alone, and as it comes, which
# is through gdk-pixbuf), the thumbnailer's command in a bubblewrap sandbox that lets it write
# its scratch folder or its output file only, gdk-pixbuf-thumbnailer, and small readers that read
# images as GTK and Qt programs do; what they read is held against quildot-pic export's pixels.
#   tools/check-thumbnails.sh BUILD_DIR     (run by tools/check-install.sh once installed)
set -eu
cd "$(dirname "$0")/.."
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

say() { echo "check-thumbnails: $*"; }
fail() {
    echo "check-thumbnails: FAILED: $*" >&2
    exit 1
}

# Nothing of the build or of this user's desktop: the system's folders only.
unset GDK_PIXBUF_MODULE_FILE QT_PLUGIN_PATH XDG_CONFIG_DIRS
export XDG_DATA_DIRS=/usr/share XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache"

# A 30 x 30 picture of many colours, colour 0 among them, by the editor's kind of name and by a
# long one; its export is what every reader must show.
python3 - "$work" <<'PY'
import struct, sys
values = [30, 30] + [(x * 37 + y * 11) % 256 for y in range(30) for x in range(30)]
data = b"".join(struct.pack("<h", v) + bytes(126) for v in values)[:-126]
for name in ("PIC", "the hero of the day.pic"):
    open(sys.argv[1] + "/" + name, "wb").write(data)
PY
pic="$work/PIC"
/usr/bin/quildot-pic export "$pic" -o "$work/export.png" || fail "quildot-pic export"

# Whether image A (a PNG, or the PAM a reader wrote) has exactly the pixels of PNG B, as RGBA
# (with Debian's Python, which has PIL).
same_pixels() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image
def rgba(name):
    data = open(name, "rb").read()
    if data.startswith(b"P7\n"):
        header, _, pixels = data.partition(b"ENDHDR\n")
        fields = dict(line.split(" ", 1) for line in header.decode().splitlines()[1:])
        return (int(fields["WIDTH"]), int(fields["HEIGHT"])), pixels
    image = Image.open(name).convert("RGBA")
    return image.size, image.tobytes()
sys.exit(rgba(sys.argv[1]) != rgba(sys.argv[2]))
PY
}

# 1. Readers as programs have them: gdk-pixbuf (any GTK program), Qt 5 and Qt 6, by content.
for reader in tests/readers/quildot_read_pixbuf tests/readers/qt5/quildot_read_qt5 \
    tests/readers/qt6/quildot_read_qt6; do
    [ -x "$build/$reader" ] || fail "$build/$reader is not built"
    for name in PIC "the hero of the day.pic"; do
        "$build/$reader" "$work/$name" >"$work/read.pam" || fail "$(basename "$reader") $name"
        same_pixels "$work/read.pam" "$work/export.png" ||
            fail "$(basename "$reader") read $name otherwise than quildot-pic export"
    done
done
printf 'notes\n' >"$work/notes.pic"
! "$build/tests/readers/quildot_read_pixbuf" "$work/notes.pic" >/dev/null 2>&1 ||
    fail "gdk-pixbuf read a text file named notes.pic as an image"
say "gdk-pixbuf, Qt 5 and Qt 6 read a picture as quildot-pic export shows it"

# 2. gdk-pixbuf-thumbnailer, which thumbnails what gdk-pixbuf reads, at the picture's own size.
gdk-pixbuf-thumbnailer -s 30 "$pic" "$work/gdk.png" || fail "gdk-pixbuf-thumbnailer"
same_pixels "$work/gdk.png" "$work/export.png" ||
    fail "gdk-pixbuf-thumbnailer's thumbnail differs from quildot-pic export"
say "gdk-pixbuf-thumbnailer: the picture's pixels"

# 3. The thumbnailer's command in a sandbox where it can write its scratch folder only, and in one
# where it can write the output file it is given only (the folder read-only).
/usr/bin/quildot-pic thumbnail -s 128 "$pic" "$work/want.png" || fail "quildot-pic thumbnail"
sandboxed() {
    bwrap --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 \
        --symlink usr/bin /bin --ro-bind /etc/ld.so.cache /etc/ld.so.cache --proc /proc \
        --dev /dev --tmpfs /tmp --ro-bind "$pic" /tmp/input "$@" --unshare-all --die-with-parent \
        --chdir / /usr/bin/quildot-pic thumbnail -s 128 /tmp/input "$output"
}
mkdir "$work/scratch" "$work/locked"
output="$work/scratch/thumbnail.png"
sandboxed --bind "$work/scratch" "$work/scratch" || fail "the thumbnailer writing its scratch folder"
cmp -s "$output" "$work/want.png" || fail "the thumbnail made in the scratch folder"
output="$work/locked/thumbnail.png"
: >"$output"
sandboxed --ro-bind "$work/locked" "$work/locked" --bind "$output" "$output" ||
    fail "the thumbnailer writing the output file it was given, in a read-only folder"
cmp -s "$output" "$work/want.png" || fail "the thumbnail written into the output file"
say "the thumbnailer in a bubblewrap sandbox: into its scratch folder, into its output file"

# 4. tumbler, on a private session bus, asked to Queue the picture: the thumbnail lands in the
# cache under the URI's MD5, made once by the thumbnailer entry alone (tumbler's gdk-pixbuf
# plugin off, as where no loader is installed) and once as tumbler comes (gdk-pixbuf first).
uri="file://$pic"
thumbnail="$XDG_CACHE_HOME/thumbnails/normal/$(printf %s "$uri" | md5sum | cut -d' ' -f1).png"
mkdir -p "$XDG_CONFIG_HOME/tumbler"
for how in entry pixbuf; do
    rm -rf "$XDG_CACHE_HOME"
    if [ "$how" = entry ]; then
        printf '[PixbufThumbnailer]\nDisabled=true\n' >"$XDG_CONFIG_HOME/tumbler/tumbler.rc"
    else
        rm -f "$XDG_CONFIG_HOME/tumbler/tumbler.rc"
    fi
    # The request, then the thumbnail awaited (a whole PNG for that URI) for at most 60 seconds.
    if ! dbus-run-session -- sh -c '
        gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
            --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
            --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
            "[\"$1\"]" "[\"image/x-quildot-picture\"]" normal default 0 >/dev/null &&
            /usr/bin/python3 - "$@" <<"PY"
import sys, time
from PIL import Image
deadline = time.monotonic() + 60
while True:
    try:
        image = Image.open(sys.argv[2])
        image.load()
        break
    except (OSError, SyntaxError) as failure:
        if time.monotonic() > deadline:
            sys.exit("no thumbnail: %s" % failure)
        time.sleep(0.1)
if image.info.get("Thumb::URI") != sys.argv[1] or not 30 <= max(image.size) <= 128:
    sys.exit("a thumbnail of %s, %s" % (image.info.get("Thumb::URI"), image.size))
# Through the thumbnailer entry the thumbnail is the one quildot-pic makes, pixel for pixel.
want = Image.open(sys.argv[3]).convert("RGBA")
if sys.argv[4] == "entry" and image.convert("RGBA").tobytes() != want.tobytes():
    sys.exit("not the thumbnail quildot-pic makes")
PY' sh "$uri" "$thumbnail" "$work/want.png" "$how" >"$work/tumbler.log" 2>&1; then
        cat "$work/tumbler.log" >&2
        fail "tumbler ($how) made no thumbnail of the picture in $thumbnail"
    fi
done
say "tumbler's Queue: a thumbnail in the cache, by the thumbnailer entry and by gdk-pixbuf"
