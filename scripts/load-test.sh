#!/usr/bin/env bash
# Plays a module of the developers' set through SDL's paced disk driver while every core is
# kept busy, and checks that the bytes the device played are still the offline render: whole
# device buffers of zeros, then exactly the render (no block replayed, skipped or torn), then
# zeros. A benchmark-style check, not a test: it prints what it found and exits 1 on a
# difference. Needs a build with vokze-xm (scripts/test.sh, or cmake --build build).
#   scripts/load-test.sh [MODULE] [SECONDS]     (default: the set's 32-channel module, 30 s)
#   VOKZE_BUILD=DIR                             the build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

corpus=${VOKZE_CORPUS_DIR:-/var/cache/vokze-corpus}
module=${1:-$corpus/criticalmass-data__lg-criti.xm}
seconds=${2:-30}
tool=${VOKZE_BUILD:-build}/tools/vokze-xm
[ -x "$tool" ] || { echo "load-test: $tool not built" >&2; exit 2; }
[ -f "$module" ] || { echo "load-test: $module: no such module" >&2; exit 2; }

buffer=3840  # bytes of one device pull: 960 frames of 16-bit stereo
work=$(mktemp -d)
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# First differing byte (1-based) of two files from the given offsets, "eof" when the first
# file ends first with no difference, "same" when they are equal to the end of both.
first_difference() {  # file1 skip1 file2 skip2
    local out
    out=$(cmp -i "$2:$4" "$1" "$3" 2>&1) && { echo same; return; }
    case $out in
        *"EOF on $1"*) echo eof ;;
        *"EOF on $3"*) echo "past-end" ;;
        *) echo "$out" | sed -n 's/.*differ: byte \([0-9]*\).*/\1/p' ;;
    esac
}

echo "load-test: rendering $module offline"
"$tool" render "$module" --loop --seconds $((seconds + 10)) -o - >"$work/expected.raw"

cores=$(nproc)
for _ in $(seq "$cores"); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done
echo "load-test: $cores busy loops on $cores cores; playing for $seconds s"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw" \
    "$tool" play --loop "$module" </dev/null >/dev/null &
player=$!
sleep 2
# How the player's threads are scheduled: the playback thread asks for real-time priority.
for task in /proc/"$player"/task/*; do
    scheduling=$(chrt -p "${task##*/}" 2>/dev/null | sed -n 's/.*: //p' | paste -sd ' ' || true)
    case $scheduling in
        SCHED_OTHER*) ;;
        *) echo "load-test: thread $(cat "$task/comm" 2>/dev/null): $scheduling" ;;
    esac
done
sleep $((seconds - 2))
kill -TERM "$player"  # vokze-xm stops the player and exits
wait "$player" || true
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
busy=()

heard=$(stat -c %s "$work/heard.raw")
# Leading zeros of each stream: the device's are whole buffers before the render's own.
lead_heard=$(first_difference "$work/heard.raw" 0 /dev/zero 0)
lead_expected=$(first_difference "$work/expected.raw" 0 /dev/zero 0)
fail() {
    echo "load-test: FAIL: $*"
    exit 1
}
[ "$lead_heard" = eof ] && fail "the device played only zeros ($heard bytes)"
offset=$((lead_heard - lead_expected))
[ "$offset" -ge 0 ] && [ $((offset % buffer)) -eq 0 ] ||
    fail "the sound starts $offset bytes into the device's stream, not after whole buffers of zeros"
end=$(first_difference "$work/heard.raw" "$offset" "$work/expected.raw" 0)
case $end in
    eof | same) matched=$((heard - offset)) ;;
    past-end) fail "played longer than the offline render" ;;
    *) matched=$((end - 1)) ;;
esac
rest=$((heard - offset - matched))
if [ "$rest" -gt 0 ]; then
    tail=$(first_difference "$work/heard.raw" $((offset + matched)) /dev/zero 0)
    [ "$tail" = eof ] || fail "differs from the offline render at byte $matched of the sound" \
        "(block $((matched / 4096)), $(awk "BEGIN { printf \"%.3f\", $matched / 192000 }") s)"
fi
[ $((heard % buffer)) -eq 0 ] || fail "the stream is not whole device buffers ($heard bytes)"
[ "$matched" -ge $(((seconds - 3) * 192000)) ] ||
    fail "only $matched bytes of the render were heard in $seconds s"
echo "load-test: OK: $((offset / buffer)) leading zero buffers, $matched bytes" \
    "($(awk "BEGIN { printf \"%.2f\", $matched / 192000 }") s) equal to the offline render," \
    "then $((rest / buffer)) buffers of zeros"
