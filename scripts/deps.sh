#!/usr/bin/env bash
# Installs the Debian packages that vokze needs, when they are missing, and says which.
#   scripts/deps.sh build     what building and running needs
#   scripts/deps.sh windows   the cross-compilers for the Windows programs
#   scripts/deps.sh test      all of that, plus the test tooling (virtual display, sanitizers,
#                             fuzzer, Wine with a PulseAudio server for the Windows programs)
# Wine's 32-bit half (wine32:i386) needs the i386 architecture, which is added first; its i386
# libraries must match their amd64 twins version for version, so installing it can upgrade
# amd64 libraries (libc6 among them) to the release's current versions.
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2
)
windows_packages=(
    cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64
    g++  # the song's packer runs on the build machine
)
test_packages=(
    clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
    xvfb xauth xdotool imagemagick x11-utils sox tmux make
    wine wine64 wine32:i386 pulseaudio pulseaudio-utils
    libxmp-dev libopenmpt-dev
)

wanted=("${build_packages[@]}")
case "${1:-build}" in
    windows) wanted=("${windows_packages[@]}") ;;
    test) wanted+=("${windows_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "vokze: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
case " ${missing[*]} " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -qq -o DPkg::Lock::Timeout=600
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
