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
    mixer/boundary.cpp mixer/convert.cpp mixer/cpu.cpp mixer/mix_voices.cpp mixer/mixer_fast.cpp
    mixer/loop_passes.cpp mixer/mixer_state.cpp mixer/silent_voices.cpp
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
# sign extension are in every browser since 2021. The mixer mixes the two stretches that meet
# at a block's end one after the other, as the executable song does: less code, the same bytes.
flags=(--target=wasm32-wasi -nostdlibinc -isystem /usr/include/wasm32-wasi/c++/v1
       -isystem /usr/include/wasm32-wasi -std=c++20 -Oz -DNDEBUG -DVOKZE_MIX_ACROSS_CUT=0
       -I. -Iinclude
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
# wasm-ld fails on a symbol that nothing defines; what the C library declares as a WASI import
# would still link, so the build fails on an import section too: the module imports nothing.
"$cxx" --target=wasm32-wasi "$out"/obj/*.o "${link[@]}" -o "$out/vokze-linked.wasm"
if llvm-objdump-14 -h "$out/vokze-linked.wasm" | grep -qw IMPORT; then
    echo "build-web.sh: the module imports, and must not:" >&2
    node -e 'const m = new WebAssembly.Module(require("fs").readFileSync(process.argv[1]));
             for (const i of WebAssembly.Module.imports(m)) console.error(`  ${i.module}.${i.name}`)' \
        "$out/vokze-linked.wasm" || true
    exit 1
fi
# Binaryen packs the data (no zeroed bytes) and shrinks the code once more; without it the
# linked module is the module.
if command -v wasm-opt >/dev/null; then
    wasm-opt -Oz --converge --low-memory-unused "${features[@]}" "$out/vokze-linked.wasm" \
        -o "$out/vokze.wasm"
else
    cp "$out/vokze-linked.wasm" "$out/vokze.wasm"
fi
cp web/index.html web/*.js shell/song.xm "$out/"

# The bytes of each kind: the module's sections, then what each layer and library brings,
# from the linker's map of the same sources linked without -flto and wasm-opt (so they add up
# to more than the module, whose link drops more and inlines across the layers; the song's
# data there is mostly the zeroed read cache of its state, which wasm-opt leaves out).
compile "$out/layers" "${flags[@]}" -ffunction-sections -fdata-sections
"$cxx" --target=wasm32-wasi "$out"/layers/*.o "${link[@]}" -Wl,-Map="$out/layers/vokze.map" \
    -o "$out/layers/vokze.wasm"
section_bytes() {  # FILE SECTION
    llvm-objdump-14 -h "$1" | awk -v name="$2" '$2 == name { print $3 }' | while read -r size; do
        echo $((16#$size))
    done
}
echo "$out/vokze.wasm: $(stat -c %s "$out/vokze.wasm") bytes: code $(section_bytes "$out/vokze.wasm" CODE)," \
    "data $(section_bytes "$out/vokze.wasm" DATA), the rest types, tables, exports and headers"
echo "linked alone ($(stat -c %s "$out/layers/vokze.wasm") bytes), by origin:"
awk '
    function hex(s, i, v) {
        v = 0
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v
    }
    # An output section: "- OFFSET SIZE NAME"; an input: "ADDRESS OFFSET SIZE FILE:(SECTION)".
    NF == 4 && $1 == "-" && $4 ~ /^[A-Z]+$/ { section = $4; next }
    (section == "CODE" || section == "DATA") && NF == 4 && $4 ~ /\.o\)?:\(/ {
        origin = $4
        sub(/:\(.*/, "", origin)
        if (origin ~ /\/layers\//) { sub(/.*\/layers\//, "", origin); sub(/__.*/, "", origin) }
        else if (origin ~ /libc\+\+/) origin = "C++ library"
        else origin = "C library"
        if (section == "DATA" && $4 ~ /\.bss/) next
        bytes[origin " " tolower(section)] += hex($3)
    }
    END { for (k in bytes) printf "  %-24s %6d\n", k, bytes[k] }
' "$out/layers/vokze.map" | sort -k1,1 -k2,2
