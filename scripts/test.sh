#!/usr/bin/env bash
# Builds vokze and runs every test: the plain build and its suite (with the window's runs to
# the song's end and the threaded stress test), the mixer and golden tests once more on the
# portable paths (VOKZE_CPU=generic) and, on a processor with AVX-512, the AVX2 ones
# (VOKZE_CPU=avx2), the Windows programs for both x86 architectures under
# Wine, the WebAssembly module under Node and its page in headless Chromium, the suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded player tests under
# ThreadSanitizer, and a bounded fuzzing run of each fuzz target (the loader alone, the loader
# with rendering and the trace, and the executable song's decoder).
#   VOKZE_QUICK=1 scripts/test.sh    only the plain build and its tests
#   VOKZE_FUZZ_SECONDS=N             length of each target's fuzzing run (default 45)
#
# The work is a set of stages, each started as soon as the stages it needs have passed, side
# by side with the others. Each writes its output to build-logs/STAGE.log; when a stage ends
# one line gives its result and time (and its whole log, if it failed), and a table of every
# stage's start and time ends the run. A failed stage fails the command, and the stages that
# needed it are skipped.
#
# Cores. Some tests hold deadlines against the clock: the window's (an exit within a second of
# Esc, the bar against the clock), the devices that play in real time (SDL's disk and dummy
# drivers, Wine's waveOut into a PulseAudio null sink), the thread stress test. They must not
# compete with the compilers. With 8 cores or more, the first third of them ("quiet") run the
# plain suite and then the Wine stage, beside the long runs that mostly wait; the rest
# ("busy") run the other builds at a lower priority, the sanitizer suites and the fuzzers. The
# plain build, which most tests wait for, runs on every core at the normal priority. With
# fewer cores every build ends before any test starts; then the plain suite and the Wine stage
# run one after the other with nothing beside them, and the long runs start beside the stages
# after them (the portable paths, the sanitizer suites, the fuzzers, in turn).
# Packages: the build and the plain tests need few, which are installed first; the large
# rest (Wine with its i386 libraries, the cross-compilers, clang) installs while the plain
# build and its tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
quick=${VOKZE_QUICK:-0}
corpus=${VOKZE_CORPUS_DIR:-/var/cache/vokze-corpus}
fuzz_seconds=${VOKZE_FUZZ_SECONDS:-45}

logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"
# Each stage's TMPDIR, the Wine prefix and PulseAudio's runtime folder. Some tests write fixed
# scratch names: a TMPDIR per stage keeps stages that run the same tests side by side (and
# other runs on the machine) apart.
scratch=$(mktemp -d)
export VOKZE_APT_STAMP=$logs/apt-lists-updated

