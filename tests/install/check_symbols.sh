#!/bin/sh
# The installed libraries export the C interface and nothing else: no defined global symbol of
# libvokze.a or libvokze.so lacks the vokze_ prefix, the shared library carries its soname, and
# a program with its own Sleep, LoadModule, MixBuffer and song links with each and runs.
# Usage: check_symbols.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib=$work/prefix/lib

# nm -g --defined-only: "ADDRESS TYPE NAME", and for an archive "MEMBER:" lines between.
others() {
    awk 'NF == 3 && $3 !~ /^vokze_/ { print }'
}
echo "libvokze.a:"
nm -g --defined-only "$lib/libvokze.a" | awk 'NF == 3 { print "  " $3 }'
[ "$(nm -g --defined-only "$lib/libvokze.a" | others | wc -l)" -eq 0 ] ||
    { nm -g --defined-only "$lib/libvokze.a" | others; echo "libvokze.a exports more"; exit 1; }
[ "$(ar t "$lib/libvokze.a" | wc -l)" -eq 1 ] || { echo "libvokze.a holds more than one object"; exit 1; }
echo "libvokze.so.1.0.0:"
nm -D --defined-only "$lib/libvokze.so.1.0.0" | awk 'NF == 3 { print "  " $3 }'
[ "$(nm -D --defined-only "$lib/libvokze.so.1.0.0" | others | wc -l)" -eq 0 ] ||
    { nm -D --defined-only "$lib/libvokze.so.1.0.0" | others; echo "libvokze.so exports more"; exit 1; }
readelf -d "$lib/libvokze.so.1.0.0" | grep -q 'Library soname: \[libvokze.so.1\]'
[ "$(readlink "$lib/libvokze.so")" = libvokze.so.1 ]
[ "$(readlink "$lib/libvokze.so.1")" = libvokze.so.1.0.0 ]

flags="-I$work/prefix/include -Wall -Wextra -Werror"
c++ $flags -o "$work/static" "$source/tests/install/user_names.cpp" "$lib/libvokze.a" \
    $(PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --static --libs vokze | sed 's/-lvokze//')
c++ $flags -o "$work/shared" "$source/tests/install/user_names.cpp" -L"$lib" -lvokze
for program in static shared; do
    LD_LIBRARY_PATH=$lib "$work/$program" "$source/shell/song.xm" ||
        { echo "the $program program's names or the library's went astray"; exit 1; }
done
echo "only vokze_ names: a program with its own Sleep, LoadModule and MixBuffer links with both"
