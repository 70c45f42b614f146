#!/bin/sh
# Installs the build into a scratch prefix and builds the two examples against it, as a user
# would: examples/pull (C99, warnings as errors) through pkg-config against the shared library
# and again against the static one, examples/sdl through find_package(vokze).
#   - pull's first 30 s are exactly the bytes of `vokze-xm render --loop --seconds 30 -o -`;
#   - sdl_play, through SDL's disk driver, delivers the whole render of a song played once.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR CORPUS_DIR
set -eu
build=$1
source=$2
corpus=$3
long=$source/shell/song.xm
short=$source/shell/song.xm
[ -f "$corpus/heroes-sound-tracks__intro.xm" ] && long=$corpus/heroes-sound-tracks__intro.xm
[ -f "$corpus/clanlib-doc__clanbeat.xm" ] && short=$corpus/clanlib-doc__clanbeat.xm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
xm=$work/prefix/bin/vokze-xm
"$xm" render "$long" --loop --seconds 30 -o - >"$work/render.raw"
[ "$(wc -c <"$work/render.raw")" -eq $((30 * 48000 * 4)) ]

for kind in shared static; do
    echo "pull, through pkg-config, against the $kind library"
    static=
    [ $kind = static ] && static=1
    PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig make -s -B -C "$work" \
        -f "$source/examples/pull/Makefile" VPATH="$source/examples/pull" STATIC=$static \
        CFLAGS=-Werror pull
    LD_LIBRARY_PATH=$work/prefix/lib "$work/pull" "$long" "$work/pull.raw"
    cmp "$work/pull.raw" "$work/render.raw"
done
# The static one needs no libvokze.so to run.
if ldd "$work/pull" | grep -q libvokze; then echo "pull uses libvokze.so"; exit 1; fi

echo "sdl_play, through find_package(vokze)"
cmake -S "$source/examples/sdl" -B "$work/sdl" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -pedantic -Werror" >/dev/null
cmake --build "$work/sdl" >/dev/null
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sdl.raw SDL_DISKAUDIODELAY=0 \
    "$work/sdl/sdl_play" "$short" >/dev/null
"$xm" render "$short" -o - >"$work/once.raw"
# The disk driver may write a buffer of silence or more before the first callback; from the
# callback's first byte on come the song's bytes, and after them only the silence the callback
# fills in. The lead is where the first sound lies in the file less where it lies in the song.
first_sound() { LC_ALL=C grep -obUaP -m1 '[^\x00]' "$1" | head -n 1 | cut -d: -f1; }
lead=$(($(first_sound "$work/sdl.raw") - $(first_sound "$work/once.raw")))
[ "$lead" -ge 0 ] && [ $((lead % 4)) -eq 0 ] ||
    { echo "sdl_play's sound starts off a frame, $lead bytes after the song's"; exit 1; }
size=$(wc -c <"$work/once.raw")
cmp -n "$size" -i "$lead:0" "$work/sdl.raw" "$work/once.raw"
tail -c +$((lead + size + 1)) "$work/sdl.raw" | od -An -v -tx1 | grep -qv '^[ 0]*$' &&
    { echo "sdl_play played more than the song"; exit 1; }
echo "both examples build against the installed library and play the render's bytes"
