#!/usr/bin/env bash
# The main job: a live session on loopback. orvane-parent starts the
# reference host (a generated, moving test desktop) and the viewer, hands the
# viewer HELLO, relays the signalling both ways, and the viewer's window shows
# the host's screen. Without a display everything runs under Xvfb and a
# screenshot of the session is saved and its path printed.
#
# On a display of your own (DISPLAY set and reachable) the session stays open
# until you close the viewer's window. Without one (or with DEMO_SECONDS set)
# it runs for DEMO_SECONDS (default 8) and ends by itself; DEMO_RENDERING
# picks the panel (RenderD2D, the default, or RenderOpenGL); DEMO_RECORD=1
# records the session from its first picture (the record button at the right
# end of the status bar does the same by hand); closing the
# viewer's window (or DEMO_INTERACTIVE=1 and typing {"command":"DISEXT"})
# ends all three programs. The host sends a 440 Hz tone as its system sound
# and the parent enables it, so the viewer plays it on the desktop's sound
# server (DEMO_AUDIO=0: no sound).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$PWD/${BUILD_DIR:-build}/bin

# No display, or one that does not answer: a private X server, and a timed run.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  [ "${DEMO_UNDER_XVFB:-0}" = 1 ] && { echo "demo: the private X server does not answer" >&2; exit 1; }
  DEMO_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
# A person's display: the session lasts until the window is closed, unless a length is asked for.
UNTIL_CLOSED=0
[ "${DEMO_UNDER_XVFB:-0}" != 1 ] && [ -z "${DEMO_SECONDS:-}" ] && UNTIL_CLOSED=1

# Qt wants a private runtime folder; a bare session (root on a build machine) may have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  RUNTIME_TMP=$XDG_RUNTIME_DIR
  export XDG_RUNTIME_DIR
fi
DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
LOG_DIR="$DATA_HOME/OrvaneRemote/Logs"
# The viewer never creates its log folder (an installation does).
mkdir -p "$LOG_DIR"
OUT=$(mktemp)
SHOT=${DEMO_SCREENSHOT:-$PWD/build/demo-session.png}
trap 'rm -f "$OUT"; rm -rf "${RUNTIME_TMP:-}"' EXIT

RECORDINGS="$DATA_HOME/OrvaneRemote/Recordings/"
VIEWER_OPTS=(-idhost=123456789 -id=viewer -debug=1 -language=English -device=PC)
# The host starts with a text on its clipboard; the parent shares this desktop's clipboard with it.
# The host serves the files below build/demo-host-files ("C:\Shared\welcome.txt" is C/Shared/welcome.txt).
HOST_FILES=$PWD/build/demo-host-files
mkdir -p "$HOST_FILES/C/Shared"
printf 'A file on the host, fetched by the viewer for the parent.\n' > "$HOST_FILES/C/Shared/welcome.txt"
HOST="$BIN/orvane-host --id 123456789 --viewer-id viewer --events $PWD/build/demo-host-input.jsonl --files $HOST_FILES --clipboard 'Copied on the host: hello from orvane-host'"
AUDIO=(--set "SystemAudioEnabled=${DEMO_AUDIO:-1}")
[ "${DEMO_AUDIO:-1}" = 1 ] && HOST="$HOST --audio tone"
# A build machine has no sound server: then a private one with a silent output
# is started for the session, and what the viewer played into it is measured.
PULSE_DIR=""
if [ "${DEMO_AUDIO:-1}" = 1 ] && command -v pulseaudio >/dev/null && ! pactl info >/dev/null 2>&1; then
  PULSE_DIR=$(mktemp -d)
  env HOME="$PULSE_DIR" XDG_RUNTIME_DIR="$PULSE_DIR" XDG_CONFIG_HOME="$PULSE_DIR/config" \
    PULSE_RUNTIME_PATH="$PULSE_DIR/pulse" PULSE_STATE_PATH="$PULSE_DIR/state" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disallow-exit \
      --log-target=file:"$PULSE_DIR/pulse.log" \
      -L "module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" \
      -L "module-null-sink sink_name=demo_output rate=48000 channels=2" 2>/dev/null &
  PULSE_PID=$!
  trap 'rm -f "$OUT"; kill "$PULSE_PID" 2>/dev/null; rm -rf "$PULSE_DIR" "${RUNTIME_TMP:-}"' EXIT
  for _ in $(seq 100); do [ -S "$PULSE_DIR/native" ] && break; sleep 0.1; done
  export PULSE_SERVER="unix:$PULSE_DIR/native"
  echo "== no sound server here: a private one ($PULSE_SERVER) with a silent output stands in"
  # Two seconds of what reaches the output, once the session plays.
  ( sleep 5; timeout 2 parec -d demo_output.monitor --raw --format=s16le --channels=1 --rate=8000 \
      > "$PULSE_DIR/heard.raw" 2>/dev/null || true ) &
