#!/usr/bin/env bash
# Builds the Windows programs (the executable song vokze.exe and vokze-xm.exe) for both x86
# architectures with Debian's mingw-w64, into build-windows-i686/ and build-windows-x86_64/,
# stripped (the shell and its player optimised for size, the rest for speed), and prints each
# program's size.
#   scripts/build-windows.sh          both architectures
#   VOKZE_WERROR=ON scripts/build-windows.sh   warnings as errors (as CI builds them)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows

# The library for both architectures: vokze.dll with its import library, and libvokze.a.
for arch in i686 x86_64; do
    cmake -S . -B "build-windows-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-mingw.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_WERROR="${VOKZE_WERROR:-OFF}" >/dev/null
    cmake --build "build-windows-$arch" -j "$(nproc)" --target vokze_shared vokze_library
done

for arch in i686 x86_64; do
    dir=build-windows-$arch
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-mingw.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_WERROR="${VOKZE_WERROR:-OFF}" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target vokze vokze-xm
done
for arch in i686 x86_64; do
    for program in shell/vokze.exe tools/vokze-xm.exe; do
        printf '%-40s %8d bytes\n' "build-windows-$arch/$program" \
            "$(stat -c %s "build-windows-$arch/$program")"
    done
done
