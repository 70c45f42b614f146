#!/usr/bin/env bash
# Builds the player as a WebAssembly module, build-web/vokze.wasm, with clang's wasm32 target
# and wasm-ld over Debian's wasi-libc (its allocator, string and maths functions: nothing that
# calls the system), and copies the page (web/) beside it. The module holds the song, mixer
# (portable paths), sequencer and player layers and the C interface over memory, exports the
# C interface with vokze_alloc, vokze_free and its memory, and imports nothing: the build fails
# if it would. Then prints the module's bytes by kind and the code of each layer, read from
# the linker's map.
#
#   scripts/build-web.sh            build-web/ (the page: python3 -m http.server -d build-web)
#   VOKZE_WEB_DIR=DIR               another folder
#   VOKZE_JOBS=N                    compile jobs (default: every processor)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh web

out=${VOKZE_WEB_DIR:-build-web}
cxx=${VOKZE_WASM_CXX:-clang++}
rm -rf "$out/obj" "$out/layers"  # no object of an earlier source list may stay
mkdir -p "$out"

# The engine without its platform layer and without the device: a page pulls the frames.
sources=(
    song/load_song.cpp song/loader.cpp song/song_state.cpp song/source.cpp
    mixer/convert.cpp mixer/cpu.cpp mixer/mix_voices.cpp mixer/mixer_fast.cpp
    mixer/mixer_state.cpp
    sequencer/dispatch.cpp sequencer/effect_steps.cpp sequencer/envelope.cpp
    sequencer/flow_effects.cpp sequencer/periods.cpp sequencer/pitch_effects.cpp
    sequencer/sequencer.cpp sequencer/sequencer_state.cpp sequencer/update.cpp
    sequencer/volume_column.cpp sequencer/volume_effects.cpp sequencer/waveforms.cpp
    player/no_device.cpp player/player.cpp player/player_state.cpp player/render_block.cpp
    player/session.cpp player/song_info.cpp player/song_time.cpp player/start.cpp
    library/controls.cpp library/open.cpp library/render.cpp library/song_handle.cpp
    web/wasm/memory.cpp platform/wasm/kernel_wasm.cpp
)
exports=(
    vokze_version vokze_error_text vokze_open_memory vokze_close vokze_render vokze_pause
    vokze_set_volume vokze_jump_to_order vokze_seek_ms vokze_mute_channel vokze_get_info
    vokze_get_position vokze_alloc vokze_free
)
# Size first, and across the layers at the link (-flto), where inlining is kept to what makes
# the code smaller; the engine's own warnings as errors, as natively. No exceptions or run-time
# types (the engine uses neither). Bulk memory (one instruction for a block copy or fill) and
# sign extension are in every browser since 2021.
flags=(--target=wasm32-wasi -nostdlibinc -isystem /usr/include/wasm32-wasi/c++/v1
       -isystem /usr/include/wasm32-wasi -std=c++20 -Oz -DNDEBUG -I. -Iinclude
       -fno-exceptions -fno-rtti -fvisibility=hidden -mbulk-memory -msign-ext
       -ftls-model=local-exec -D_LIBCPP_DISABLE_EXTERN_TEMPLATE
       -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror)
features=(--enable-bulk-memory --enable-sign-ext)

# compile DIR FLAGS...: every source into DIR, side by side.
compile() {
    local dir=$1
    shift
    mkdir -p "$dir"
    printf '%s\n' "${sources[@]}" |
        xargs -P "${VOKZE_JOBS:-$(nproc)}" -I{} sh -c \
            'o="$1/$(echo "$2" | sed "s|/|__|g").o"; shift 2; exec "$0" "$@" -c "$2" -o "$o"' \
            "$cxx" "$dir" {} "$@" {}
}
compile "$out/obj" "${flags[@]}" -flto
# A reactor: no entry point; _initialize runs the constructors (there are none today).
link=(-mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all -Wl,-mllvm,-inline-threshold=-20
      -Wl,-z,stack-size=65536)
for name in "${exports[@]}"; do link+=("-Wl,--export=$name"); done
# wasm-ld fails on any symbol that nothing defines: the module imports nothing.
"$cxx" --target=wasm32-wasi "$out"/obj/*.o "${link[@]}" -o "$out/vokze-linked.wasm"
# Binaryen packs the data (no zeroed bytes) and shrinks the code once more; without it the
# linked module is the module.
if command -v wasm-opt >/dev/null; then
    wasm-opt -Oz --converge --low-memory-unused "${features[@]}" "$out/vokze-linked.wasm" \
        -o "$out/vokze.wasm"
else
    cp "$out/vokze-linked.wasm" "$out/vokze.wasm"
fi
cp web/index.html web/*.js shell/song.xm "$out/"

# The bytes of each kind: sections from the module, code per layer from the objects compiled
# alone (before the link drops what nothing reaches and inlines across the layers, so they add
# up to more than the module's code).
compile "$out/layers" "${flags[@]}" -ffunction-sections -fdata-sections
section_bytes() {  # FILE SECTION
    local size total=0
    for size in $(llvm-objdump-14 -h "$1" | awk -v name="$2" '$2 == name { print $3 }'); do
        total=$((total + 16#$size))
    done
    echo $total
}
echo "$out/vokze.wasm: $(stat -c %s "$out/vokze.wasm") bytes (code $(section_bytes "$out/vokze.wasm" CODE), data $(section_bytes "$out/vokze.wasm" DATA), the rest headers, types, tables, exports)"
for layer in song mixer sequencer player library platform web; do
    total=0
    for object in "$out/layers/${layer}__"*.o; do total=$((total + $(section_bytes "$object" CODE))); done
    printf '  %-10s code %6d bytes compiled alone\n' "$layer" "$total"
done
