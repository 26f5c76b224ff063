#!/usr/bin/env bash
# Plays the optimised game at 1280x720 under Xvfb the way a player would, with the keyboard (xdotool)
# and up to three virtual pads (tools/contact_sheet_pads.c), pictures every screen and page on the
# way (the splash's logos with tools/contact_sheet_grab.c), and lays the pictures out as contact sheets:
#   build/contact-sheet/shots/NN-name.png   one picture per screen
#   build/contact-sheet/sheet-N.png         twelve pictures a sheet, each labelled with its name
# Needs Xvfb, xdotool, imagemagick, a C compiler and the X11 headers, and installs what is missing;
# build output only, nothing is committed.
# Timings are generous waits on the software renderer; a screen reached late shows in its picture.
set -euo pipefail
cd "$(dirname "$0")/.."
BLASTOVAR_WITH_CONTACT_SHEET=1 ./tools/install-deps.sh
root=$PWD
build=build/release
out=$root/build/contact-sheet
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target blastovar >/dev/null
rm -rf "$out"
mkdir -p "$out/shots"
gcc -shared -fPIC -O1 -o "$out/virtual-pads.so" tools/contact_sheet_pads.c -I tests/support $(sdl2-config --cflags) -ldl
gcc -O2 -o "$out/grab" tools/contact_sheet_grab.c -lX11
fifo=$out/pads.fifo
mkfifo "$fifo"

display=
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x720x24 -noreset >"$out/xvfb.log" 2>&1 &
xvfb=$!
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

count=0
shot() { # name
  count=$((count + 1))
  import -window root "$out/shots/$(printf %02d "$count")-$1.png"
}
# Each key is held for a while: a tap shorter than a frame would be let go before the game looks.
key() {
  local k
  for k in "$@"; do xdotool keydown "$k"; sleep 0.15; xdotool keyup "$k"; sleep 0.35; done
  sleep 0.3
}
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; sleep 0.3; }
pad() { echo "$*" >"$fifo"; }
# Waits (up to 30 s) until the screen shows more than the black of a window still loading.
wait_for_picture() {
  local i
  for i in $(seq 1 100); do
    import -window root "$out/probe.png"
    [ "$(convert "$out/probe.png" -format '%[fx:mean>0.03]' info:)" = 1 ] && return 0
    sleep 0.3
  done
}
# Held long enough to span a frame even when four brawlers slow the software renderer down.
press() { # pad button
  pad button "$1" "$2" 1; sleep 0.4; pad button "$1" "$2" 0; sleep 0.5
}
join_pad() { # pad direction-button: hold the direction and press A
  pad button "$1" "$2" 1; sleep 0.3; press "$1" 0; pad button "$1" "$2" 0; sleep 0.8
}
# SDL's game-controller buttons.
A=0 B=1 START=6 UP=11 DOWN=12 LEFT=13 RIGHT=14

start_game() {
  (cd "$build" && SDL_AUDIODRIVER=dummy LP_NUM_THREADS="${LP_NUM_THREADS:-4}" \
    SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1 BLASTOVAR_SHEET_PADS_FIFO="$fifo" \
    LD_PRELOAD="$out/virtual-pads.so" exec ./blastovar "$@") >>"$out/game.log" 2>&1 &
  game=$!
}
stop_game() {
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  game=
}

# The debug key that runs the match clock out works once the fight has begun; asked until then.
end_match() {
  sleep 8
  for i in $(seq 1 6); do key ctrl+F6; sleep 1.5; done
  sleep 4
}

# Room to match to winners' circle with the keyboard player and the given number of pads joined.
# Starts in the level select with "down" focused.
play_round() { # pads
  key Down Return
  sleep 5
  xdotool keydown Up; sleep 0.3; key x; xdotool keyup Up; sleep 0.5
  local directions=("$LEFT" "$RIGHT" "$DOWN")
  for ((p = 0; p < $1; ++p)); do join_pad "$p" "${directions[$p]}"; done
  key Return
  for ((p = 0; p < $1; ++p)); do press "$p" "$START"; done
  sleep 0.5
  key Return
  end_match
}

# ---- splash, main menu and its pages -----------------------------------------------------------
start_game
# The splash counts frames, not seconds, and its second logo stands for only a second: each new
# picture on the screen after the black of loading is the next logo.
mkdir -p "$out/splash"
"$out/grab" "$out/splash" 4 30
n=0
for name in splash-studio splash-audio-credit splash-logo splash-best-played; do
  n=$((n + 1))
  count=$((count + 1))
  [ -f "$out/splash/0$n.ppm" ] && convert "$out/splash/0$n.ppm" "$out/shots/$(printf %02d "$count")-$name.png"
done
rm -rf "$out/splash"
for p in 0 1 2; do pad attach "$p"; done
sleep 5
shot main-menu
key Right; shot main-menu-options-focused
key Return; sleep 0.5; shot options
key Return; sleep 0.5
key Right Down Return; sleep 0.5; shot credits
key Return; sleep 0.5
key Right Down Down Return; sleep 0.5; shot quit-confirmation
key Return; sleep 0.5

# ---- level select -------------------------------------------------------------------------------
key Return; sleep 4; shot level-select
key Return; shot level-select-next-map
key Up Return; shot level-select-previous-map
key Down Down Return

