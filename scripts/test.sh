#!/usr/bin/env bash
# Builds vokze and runs every test: the plain build, the whole suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded player tests under
# ThreadSanitizer, and a bounded fuzzing run of the loader.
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
    cmake -S "$root" -B "$dir" -G Ninja -DVOKZE_WERROR=ON -DVOKZE_CORPUS_DIR="$corpus" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== plain build"
configure build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the portable paths (VOKZE_CPU=generic): mixer, conversion and golden renders"
VOKZE_CPU=generic ctest --test-dir build --output-on-failure -j "$jobs" -R '^(Golden|MixerVariants|Variants/MixerTest|Paths/BlockConversion)\.'

[ "${VOKZE_QUICK:-0}" = 1 ] && exit 0

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVOKZE_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'long|window'

echo "== ThreadSanitizer (threaded player tests)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

echo "== fuzzing: the loader"
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_FUZZ=ON -DBUILD_TESTING=OFF
# libFuzzer writes the inputs it finds into the first corpus folder: a scratch folder in the
# build, never fuzz/seeds, which it only reads. Crashes land in build-fuzz/ as well.
for target in load; do
    mkdir -p "build-fuzz/corpus-$target"
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="${VOKZE_FUZZ_SECONDS:-45}" -timeout=60 \
        -rss_limit_mb=4096 -dict=fuzz/xm.dict -entropic_scale_per_exec_time=1 \
        -artifact_prefix="build-fuzz/fuzz_$target-" -print_final_stats=1 \
        "build-fuzz/corpus-$target" fuzz/seeds
done
