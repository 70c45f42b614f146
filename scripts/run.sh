#!/usr/bin/env bash
# Builds vokze and runs it: the window fades in and the embedded song plays for 118 s
# (Esc or closing the window ends it earlier).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc)" --target vokze
exec build/shell/vokze
