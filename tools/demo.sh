#!/usr/bin/env bash
# The demonstration: a working folder made by the world generator, a simulated modem on COM1
# with a logger behind it that calls every minute, and the alarm receiver on that folder (under
# a virtual display when there is none). Stopping the receiver stops the simulator.
#
#   tools/demo.sh BIN_FOLDER [WORK_FOLDER]
#
# BIN_FOLDER holds korvane, linesim and worldgen; WORK_FOLDER defaults to build/demo.
set -euo pipefail
bin=$(cd "$1" && pwd)
workdir=${2:-$(cd "$(dirname "$0")/.." && pwd)/build/demo}

if [[ ! -x "$bin/korvane" ]]; then
  echo "The alarm application is not built yet: only the libraries and tools exist so far."
  exit 0
fi
if [[ ! -f "$workdir/molvey.cfg" ]]; then
  "$bin/worldgen" --demo "$workdir"
fi
# The report the demo logger sends: a lower alarm on channel 1 of the Hill Road reservoir.
printf '%s\r\n' "ZNK1 ALARM REPORT 14:30    05/03/19" "DUAL IDENT =NRTH001,X" "ALARM = 09:07" \
  "1 LOWER ALARM" >"$workdir/demo_report.txt"

# The receiver opens its ports about 40 s after it starts; the logger's first call comes after
# that, then one a minute.
"$bin/linesim" --device hayes --link "$workdir/com1" --call ru --first-call 45 --every 60 \
  --report "$workdir/demo_report.txt" >"$workdir/linesim.out" 2>"$workdir/linesim.err" &
sim=$!
receiver=
stop() {
  if [[ -n "$receiver" ]]; then
    pkill -TERM -P "$receiver" 2>/dev/null || true  # the receiver under its virtual display
    kill -TERM "$receiver" 2>/dev/null || true
  fi
  kill -TERM "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The simulator writes its line's name first; the receiver must find the link in place.
for _ in $(seq 50); do [[ -e "$workdir/com1" ]] && break; sleep 0.1; done

echo "Demo working folder: $workdir"
echo "A logger calls COM1 every minute, the first time about 45 s after the start."
cd "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  xvfb-run -a "$bin/korvane" &
else
  "$bin/korvane" &
fi
receiver=$!
wait "$receiver" || status=$?
receiver=
exit "${status:-0}"
