#!/usr/bin/env bash
# Fails when a module includes a header of a module above it (see docs/ARCHITECTURE.md, "Layers").
# Each folder lists the product folders whose headers it may include; anything else under a product
# folder is a layering fault. Library headers (<...>, libwebrtc's own folders) are not checked.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [app]="app platform"
  [pipe]="pipe app platform"
  [rtc]="rtc app platform"
  [session]="session rtc app platform"
  [transfer]="transfer session rtc app platform"
  [store]="store app platform"
  [viewer]="viewer transfer store session rtc pipe app platform"
  [ui]="ui viewer transfer store session rtc pipe app platform"
  [host]="host transfer session rtc pipe app platform"
  [parent]="parent pipe app platform"
  [engine]="engine"
  [recorder]="recorder"
)
product="platform app pipe rtc session transfer store viewer ui host parent engine recorder"

# The few headers that are interfaces rather than modules: the engine's and the recorder's C
# interfaces may be included by the code that loads them.
interface_ok() {
  case "$1" in
    engine/kest_api.h) return 0 ;;
    recorder/video_rec_api.h) return 0 ;;
  esac
  return 1
}

faults=0
for dir in $product; do
  [ -d "$dir" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    lineno=${rest%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${rest#*:}")
    top=${header%%/*}
    [ "$top" = "$header" ] && continue                # a header next to the file
    [[ " $product " == *" $top "* ]] || continue      # not a product folder (a library's own)
    # The viewer program's entry point sits in app/ but is the top of the stack.
    [ "$file" = "app/main.cpp" ] && continue
    [[ " ${allowed[$dir]} " == *" $top "* ]] && continue
    interface_ok "$header" && continue
    echo "layering: $file:$lineno includes $header ($dir may include: ${allowed[$dir]})"
    faults=$((faults + 1))
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$dir" --include='*.cpp' --include='*.h' --include='*.c')
done

if [ "$faults" -ne 0 ]; then
  echo "layering: $faults include(s) point upwards"
  exit 1
fi
echo "layering: every include points down or sideways"
