#!/usr/bin/env bash
# Builds the Windows programs (the executable song vokze.exe and vokze-xm.exe) for both x86
# architectures with Debian's mingw-w64, into build-windows-i686/ and build-windows-x86_64/,
# stripped (the shell and its player optimised for size, the rest for speed), and prints each
# program's size with its bytes by kind, read from the linker's map:
#   song         the embedded module as stored (packed in vokze.exe)
#   code         machine code
#   data         constants and initialised variables (and the C runtime's tables in vokze-xm)
#   imports      the import tables
#   relocations  the base relocations that address randomisation needs
#   headers      the file's headers with the section table
#   padding      what file alignment (512 bytes a section) and alignment inside sections add
#
#   scripts/build-windows.sh                    both architectures
#   VOKZE_WERROR=ON scripts/build-windows.sh    warnings as errors (as CI builds them)
#   VOKZE_JOBS=N                                build jobs (default: every processor)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows

# For both architectures: the library (vokze.dll with its import library, and libvokze.a),
# the programs, and vokze_rebased (vokze.exe linked at another base, for the test of its
# relocations).
for arch in i686 x86_64; do
    dir=build-windows-$arch
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-mingw.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_WERROR="${VOKZE_WERROR:-OFF}" >/dev/null
    cmake --build "$dir" -j "${VOKZE_JOBS:-$(nproc)}" \
        --target vokze_shared vokze_library vokze vokze_rebased vokze-xm
done

# byte_table PROGRAM: one line of the table, from the linker's map PROGRAM.map.
byte_table() {
    local program=$1 headers
    headers=$((16#$(objdump -p "$program" | awk '/^SizeOfHeaders/ {print $2}')))
    awk -v total="$(stat -c %s "$program")" -v headers="$headers" -v name="$program" '
        function hex(s, i, v) {
            s = tolower(s); sub(/^0x/, "", s); v = 0
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
            return v
        }
        function add(kind, size) { bytes[kind] += size; last = kind }
        /^Linker script and memory map/ { in_map = 1; next }
        !in_map { next }
        # An output section starts at the beginning of a line.
        /^\.[^ ]/ { section = $1; pending = ""; next }
        /^\/DISCARD\// { section = ""; next }
        section == "" || section == ".bss" { next }
        # An input section whose name fills its line: the figures follow on the next.
        /^ \.[^ ]+$/ { pending = $1; next }
        /^ \*fill\*/ { next }  # counted with the padding
        {
            if (pending != "" && $1 ~ /^0x/) { input = pending; size = $2; file = $3 }
            else if ($1 ~ /^\./ && $2 ~ /^0x/ && $3 ~ /^0x/) { input = $1; size = $3; file = $4 }
            else if ($1 ~ /^0x/ && $2 ~ /^0x/ && ($3 == "LONG" || $3 == "QUAD")) {
                # A word the linker script writes: the end marker of the list before it.
                add(last == "" ? "data" : last, hex($2)); next
            } else next
            pending = ""
            n = hex(size)
            if (n == 0 || input ~ /^\.(bss|tbss)/ || input == "COMMON") next
            if (input ~ /^\.text/) add("code", n)
            else if (file ~ /_blob_PackedSong/) add("song", n)
            else if (input ~ /^\.idata/) add("imports", n)
            else if (input ~ /^\.reloc/) add("relocations", n)
            else add("data", n)
        }
        END {
            content = bytes["song"] + bytes["code"] + bytes["data"] + bytes["imports"] + bytes["relocations"]
            printf "%-40s %7d %7d %7d %7d %7d %7d %7d %7d\n", name, total, bytes["song"],
                   bytes["code"], bytes["data"], bytes["imports"], bytes["relocations"], headers,
                   total - headers - content
        }' "$program.map"
}

printf '%-40s %7s %7s %7s %7s %7s %7s %7s %7s\n' program bytes song code data imports relocs \
    headers padding
for program in shell/vokze.exe tools/vokze-xm.exe; do
    for arch in i686 x86_64; do
        byte_table "build-windows-$arch/$program"
    done
done
