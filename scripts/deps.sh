#!/usr/bin/env bash
# Installs the Debian packages that vokze needs, when they are missing, and says which.
#   scripts/deps.sh build     what building and running needs
#   scripts/deps.sh windows   the cross-compilers for the Windows programs
#   scripts/deps.sh web       clang's wasm32 target with its C and C++ libraries for the
#                             WebAssembly module, Node and Chromium for its tests
#   scripts/deps.sh plain     what the plain build and its tests need (GoogleTest, the virtual
#                             display and its tools, sox with its FLAC reader, opus-tools,
#                             libsndfile for vokze-xm's FLAC and Opus outputs, the peers'
#                             libraries, python3 to read info --json)
#   scripts/deps.sh test      all of that, plus the rest of the test tooling (sanitizer and
#                             fuzzer runtimes with clang, Wine with a PulseAudio server for the
#                             Windows programs)
#   scripts/deps.sh plain test   the plain packages now, readying the machine for the test
#                             packages later: the i386 architecture, the package lists, and the
#                             upgrades that installing them would make (see below)
# Wine's 32-bit half (wine32:i386) needs the i386 architecture, which is added first; its i386
# libraries must match their amd64 twins version for version, so installing it can upgrade
# amd64 libraries (libc6 among them) to the release's current versions. scripts/test.sh builds
# and tests while the test packages install; so that this second install only adds files,
# those upgrades are made by the first, before anything else runs.
#   VOKZE_APT_STAMP=FILE      the package lists are brought up to date once: by the first run
#                             that needs them, which then creates FILE
set -euo pipefail

build_packages=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2
)
windows_packages=(
    cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64
    g++  # the song's packer runs on the build machine
)
web_packages=(
    clang lld llvm-14 binaryen wasi-libc libclang-rt-14-dev-wasm32 libc++-14-dev-wasm32
    libc++abi-14-dev-wasm32
    nodejs chromium python3
)
plain_packages=(
    "${build_packages[@]}"
    libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-utils sox tmux make
    libxmp-dev libopenmpt-dev libsndfile1-dev libsox-fmt-base opus-tools python3
)
test_packages=(
    "${plain_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"
    clang libclang-rt-14-dev wine wine64 wine32:i386 pulseaudio pulseaudio-utils
)

group() {  # name: its packages, one a line
    case $1 in
        build) printf '%s\n' "${build_packages[@]}" ;;
        windows) printf '%s\n' "${windows_packages[@]}" ;;
        web) printf '%s\n' "${web_packages[@]}" ;;
        plain) printf '%s\n' "${plain_packages[@]}" ;;
        test) printf '%s\n' "${test_packages[@]}" ;;
        *) echo "deps.sh: no package group '$1'" >&2; exit 2 ;;
    esac
}
missing() {  # packages...: those not installed
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}

group "${1:-build}" >/dev/null && group "${2:-build}" >/dev/null  # a wrong name stops here
mapfile -t wanted < <(group "${1:-build}")
later=()
[ $# -ge 2 ] && mapfile -t later < <(group "$2")
mapfile -t now < <(missing "${wanted[@]}")
mapfile -t soon < <(missing "${later[@]}")
[ ${#now[@]} -eq 0 ] && [ ${#soon[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends
    -o DPkg::Lock::Timeout=600)
case " ${now[*]} ${soon[*]} " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
if [ -z "${VOKZE_APT_STAMP:-}" ] || [ ! -e "$VOKZE_APT_STAMP" ]; then
    $sudo apt-get update -qq -o DPkg::Lock::Timeout=600
    [ -n "${VOKZE_APT_STAMP:-}" ] && touch "$VOKZE_APT_STAMP"
fi

upgrades=()
if [ ${#soon[@]} -gt 0 ]; then
    # "Inst NAME [INSTALLED] (NEW ...)": a package the later install would upgrade.
    mapfile -t upgrades < <(apt-get -s install --no-install-recommends "${soon[@]}" |
        awk '$1 == "Inst" && $3 ~ /^\[/ { print $2 }')
fi
[ ${#now[@]} -eq 0 ] && [ ${#upgrades[@]} -eq 0 ] && exit 0
[ ${#now[@]} -gt 0 ] && echo "vokze: installing ${now[*]}"
[ ${#upgrades[@]} -gt 0 ] && echo "vokze: upgrading ${upgrades[*]} (the later packages need them)"
# Upgraded libraries keep their mark as automatically installed.
auto=()
[ ${#upgrades[@]} -gt 0 ] && mapfile -t auto < <(apt-mark showauto "${upgrades[@]}")
"${apt[@]}" install "${now[@]}" "${upgrades[@]}"
[ ${#auto[@]} -gt 0 ] && $sudo apt-mark auto "${auto[@]}" >/dev/null
exit 0
