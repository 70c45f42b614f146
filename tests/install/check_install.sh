#!/bin/sh
# Installs the build into a scratch prefix and builds the two examples against it, as a user
# would: examples/pull through pkg-config, examples/sdl through find_package(vokze).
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

echo "pull, through pkg-config"
PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig make -s -C "$work" -f "$source/examples/pull/Makefile" \
    VPATH="$source/examples/pull" pull
"$work/pull" "$long" >"$work/pull.raw"
"$xm" render "$long" --loop --seconds 30 -o - >"$work/render.raw"
cmp "$work/pull.raw" "$work/render.raw"
[ "$(wc -c <"$work/pull.raw")" -eq $((30 * 48000 * 4)) ]

echo "sdl_play, through find_package(vokze)"
cmake -S "$source/examples/sdl" -B "$work/sdl" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/sdl" >/dev/null
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sdl.raw SDL_DISKAUDIODELAY=0 \
    "$work/sdl/sdl_play" "$short" >/dev/null
"$xm" render "$short" -o - >"$work/once.raw"
# The callback's first bytes are the song's; after it, only the silence the callback fills in.
size=$(wc -c <"$work/once.raw")
cmp -n "$size" "$work/sdl.raw" "$work/once.raw"
tail -c +$((size + 1)) "$work/sdl.raw" | od -An -v -tx1 | grep -qv '^[ 0]*$' &&
    { echo "sdl_play played more than the song"; exit 1; }
echo "both examples build against the installed library and play the render's bytes"
