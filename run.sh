#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on a working folder
# (the one given, else the demonstration: tools/demo.sh).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=$PWD/build/release/bin
if [[ -z "${1:-}" ]]; then
  exec tools/demo.sh "$bin"
fi

workdir=$1
cd "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a "$bin/korvane"
fi
exec "$bin/korvane"
