#!/usr/bin/env bash
# Builds vokze and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc)" --target vokze-xm make-demo-xm
build/tools/make-demo-xm build/demo.xm
exec build/tools/vokze-xm info build/demo.xm