# The cores this command may use (it may run under taskset), as a list and as ranges.
cpus=()
for range in $(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status | tr ',' ' '); do
    for ((c = ${range%-*}; c <= ${range#*-}; c++)); do cpus+=("$c"); done
done
ranges() {  # cores...: as taskset takes them, "0-4,8"
    local out="" first=$1 last=$1 c
    shift
    for c in "$@" end; do
        if [ "$c" != end ] && [ "$c" -eq $((last + 1)) ]; then
            last=$c
            continue
        fi
        out+="${out:+,}$first"
        [ "$last" = "$first" ] || out+="-$last"
        first=$c last=$c
    done
    echo "$out"
}
all=$(ranges "${cpus[@]}")
if [ ${#cpus[@]} -ge 8 ]; then
    nquiet=$(((${#cpus[@]} + 2) / 3))
    quiet=$(ranges "${cpus[@]:0:nquiet}")
    busy=$(ranges "${cpus[@]:nquiet}")
    quiet_jobs=$nquiet
    busy_jobs=$((${#cpus[@]} - nquiet))
    split=1
else
    quiet=$all busy=$all quiet_jobs=${#cpus[@]} busy_jobs=${#cpus[@]} split=0
fi

## The stages' work. Each runs with `set -e`, in the source folder, with its own TMPDIR.

configure() {  # folder, extra cmake arguments...
    local dir=$1
    shift
    # BUILD_TESTING is set every time: scripts/run.sh configures the same build without tests.
    cmake -S "$root" -B "$dir" -G Ninja -DVOKZE_WERROR=ON -DVOKZE_CORPUS_DIR="$corpus" \
        -DBUILD_TESTING=ON "$@"
}
run_ctest() {  # folder, ctest arguments...
    local dir=$1
    shift
    ctest --no-tests=error --test-dir "$dir" --output-on-failure "$@"
}

packages_plain() {
    if [ "$quick" = 1 ]; then scripts/deps.sh plain; else scripts/deps.sh plain test; fi
}
packages_rest() { scripts/deps.sh test; }
fetch_corpus() {
    # The developers' set of real modules, cached outside the clone.
    if [ -f ../shared/corpus/fetch.sh ]; then
        [ -e "$VOKZE_APT_STAMP" ] && export CORPUS_SKIP_UPDATE=1
        sh ../shared/corpus/fetch.sh "$corpus" ||
            echo "vokze: corpus not fetched; its tests will be skipped"
    fi
}

plain_build() {
    configure build
    cmake --build build -j "${#cpus[@]}"
}
plain_tests() { run_ctest build -j "$quiet_jobs" -LE 'wine|long|threads|web'; }
plain_long() { run_ctest build -j 2 -L long; }
plain_threads() { run_ctest build -L threads; }
generic_paths() {
    # The mixer and golden tests (label cpu) on the portable paths, and on the AVX2 ones where
    # the processor has AVX-512 (which the plain suite takes).
    VOKZE_CPU=generic run_ctest build -j "$busy_jobs" -L cpu || return
    if grep -qw avx512bw /proc/cpuinfo 2>/dev/null; then
        VOKZE_CPU=avx2 run_ctest build -j "$busy_jobs" -L cpu
    fi
}

asan_build() {
    configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVOKZE_SANITIZE=address,undefined \
        -DVOKZE_HEADER_CHECK=OFF
    cmake --build build-asan -j "$busy_jobs"
}
asan_tests() {
    ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan -j "$busy_jobs" \
        -LE 'long|window|install|wine|threads|web'
}
asan_threads() { ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan -L threads; }
tsan_build() {
    # Only the threaded tests run under ThreadSanitizer.
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_SANITIZE=thread \
        -DVOKZE_HEADER_CHECK=OFF
    cmake --build build-tsan -j "$busy_jobs" --target test_player_threads
}
tsan_threads() { TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L threads; }

fuzz_build() {
    # The whole tree with clang (a second compiler's warnings, every header alone again).
    CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOKZE_FUZZ=ON \
        -DBUILD_TESTING=OFF
    cmake --build build-fuzz -j "$busy_jobs"
}
fuzz_target() {  # TARGET SEEDS [libFuzzer options...]
    # libFuzzer writes the inputs it finds into the first corpus folder: a scratch folder in
    # the build, never the seeds, which it only reads. Crashes land in build-fuzz/ as well.
    local target=$1 seeds=$2
    shift 2
    mkdir -p "build-fuzz/corpus-$target"
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=4096 \
        -entropic_scale_per_exec_time=1 -artifact_prefix="build-fuzz/fuzz_$target-" \
        -print_final_stats=1 "$@" "build-fuzz/corpus-$target" "$seeds"
}
fuzz_load() { fuzz_target load fuzz/seeds -dict=fuzz/xm.dict; }
fuzz_play() { fuzz_target play fuzz/seeds -dict=fuzz/xm.dict; }
fuzz_unpack() { fuzz_target unpack fuzz/seeds-unpack; }

windows_build() { VOKZE_WERROR=ON scripts/build-windows.sh; }
# The WebAssembly module and the page (build-web/), and their tests: under Node against the
# native renders, and the page in headless Chromium.
web_build() { VOKZE_JOBS=$busy_jobs scripts/build-web.sh; }
web_tests() { run_ctest build -L web; }
# One Wine prefix for the run. The window is not managed by Wine's X11 driver (without a
# window manager, closing a top-most popup would stall 2 s otherwise), and the caption's face
# maps to the metric twin a Windows machine would show.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_prefix() {
    xvfb-run -a wineboot -i
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ \
        /d 'Liberation Serif' /f
    wineserver -w
}
wine_stop() {
    if [ -f "$scratch/pulse.pid" ]; then kill "$(cat "$scratch/pulse.pid")" 2>/dev/null || true; fi
    rm -f "$scratch/pulse.pid"
    wineserver -k 2>/dev/null || true
}
wine_tests() {
    trap wine_stop EXIT
    # Wine's waveOut plays into a PulseAudio null sink at the player's own rate.
    export XDG_RUNTIME_DIR=$scratch/pulse
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        -L "module-null-sink sink_name=null rate=48000 format=s16le channels=2" \
        -L module-native-protocol-unix >/dev/null 2>&1 &
    echo $! >"$scratch/pulse.pid"
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    export VOKZE_WINDOWS_BUILDS="$root/build-windows-i686 $root/build-windows-x86_64"
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
        ctest --no-tests=error --test-dir build --output-on-failure -L wine
    # The window cases that apply to the Windows program as well; a pattern that matches no
    # case (a renamed test) fails instead of dropping out.
    local cases='Window.AfterTheFade*:Window.OtherKeys*:Window.Closing*:Window.Drag*' pattern
    for pattern in ${cases//:/ }; do
        build/tests/shell/test_shell_window --gtest_list_tests --gtest_filter="$pattern" |
            grep -q '^  ' || { echo "no window case matches $pattern"; return 1; }
    done
    for arch in i686 x86_64; do
        echo "-- the window of build-windows-$arch/shell/vokze.exe"
        VOKZE_WINDOW_PROGRAM="wine $root/build-windows-$arch/shell/vokze.exe" \
            xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/tests/shell/test_shell_window \
            --gtest_brief=1 --gtest_filter="$cases"
    done
}

## The stages: name, work, cores (quiet, busy or all), niceness, and what it waits for:
## `needs` stages that must have passed, `after` stages that must have ended either way.

declare -A work cores niceness needs after state started took pid_stage
order=()
stage() {  # name work cores niceness [needs STAGE...] [after STAGE...]
    local name=$1 kind=needs word
    order+=("$name")
    work[$name]=$2 cores[$name]=$3 niceness[$name]=$4 needs[$name]="" after[$name]=""
    state[$name]=waiting
    shift 4
    for word in "$@"; do
        case $word in
            needs | after) kind=$word ;;
            *) if [ "$kind" = needs ]; then needs[$name]+=" $word"; else after[$name]+=" $word"; fi ;;
        esac
    done
}

stage packages-plain packages_plain all 0
stage corpus fetch_corpus busy 0 needs packages-plain
stage build plain_build all 0 needs packages-plain
if [ "$split" = 1 ]; then
    tests_wait=()
else
    builds=(build)
    [ "$quick" = 1 ] || builds+=(asan-build tsan-build windows-build fuzz-build web-build)
    tests_wait=(after "${builds[@]}")
fi
stage tests plain_tests quiet 0 needs build corpus "${tests_wait[@]}"
if [ "$split" = 1 ] || [ "$quick" = 1 ]; then
    long_wait=(after build)
    generic_wait=()
else
    long_wait=(after wine)
    generic_wait=(after wine)
fi
stage long plain_long quiet 0 needs build "${long_wait[@]}" "${tests_wait[@]}"
stage threads plain_threads quiet 0 needs build "${long_wait[@]}" "${tests_wait[@]}"
stage generic generic_paths busy 0 needs build corpus "${generic_wait[@]}" "${tests_wait[@]}"
if [ "$quick" != 1 ]; then
    stage packages packages_rest busy 0 needs packages-plain
    # The other builds on the busy cores, below the plain build's priority, each as soon as
    # its compilers are in: every one of them leads to a test that takes 100 s or so, except
    # the fuzz targets, which follow the ASan build.
    stage tsan-build tsan_build busy 10 needs packages-plain
    stage asan-build asan_build busy 10 needs packages-plain
    stage windows-build windows_build busy 10 needs packages
    stage fuzz-build fuzz_build busy 10 needs packages after asan-build
    stage wine-prefix wine_prefix busy 0 needs packages
    stage web-build web_build busy 10 needs packages
    stage web web_tests busy 0 needs build corpus web-build "${tests_wait[@]}"
    stage wine wine_tests quiet 0 needs build corpus windows-build wine-prefix after tests \
        "${tests_wait[@]}"
    if [ "$split" = 1 ]; then
        stage asan asan_tests busy 0 needs asan-build corpus
        stage asan-threads asan_threads busy 0 needs asan-build
        stage tsan tsan_threads busy 0 needs tsan-build
        stage fuzz-load fuzz_load busy 0 needs fuzz-build
        stage fuzz-play fuzz_play busy 0 needs fuzz-build
        stage fuzz-unpack fuzz_unpack busy 0 needs fuzz-build
    else
        stage asan asan_tests busy 0 needs asan-build corpus after generic "${tests_wait[@]}"
        stage asan-threads asan_threads busy 0 needs asan-build after wine "${tests_wait[@]}"
        stage tsan tsan_threads busy 0 needs tsan-build after wine "${tests_wait[@]}"
        stage fuzz-load fuzz_load busy 0 needs fuzz-build after asan "${tests_wait[@]}"
        stage fuzz-play fuzz_play busy 0 needs fuzz-build after asan "${tests_wait[@]}"
        stage fuzz-unpack fuzz_unpack busy 0 needs fuzz-build after asan "${tests_wait[@]}"
    fi
fi

## Running them.

t0=$(date +%s%N)
base_niceness=$(ps -o ni= -p $$)
elapsed() { echo $((($(date +%s%N) - t0) / 1000000)); }  # ms since the start
seconds() { printf '%d.%d s' $(($1 / 1000)) $(($1 % 1000 / 100)); }

launch() {  # name
    local name=$1 list
    case ${cores[$name]} in quiet) list=$quiet ;; busy) list=$busy ;; *) list=$all ;; esac
    mkdir -p "$scratch/tmp/$name"
    (
        taskset -cp "$list" "$BASHPID" >/dev/null
        if [ "${niceness[$name]}" != 0 ]; then
            renice -n $((base_niceness + niceness[$name])) -p "$BASHPID" >/dev/null
        fi
        export TMPDIR=$scratch/tmp/$name
        set -e
        "${work[$name]}"
    ) >"$logs/$name.log" 2>&1 </dev/null &
    pid_stage[$!]=$name
    state[$name]=running
    started[$name]=$(elapsed)
}
# The line a stage's log ends with that says most: ctest's count, libFuzzer's runs.
outcome() { grep -E '^[0-9]+% tests passed|^Done [0-9]+ runs' "$logs/$1.log" | tail -n 1 || true; }
finish() {  # name, exit code
    local name=$1
    took[$name]=$(($(elapsed) - started[$name]))
    if [ "$2" = 0 ]; then
        state[$name]=passed
        echo "== $name: passed in $(seconds "${took[$name]}")$(outcome "$name" | sed 's/^./; &/')"
    else
        state[$name]=failed
        echo "== $name: FAILED (exit code $2) in $(seconds "${took[$name]}"); build-logs/$name.log:"
        sed 's/^/   | /' "$logs/$name.log"
        echo "== $name: FAILED (above)"
    fi
}
schedule() {  # starts every stage that can start; skips those that never can
    local moved=1 name dep ready
    while [ $moved = 1 ]; do
        moved=0
        for name in "${order[@]}"; do
            [ "${state[$name]}" = waiting ] || continue
            ready=1
            for dep in ${needs[$name]}; do
                case ${state[$dep]} in
                    passed) ;;
                    failed | skipped)
                        state[$name]=skipped took[$name]=0 started[$name]=$(elapsed)
                        echo "== $name: skipped, as $dep did not pass"
                        moved=1
                        continue 2
                        ;;
                    *) ready=0 ;;
                esac
            done
            for dep in ${after[$name]}; do
                case ${state[$dep]} in passed | failed | skipped) ;; *) ready=0 ;; esac
            done
            if [ $ready = 1 ]; then
                launch "$name"
                moved=1
            fi
        done
    done
}
signal_ours() {  # signal: sends it to every process a stage started; false when there is none
    local p ours=()
    # Each carries its stage's TMPDIR, even what left the stage's tree (a test's tmux server).
    for p in /proc/[0-9]*; do
        grep -qz "^TMPDIR=$scratch/" "$p/environ" 2>/dev/null && ours+=("${p#/proc/}")
    done
    [ ${#ours[@]} -gt 0 ] || return 1
    kill -"$1" "${ours[@]}" 2>/dev/null || true
}
stop_all() {  # ends every stage still running, with everything it started
    local p
    trap '' INT TERM
    for p in "${!pid_stage[@]}"; do kill "$p" 2>/dev/null || true; done
    wine_stop
    signal_ours TERM || return 0
    # Programs that use SDL take SIGTERM as a request to quit, and may not.
    for _ in $(seq 30); do
        sleep 0.1
        signal_ours 0 || return 0
    done
    signal_ours KILL || true
}
cleanup() {
    stop_all
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'trap "" INT TERM; echo "vokze: interrupted"; exit 130' INT TERM

if [ "$split" = 1 ]; then
    echo "vokze: ${#order[@]} stages on ${#cpus[@]} cores: quiet $quiet, busy $busy; logs in build-logs/"
else
    echo "vokze: ${#order[@]} stages on ${#cpus[@]} cores, every build before the tests; logs in build-logs/"
fi
schedule
while [ -n "$(for n in "${order[@]}"; do [ "${state[$n]}" = running ] && echo "$n"; done)" ]; do
    code=0
    wait -n -p ended || code=$?
    [ -n "${ended:-}" ] && [ -n "${pid_stage[$ended]:-}" ] || continue
    finish "${pid_stage[$ended]}" "$code"
    unset "pid_stage[$ended]"
    schedule
done

echo
printf '%-15s %-8s %9s %9s\n' stage result start took
passed=0 failed=()
for name in "${order[@]}"; do
    printf '%-15s %-8s %9s %9s\n' "$name" "${state[$name]}" "$(seconds "${started[$name]:-0}")" \
        "$(seconds "${took[$name]:-0}")"
    if [ "${state[$name]}" = passed ]; then passed=$((passed + 1)); else failed+=("$name"); fi
done
total=$(elapsed)
echo "total: $(seconds "$total") ($((total / 60000)) min $((total % 60000 / 1000)) s)"
[ ${#failed[@]} -eq 0 ] || echo "vokze: did not pass: ${failed[*]}"
echo "stages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
