#!/usr/bin/env bash
# Starts the viewer as the parent application would, with a sample session,
# and shows what it wrote to its program log. Runs under Xvfb when there is
# no display.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin

DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
LOG_DIR="$DATA_HOME/OrvaneRemote/Logs"
# The viewer never creates its log folder (the installation does).
mkdir -p "$LOG_DIR"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

echo "Starting: $BIN/orvane-viewer -idhost=123456789 -debug=1 -language=English"
echo "The viewer waits 15 s for its parent's HELLO on its pipe, then exits with code 0."
start=$(date +%s)
set +e
"$BIN/orvane-viewer" -idhost=123456789 -debug=1 -language=English
code=$?
set -e
echo "orvane-viewer exited with code $code after $(( $(date +%s) - start )) s"
log="$LOG_DIR/RAZUvovuv123456789_$(date +%Y%m%d).log"
echo "Program log: $log"
tail -n 5 "$log"