fi
echo "== orvane-parent starts orvane-host and: orvane-viewer ${VIEWER_OPTS[*]}"

if [ "${DEMO_INTERACTIVE:-0}" = 1 ]; then
  exec "$BIN/orvane-parent" --auto-ack --clipboard --ice "stun:127.0.0.1:3478" --set "RecordingPath=$RECORDINGS" \
    "${AUDIO[@]}" --host "$HOST" -- "${VIEWER_OPTS[@]}"
fi

log="$LOG_DIR/RAZUvovuv123456789_$(date +%Y%m%d).log"
before=$( [ -f "$log" ] && wc -l < "$log" || echo 0 )
rm -f "$SHOT"
{
  # A file the host offered on its clipboard: the parent asks the viewer to fetch it.
  sleep 4
  printf '{"command":"RECLFI","namefile":"C:\\\\Shared\\\\welcome.txt","filesize":"%s"}\n' \
    "$(stat -c %s "$HOST_FILES/C/Shared/welcome.txt")"
  if [ "$UNTIL_CLOSED" = 1 ]; then
    echo "== the session is open: close the viewer's window to end it" >&2
  else
    sleep "$(( ${DEMO_SECONDS:-8} > 4 ? ${DEMO_SECONDS:-8} - 4 : 1 ))"
    echo '{"command":"DISEXT"}'
  fi
} | "$BIN/orvane-parent" --auto-ack --clipboard --out "$OUT" --screenshot "$SHOT" --ice "stun:127.0.0.1:3478" \
      --set "Rendering=${DEMO_RENDERING:-RenderD2D}" --set "dbuserpath=$DATA_HOME/OrvaneRemote/" \
      --set "RecordingPath=$RECORDINGS" --set "autoRecordingSession=${DEMO_RECORD:-0}" "${AUDIO[@]}" \
      --host "$HOST" -- "${VIEWER_OPTS[@]}"
code=$?

echo "== the viewer said on its pipe (commands):"
grep -o '"command":"[A-Za-z]*"' "$OUT" | sort | uniq -c
echo "== file transfers the viewer reported (FILETRANS):"
grep '"command":"FILETRANS"' "$OUT" | grep -o '"FileName":"[^"]*".*"status":"[A-Z]*"' | sort -u || echo "(none)"
fetched="${TMPDIR:-/tmp}/OrvaneRemoteTemp/welcome.txt"
[ -f "$fetched" ] && echo "== fetched from the host: $fetched: $(cat "$fetched")"
echo "== orvane-viewer exited with code $code"
this_run=$(tail -n +"$((before + 1))" "$log")
echo "== the viewer's program log, $log (this run, last lines):"
tail -n 12 <<<"$this_run"
echo "== the host's sound (the WebRTC client's log):"
grep -h -E 'FAdm|DoAddRemoteStream|MuteRemoteSystemAudio' "$LOG_DIR"/KEST_Client"$(date +%Y%m%d)".log 2>/dev/null | tail -n 4 || echo "(no client log)"
if [ -n "$PULSE_DIR" ] && [ -s "$PULSE_DIR/heard.raw" ]; then
  echo "== what the viewer played (2 s from the sound server's output):"
  od -An -v -td2 -w2 "$PULSE_DIR/heard.raw" | awk '{ v = $1; a += (v < 0 ? -v : v);
      if (NR > 1 && ((p < 0 && v >= 0) || (p >= 0 && v < 0))) z++; p = v }
    END { if (NR) printf "%d samples at 8 kHz, mean level %d of 32768, about %d Hz\n", NR, a / NR, z / 2 / (NR / 8000) }'
fi
DB="$DATA_HOME/OrvaneRemote/orvane_remote_db.s3db"
if command -v sqlcipher >/dev/null && [ -f "$DB" ]; then
  echo "== the history row in $DB (encrypted; read with the sqlcipher tool and the password):"
  printf "PRAGMA key='%s';\nSELECT Host_id, Host_computername, Last_connection_datetime, Last_connection_duration, length(screenshot) AS thumbnail_bytes FROM History;\n" \
    "${ORVANE_DB_PASSWORD:-k7#Wq!m2Rz}" | sqlcipher -header "$DB" | tail -n +2
fi
if [ -f "$SHOT" ]; then
  echo "== screenshot of the live session: $SHOT"
else
  echo "== no screenshot was taken (did the viewer connect?)"
fi
if [ "${DEMO_RECORD:-0}" = 1 ]; then
  rec=$(ls -t "$RECORDINGS"123456789/*/*.wmv 2>/dev/null | head -n 1 || true)
  echo "== the session's recording: ${rec:-none was written}"
  if [ -n "$rec" ] && command -v ffprobe >/dev/null; then
    ffprobe -v error -show_entries stream=codec_name,width,height:format=format_name,duration -of compact "$rec"
  fi
fi
