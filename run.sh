#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on a working folder
# (the one given, else a demo folder made by the world generator).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=$PWD/build/release/bin
workdir=${1:-}
if [[ -z "$workdir" ]]; then
  workdir=$PWD/build/demo
  if [[ ! -f "$workdir/molvey.cfg" ]]; then
    "$bin/worldgen" --demo "$workdir"
  fi
  echo "Demo working folder: $workdir"
  echo "A simulated modem for its COM1: $bin/linesim --device hayes --link $workdir/com1"
fi

if [[ ! -x "$bin/korvane" ]]; then
  echo "The alarm application is not built yet: only the libraries and tools exist so far."
  exit 0
fi

cd "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a "$bin/korvane"
fi
exec "$bin/korvane"
