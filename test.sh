#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

# A short smoke run of every fuzz target (the sanitizer build of the fuzzers uses clang).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for fuzzer in build/fuzz/bin/*_fuzz; do
  [[ -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds=tests/fuzz/corpus/${name%_fuzz}
  [[ -d "$seeds" ]] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz smoke: $name"
  (cd "$corpus" && "$OLDPWD/$fuzzer" -max_total_time=4 -print_final_stats=0 "$corpus" >fuzz.log 2>&1) \
    || { cat "$corpus/fuzz.log"; exit 1; }
  rm -rf "$corpus"
done

# Tests pin zone, locale and display themselves; these are the defaults for anything they start.
export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8
ctest --preset test -j "$jobs"
