#!/usr/bin/env bash
# Builds vokze and runs every test: the plain build, the whole suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded player tests under
# ThreadSanitizer, the Windows programs for both x86 architectures under Wine, and a bounded
# fuzzing run of each fuzz target (the loader alone, and the loader with rendering and the
# trace).
#   VOKZE_QUICK=1 scripts/test.sh    only the plain build and its tests
#   VOKZE_FUZZ_SECONDS=N             length of each target's fuzzing run (default 45)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh test

# The developers' set of real modules, cached outside the clone.
corpus=${VOKZE_CORPUS_DIR:-/var/cache/vokze-corpus}
if [ -f ../shared/corpus/fetch.sh ]; then
    sh ../shared/corpus/fetch.sh "$corpus" || echo "vokze: corpus not fetched; its tests will be skipped"
fi

jobs=$(nproc)
configure() {  # folder, extra cmake arguments...
    local dir=$1
    shift
    # BUILD_TESTING is set every time: scripts/run.sh configures the same build without tests.
    cmake -S "$root" -B "$dir" -G Ninja -DVOKZE_WERROR=ON -DVOKZE_CORPUS_DIR="$corpus" \
        -DBUILD_TESTING=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== plain build"
configure build
ctest --no-tests=error --test-dir build --output-on-failure -j "$jobs" -LE wine

echo "== the portable paths (VOKZE_CPU=generic): mixer, conversion and golden renders"
VOKZE_CPU=generic ctest --no-tests=error --test-dir build --output-on-failure -j "$jobs" -L cpu

[ "${VOKZE_QUICK:-0}" = 1 ] && exit 0

echo "== Windows: both x86 architectures with mingw-w64, tested under Wine"
VOKZE_WERROR=ON scripts/build-windows.sh
scratch=$(mktemp -d)
cleanup() {
    [ -f "$scratch/pulse.pid" ] && kill "$(cat "$scratch/pulse.pid")" 2>/dev/null
    WINEPREFIX=$scratch/wine wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
(
    # One Wine prefix for the run. The window is not managed by Wine's X11 driver (without a
    # window manager, closing a top-most popup would stall 2 s otherwise), and the caption's
    # face maps to the metric twin a Windows machine would show.
    export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export XDG_RUNTIME_DIR=$scratch/pulse
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    xvfb-run -a wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ \
        /d 'Liberation Serif' /f >/dev/null 2>&1
    wineserver -w
    # Wine's waveOut plays into a PulseAudio null sink at the player's own rate.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        -L "module-null-sink sink_name=null rate=48000 format=s16le channels=2" \
        -L module-native-protocol-unix >/dev/null 2>&1 &
    echo $! >"$scratch/pulse.pid"
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    export VOKZE_WINDOWS_BUILDS="$root/build-windows-i686 $root/build-windows-x86_64"
    xvfb-run -a -s "-screen 0 1024x768x24" \
        ctest --no-tests=error --test-dir build --output-on-failure -L wine
    for arch in i686 x86_64; do
        echo "-- the window of build-windows-$arch/shell/vokze.exe"
        VOKZE_WINDOW_PROGRAM="wine $root/build-windows-$arch/shell/vokze.exe" \
            xvfb-run -a -s "-screen 0 1024x768x24" build/tests/shell/test_shell_window \
            --gtest_brief=1 \
            --gtest_filter='Window.AfterTheFade*:Window.OtherKeys*:Window.Closing*:Window.Drag*'
    done
)
cleanup
trap - EXIT

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVOKZE_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 ctest --no-tests=error --test-dir build-asan --output-on-failure -j "$jobs" -LE 'long|window|install|wine'

echo "== ThreadSanitizer (threaded player tests)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 ctest --no-tests=error --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

echo "== fuzzing: the loader alone, then loading, rendering and the trace"
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_FUZZ=ON -DBUILD_TESTING=OFF
# libFuzzer writes the inputs it finds into the first corpus folder: a scratch folder in the
# build, never fuzz/seeds, which it only reads. Crashes land in build-fuzz/ as well.
for target in load play; do
    mkdir -p "build-fuzz/corpus-$target"
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="${VOKZE_FUZZ_SECONDS:-45}" -timeout=5 \
        -rss_limit_mb=4096 -dict=fuzz/xm.dict -entropic_scale_per_exec_time=1 \
        -artifact_prefix="build-fuzz/fuzz_$target-" -print_final_stats=1 \
        "build-fuzz/corpus-$target" fuzz/seeds
done
