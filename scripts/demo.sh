#!/usr/bin/env bash
# The main job as far as it goes today: the parent stand-in starts the
# reference host and the viewer as the parent application would, hands the
# viewer HELLO over the pipe, relays the host's signalling (init, offer,
# candidates) to it, sends a few parent commands, and closes it; then shows
# what each side said. The viewer's window does not answer the host yet.
#
# DEMO_INTERACTIVE=1 keeps the session open: type JSON lines for the viewer,
# for example {"command":"GOFOGRD"} or {"command":"DISEXT"} to close it.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$PWD/build/bin

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
LOG_DIR="$DATA_HOME/OrvaneRemote/Logs"
# The viewer never creates its log folder (an installation does).
mkdir -p "$LOG_DIR"
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT

VIEWER_OPTS=(-idhost=123456789 -id=viewer -debug=1 -language=English -device=PC)
HOST="$BIN/orvane-host --engine $PWD/build/engine --id 123456789 --viewer-id viewer --events /dev/null"
echo "== orvane-parent starts: orvane-viewer ${VIEWER_OPTS[*]}"

if [ "${DEMO_INTERACTIVE:-0}" = 1 ]; then
  exec "$BIN/orvane-parent" --auto-ack --ice "stun:127.0.0.1:3478" --host "$HOST" -- "${VIEWER_OPTS[@]}"
fi

log="$LOG_DIR/RAZUvovuv123456789_$(date +%Y%m%d).log"
before=$( [ -f "$log" ] && wc -l < "$log" || echo 0 )
{
  sleep 2
  echo '{"command":"CONTOHOST","computer_name":"demo-host","device":"PC","screen_width":"1280","screen_height":"800","guid_host":"demo-guid"}'
  echo '{"command":"GRPADB","groups":[{"id_group":"1","name_group":"Support"}]}'
  echo 'a line that is not JSON: the viewer logs it and carries on'
  sleep 1
  echo '{"command":"DISEXT"}'
} | "$BIN/orvane-parent" --auto-ack --out "$OUT" --ice "stun:127.0.0.1:3478" --host "$HOST" -- "${VIEWER_OPTS[@]}"
code=$?

echo "== the viewer said on its pipe:"
cat "$OUT"
echo "== orvane-viewer exited with code $code"
this_run=$(tail -n +"$((before + 1))" "$log")
echo "== signalling messages relayed from orvane-host to the viewer: $(grep -c 'DoOnPeerMessage' <<<"$this_run")"
echo "== its program log, $log (this run, last lines):"
tail -n 25 <<<"$this_run"
