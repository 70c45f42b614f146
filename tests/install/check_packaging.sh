#!/bin/sh
# The three ways a project takes the library in, each from a scratch project
# (tests/install/consumer) whose programs pull 10 s of a module through vokze::vokze and
# vokze::shared to the bytes of `vokze-xm render --loop --seconds 10`: the install made right
# after the default build, the build tree as a package, and add_subdirectory with the device
# left out, whose vokze.pc then requires nothing and whose programs need no SDL2.
# Usage: check_packaging.sh BUILD_DIR SOURCE_DIR CORPUS_DIR
set -eu
build=$1
source=$2
corpus=$3
module=$source/shell/song.xm
[ -f "$corpus/gemdropx__hr_suds.xm" ] && module=$corpus/gemdropx__hr_suds.xm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/vokze-xm" render "$module" --loop --seconds 10 -o - >"$work/render.raw"

consumer() {  # name, cmake arguments...
    name=$1
    shift
    echo "$name"
    cmake -S "$source/tests/install/consumer" -B "$work/$name" -G Ninja "$@" >/dev/null
    cmake --build "$work/$name" -j 4 >/dev/null
    for program in pull_static pull_shared; do
        "$work/$name/$program" "$module" "$work/$name.raw" 10
        cmp "$work/$name.raw" "$work/render.raw"
    done
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
consumer "installed" -DCMAKE_PREFIX_PATH="$work/prefix"
consumer "build tree" -Dvokze_DIR="$build"
consumer "add_subdirectory" -DVOKZE_SOURCE="$source" -DCMAKE_BUILD_TYPE=Release
sub=$work/add_subdirectory
if ldd "$sub/pull_shared" | grep -q SDL2; then echo "a build without the device uses SDL2"; exit 1; fi
if nm "$sub/vokze/libvokze.a" | grep -q ' U SDL_'; then echo "libvokze.a needs SDL2"; exit 1; fi
grep -q '^Requires.private: *$' "$sub/vokze/vokze.pc" ||
    { grep Requires "$sub/vokze/vokze.pc"; echo "vokze.pc requires more than the build needs"; exit 1; }
grep -q '^Requires.private: sdl2$' "$build/vokze.pc"
echo "installed, as a build tree and through add_subdirectory: the render's bytes each way"
