#!/usr/bin/env bash
# Installs the Debian packages that vokze needs, when they are missing, and says which.
#   scripts/deps.sh build   what building and running needs
#   scripts/deps.sh test    that, plus the test tooling (virtual display, sanitizers, fuzzer)
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2
)
test_packages=(
    clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
    xvfb xauth xdotool imagemagick x11-utils sox tmux
)

wanted=("${build_packages[@]}")
[ "${1:-build}" = test ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "vokze: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq -o DPkg::Lock::Timeout=600
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
