#!/bin/sh
# Sets up a Debian 12 machine for QUILDOT, builds it, and then either starts the editor or runs
# every test.
#   tools/setup.sh run    install what is missing, build, start the editor
#   tools/setup.sh test   install what is missing, build (also with the sanitizers), run all tests
#   tools/setup.sh web    install what is missing, build the browser version, serve it here
set -eu

# The editor saves its pictures in the folder it runs in: the one this script was called from.
caller=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)

packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsdl2-dev libx11-dev libxdamage-dev libpng-dev zlib1g-dev scdoc libcli11-dev libspng-dev \
libncurses-dev libgif-dev libasound2-dev libxtst-dev libglib2.0-dev libgdk-pixbuf-2.0-dev \
qtbase5-dev qt6-base-dev"
test_packages="xvfb xdotool tmux python3 procps clang-format xterm mlterm kitty x11-apps fonts-dejavu-core \
build-essential debhelper dpkg-dev lintian appstream desktop-file-utils mandoc \
clang libfuzzer-14-dev libclang-rt-14-dev strace libxml2-utils shared-mime-info libglib2.0-bin \
bash-completion zsh fish openbox x11-xkb-utils screen python3-pil gifsicle weston dbus \
libdecor-0-plugin-1-cairo libgdk-pixbuf2.0-bin tumbler dbus-daemon bubblewrap"
# The browser version: Debian's emscripten (its optimiser needs node-acorn) and terser, and for its test
# Chromium and Firefox ESR driven from node by puppeteer-core (npm ci, pinned by package-lock.json).
web_packages="emscripten node-acorn binaryen nodejs python3 terser"
web_test_packages="chromium firefox-esr"

install_missing() {
    missing=""
    for p in "$@"; do
        # A package whose triggers another installation is still running is installed all the same.
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
            grep -Eq "install ok (installed|triggers-pending|triggers-awaited)" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Installing:$missing"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -o DPkg::Lock::Timeout=300 \
        --no-install-recommends $missing
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

# Debian's nodejs leaves npm to a package of its own.
install_npm() {
    command -v npm >/dev/null || install_missing npm
}

case "${1:-run}" in
run)
    install_missing $packages
    build default
    cd "$caller"
    exec "$top/build/default/quildot"
    ;;
test)
    # shellcheck disable=SC2086
    install_missing $packages $test_packages $web_packages $web_test_packages
    install_npm
    sh tools/check-format.sh
    build default
    ctest --preset default
    # What an installation and the Debian package hold, and the package installed and removed.
    sh tools/check-install.sh build/default
    # A build without the window has the terminal view and the off-screen display.
    build nowindow
    ! nm -C build/nowindow/quildot | grep -q SDL_
    printf 'q' | setsid -w build/nowindow/quildot >/dev/null
    # The browser version in headless Chromium and Firefox ESR, against the same session run in
    # process.
    build web
    npm ci --no-audit --no-fund
    build/default/tests/browser/quildot_session_file build/web-session.pic
    node tests/browser/browser-test.mjs build/web build/web-session.pic
    build asan
    ctest --preset asan
    # Every fuzz target for 20 seconds from its corpus in the repository.
    sh tools/run-fuzz.sh
    ;;
web)
    # shellcheck disable=SC2086
    install_missing $web_packages
    build web
    port=${QUILDOT_WEB_PORT:-8642}
    echo "QUILDOT in the browser: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
    exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
    ;;
*)
    echo "usage: $0 run|test|web" >&2
    exit 2
    ;;
esac
