#!/bin/sh
# Sets up a Debian 12 machine for QUILDOT, builds it, and then either starts the editor or runs
# every test.
#   tools/setup.sh run    install what is missing, build, start the editor
#   tools/setup.sh test   install what is missing, build (also with the sanitizers), run all tests
set -eu

# The editor saves its pictures in the folder it runs in: the one this script was called from.
caller=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)

packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsdl2-dev libxdamage-dev libpng-dev zlib1g-dev scdoc libcli11-dev libspng-dev"
test_packages="xvfb xdotool tmux python3 procps clang-format xterm mlterm kitty x11-apps fonts-dejavu-core \
build-essential debhelper dpkg-dev lintian appstream desktop-file-utils mandoc \
clang libfuzzer-14-dev libclang-rt-14-dev"

install_missing() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Installing:$missing"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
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
    install_missing $packages $test_packages
    sh tools/check-format.sh
    build default
    ctest --preset default
    # A build without the window has the terminal view and the off-screen display.
    build nowindow
    ! nm -C build/nowindow/quildot | grep -q SDL_
    printf 'q' | setsid -w build/nowindow/quildot >/dev/null
    build asan
    ctest --preset asan
    # Every fuzz target for 20 seconds from its corpus in the repository.
    sh tools/run-fuzz.sh
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
