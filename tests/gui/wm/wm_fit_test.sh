#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop program under a window manager: Xvfb with openbox, horix-sim, and lumetra in board
# mode with its board viewer, at 1366x768, at 1366x768 with a 144 dpi font, at 1920x1080 and at
# 3840x2160 scaled by 2. First the probe (the program as lumetra starts it) checks from the
# widgets' geometry that the viewer covers no command button, value or status line of the main
# window and that the Trends window's frame is on the screen; then lumetra itself, starting
# from the places the probe's windows left behind, must have both windows' frames (client area
# and the frame openbox reports) wholly on the screen, the main window's title bar included;
# what does not fit inside a window scrolls there. With a directory as fourth argument, a
# screenshot of each case goes there.
# Usage: wm_fit_test.sh LUMETRA HORIX_SIM PROBE [SHOT_DIR]
set -euo pipefail
lumetra=$1
sim=$2
probe=$3
shots=${4:-}
# In the sanitizer build: what libdbus keeps for the life of an X client is not a leak of ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for tool in Xvfb openbox xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d /tmp/lumetra-wm.XXXXXX)
pids=()
stop_all() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# poll SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds, at most that
# long.
poll() {
  local tries=$(($1 * 10))
  shift
  for ((t = 0; t < tries; t++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The frame of window $1 as "x y w h", from its client area and the extents openbox reports.
frame_of() {
  local info ext l r t b
  info=$(xwininfo -id "$1") || return 1
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [[ -n $ext ]] || return 1
  IFS=, read -r l r t b <<<"$ext"
  local x y w h
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

window_of() {  # name pattern -> the first mapped window with it
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1
}

both_framed() {
  main=$(window_of '^PTP Module Information') && [[ -n $main ]] || return 1
  viewer=$(window_of '^Horix Viewer') && [[ -n $viewer ]] || return 1
  frame_of "$main" >/dev/null && frame_of "$viewer" >/dev/null
}

# The frames no longer move (the same for half a second): the program has placed both windows
# with the frames the window manager reported.
settled_frames=
settled_count=0
settled() {
  local now
  now="$(frame_of "$main") / $(frame_of "$viewer")" || return 1
  if [[ $now == "$settled_frames" ]]; then
    settled_count=$((settled_count + 1))
  else
    settled_frames=$now
    settled_count=0
  fi
  ((settled_count >= 5))
}

run_case() {  # name, screen WxH, environment assignments...
  local name=$1 screen=$2
  shift 2
  local sw=${screen%x*} sh=${screen#*x}
  local dir=$work/$name
  mkdir -p "$dir"

  # A display number nobody else uses: Xvfb picks it and tells it on a descriptor.
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${screen}x24" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  pids+=($!)
  local display=
  read_display() { read -r -t 0.1 -u "$fd" display && [[ -n $display ]]; }
  if ! poll 20 read_display; then
    echo "$name: Xvfb did not start"; cat "$dir/xvfb.log"; exec {fd}>&-; stop_all; return 2
  fi
  exec {fd}>&-
  export DISPLAY=:$display

  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  pids+=($!)
  # openbox is ready once it has claimed the screen.
  if ! poll 30 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
    echo "$name: openbox did not start on :$display"; cat "$dir/openbox.log"; stop_all; return 2
  fi

  "$sim" --dir "$dir" --no-pacing >"$dir/sim.log" 2>&1 &
  pids+=($!)
  if ! poll 20 grep -qs '^control: ' "$dir/sim.log"; then
    echo "$name: horix-sim did not start"; cat "$dir/sim.log"; stop_all; return 2
  fi

  # The windows' remembered places belong to this case alone.
  local config=$dir/config
  if ! env HORIX_DEVICE_DIR="$dir" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb "$@" \
    timeout 120 "$probe" >"$dir/probe.log" 2>&1; then
    fail "$name: the probe found faults"
  fi
  sed "s/^/$name: /" "$dir/probe.log"

  env HORIX_DEVICE_DIR="$dir" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb "$@" "$lumetra" --board 0 >"$dir/lumetra.log" 2>&1 &
  pids+=($!)
  main= viewer= settled_frames= settled_count=0
  if ! poll 30 both_framed; then
    fail "$name: the two windows were not mapped and framed"; cat "$dir/lumetra.log"; stop_all; return
  fi
  if ! poll 10 settled; then
    fail "$name: the windows kept moving: $settled_frames"; stop_all; return
  fi

  local kind frame x y w h
  for kind in main viewer; do
    frame=$(frame_of "${!kind}")
    read -r x y w h <<<"$frame"
    echo "$name: $kind frame ${w}x${h}+${x}+${y} on ${screen}"
    if ((x < 0 || y < 0 || x + w > sw || y + h > sh)); then
      fail "$name: the $kind window's frame ${w}x${h}+${x}+${y} is not wholly on the ${screen} screen"
    fi
    # Not shrunk to nothing: a main window that scrolls still shows a good part of its page.
    if [[ $kind == main ]] && ((w < sw / 4 || h < sh / 4)); then
      fail "$name: the $kind window is only ${w}x${h}"
    fi
  done
  # The viewer is kept above the main window it belongs to.
  if [[ $(xprop -id "$viewer" WM_TRANSIENT_FOR) != *"$(printf '0x%x' "$main")"* ]]; then
    fail "$name: the viewer is not a transient window of the main window"
  fi
  if [[ -n $shots ]] && command -v import >/dev/null; then
    mkdir -p "$shots"
    import -window root "$shots/wm_$name.png"
  fi
  stop_all
}

# A case whose X server, window manager or emulator did not come up (a loaded machine) is set
# up again from nothing, at most three times; what the program does is judged once.
run_case_again() {
  local attempt rc
  for attempt in 1 2 3; do
    rc=0
    run_case "$@" || rc=$?
    ((rc == 2)) || return 0
    echo "$1: setting up again (attempt $((attempt + 1)))"
  done
  fail "$1: the X server, window manager or emulator did not start three times"
}

run_case_again 1366x768 1366x768
run_case_again 1366x768_font144 1366x768 QT_FONT_DPI=144
run_case_again 1920x1080_scale2 1920x1080 QT_SCALE_FACTOR=2
run_case_again 3840x2160_scale2 3840x2160 QT_SCALE_FACTOR=2

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS: both windows wholly on the screen, the viewer over nothing, Trends on the screen in every case"