# ---- registration room, the tutorial's steps with the keyboard player --------------------------
# Two pads join first, so the keyboard player takes the third place, whose dummy stands on the floor
# (the first two places' dummies stand on high platforms that the rockets cannot reach through the
# platforms between).
sleep 5; shot room-empty
join_pad 0 "$LEFT"; shot room-1-player
join_pad 1 "$RIGHT"; shot room-2-players
# The first place's player walks its first steps on its pad: its prompts stand in the top-left
# corner, by the first HUD panel, where the long ones have to move to be read. Pad axes: 0 the left
# stick across, 2 the right stick across, 4 the left trigger.
stick() { # pad axis value seconds rest
  pad axis "$1" "$2" "$3"; sleep "$4"; pad axis "$1" "$2" "$5"; sleep 0.5
}
stick 0 0 32767 0.6 0; shot room-first-place-step-jump
stick 0 4 32767 0.3 -32768; shot room-first-place-step-double-jump
for i in 1 2 3; do pad axis 0 4 32767; sleep 0.3; pad axis 0 4 -32768; sleep 0.1; done
sleep 1; shot room-first-place-step-aim
stick 0 2 32767 0.4 0; sleep 0.5; shot room-first-place-step-fire
xdotool keydown Up; sleep 0.3; key x; xdotool keyup Up; sleep 1
shot room-3-players-step-move
hold d 0.6; shot room-step-jump
key space; sleep 0.6; shot room-step-double-jump
# Jumps in quick succession: the second and third start in the air.
for i in 1 2 3; do xdotool keydown space; sleep 0.3; xdotool keyup space; sleep 0.1; done
sleep 1; shot room-step-aim
xdotool mousemove 300 200; sleep 0.2; xdotool mousemove 320 210; sleep 1; shot room-step-fire
# Rockets that burst on the floor just right of the dummy throw it up and to the left, past the end
# of the floor. The brawler goes left first, to the banner's left part or down by the dummy, where
# nothing stands between it and that floor. Each shot is a held click, as a click shorter than a
# frame goes unseen; the shooting stops when the third place's prompt changes.
hold a 5; sleep 4; hold a 0.5
fire() { xdotool mousemove "$1" "$2" mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.3; }
prompt_look() { import -window root -crop 160x36+430+482 rgb:- | md5sum; }
before=$(prompt_look)
for i in $(seq 1 15); do
  for x in 265 225 185; do
    fire "$x" 645
    [ "$(prompt_look)" != "$before" ] && break 2
  done
done
sleep 1; shot room-step-orbs
# The debug key fills the ultimate meter; the ultimate then leads to the last step.
key ctrl+F3; sleep 1; shot room-step-ultimate
key f; sleep 1.5; shot room-step-ready
join_pad 2 "$DOWN"; shot room-4-players
key Escape; sleep 0.5; shot room-back-popup
key Return; sleep 0.5 # "No"
key Return; sleep 0.5 # ready; the pads are not yet, so this starts nothing
for p in 0 1 2; do press "$p" "$START"; done
sleep 1; shot room-all-ready

# ---- four-player match, the pause menu and its pages --------------------------------------------
press 0 "$START"
sleep 5; shot match-get-ready
# The pause opens only once the fight has begun, after the announcer's countdown.
sleep 12; shot match-4-players
key Escape; shot pause-menu
# In the pause menu Return is the keyboard's Start, which closes the pause: Space selects.
key Down space; shot pause-how-to-play
key space; key Down Down space; shot pause-options
key space; key Down Down Down space; shot pause-credits
key space; key Down Down Down Down space; shot pause-quit-to-menu-confirmation
key space; key Down Down Down Down Down space; shot pause-quit-game-confirmation
key space; key Escape; sleep 0.5
pad detach 2; sleep 1; shot reconnect-popup
pad attach 2; sleep 0.5; press 2 "$A"; sleep 1
end_match; shot winners-circle-4-players

# ---- winners' circle with one to three players ---------------------------------------------------
for pads in 0 1 2; do
  xdotool keydown Escape; sleep 1.2; xdotool keyup Escape; sleep 7
  play_round "$pads"
  shot "winners-circle-$((pads + 1))-players"
done
stop_game

# ---- art viewer and particle editor -------------------------------------------------------------
start_game -a
wait_for_picture; sleep 2; shot art-viewer
stop_game
start_game
wait_for_picture; sleep 8
key ctrl+shift+grave; sleep 0.5; shot debug-menu-bar
xdotool mousemove 197 10 click 1; sleep 0.5; shot debug-graphics-menu
xdotool mousemove 217 102 click 1; sleep 1; shot particle-system-window
stop_game

# ---- the sheets ---------------------------------------------------------------------------------
mapfile -t shots < <(ls "$out/shots"/*.png)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || font=$root/Resource/fonts/Borg.ttf
page=0
for ((i = 0; i < ${#shots[@]}; i += 12)); do
  page=$((page + 1))
  montage -label '%t' -font "$font" -pointsize 18 -fill white -background '#202020' "${shots[@]:i:12}" \
    -tile 3x4 -geometry 640x360+6+6 "$out/sheet-$page.png"
done
echo "contact sheets: $out/sheet-*.png (${#shots[@]} screens)"
