#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The core in Debian's RetroArch, under an Xvfb of its own: RetroArch loads it with no content,
# a screenshot is asked for through RetroArch's network command interface, and the picture must
# be one the headless host shows for the same clock (the frame it matches is printed). Under
# run-ahead, where RetroArch takes no screenshot, the picture is read from its window instead.
# RetroArch runs in a network namespace of its own, so its command port is reachable from
# 127.0.0.1 of that namespace only. Exits 77 (skipped) when RetroArch cannot run here.
#
# Usage: retroarch_e2e.sh CORE VOLTWING DATA WORKDIR INFODIR
# (INFODIR holds the core's voltwing_libretro.info, which tells RetroArch its states are
# deterministic: without it RetroArch offers neither run-ahead nor rewind.)
set -euo pipefail
core=$1 voltwing=$2 data=$3 work=$4 info=$5
skip() { echo "retroarch_e2e: skipped: $*"; exit 77; }
[ -z "${VOLTWING_CORE_SANITIZED:-}" ] ||
    skip "the core is built with the $VOLTWING_CORE_SANITIZED sanitizers, which RetroArch's process lacks"
command -v retroarch >/dev/null || skip "retroarch is not installed (scripts/setup test)"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus-daemon)"
command -v identify >/dev/null || skip "ImageMagick is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
unshare -n true 2>/dev/null || skip "cannot make a network namespace here (needs root or user namespaces)"

rm -rf "$work"
mkdir -p "$work/system" "$work/shots" "$work/headless" "$work/home"
ln -s "$data" "$work/system/voltwing"
cat >"$work/retroarch.cfg" <<CFG
video_driver = "gl"
audio_driver = "null"
audio_enable = "false"
menu_driver = "rgui"
pause_nonactive = "false"
video_gpu_screenshot = "false"
auto_screenshot_filename = "true"
screenshot_directory = "$work/shots"
screenshots_in_content_dir = "false"
system_directory = "$work/system"
savefile_directory = "$work"
savestate_directory = "$work"
core_options_path = "$work/core-options.cfg"
rgui_config_directory = "$work"
config_save_on_exit = "false"
network_cmd_enable = "true"
network_cmd_port = "55355"
stdin_cmd_enable = "false"
menu_show_start_screen = "false"
notification_show_screenshot = "false"
video_font_enable = "false"
core_info_cache_enable = "false"
libretro_info_path = "$info"
libretro_directory = "$(dirname "$core")"
vrr_runloop_enable = "true"
CFG

# Xvfb picks a display number no other X server holds and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$work/display")
[ -n "$display" ] || skip "Xvfb did not start (see $work/xvfb.log)"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config DISPLAY=":$display"
export VOLTWING_CLOCK=1700000000 WORK=$work CORE=$core
# RetroArch gets what a desktop session gives it: an X server and a session bus of its own
# (its gamemode library aborts without a bus), never whatever the machine happens to run.
unset DBUS_SESSION_BUS_ADDRESS
# One session of RetroArch: its configuration plus EXTRA (lines), then PLAN, a list of steps
# said to its command interface: "wait SECONDS", "shot DIR" (a screenshot into DIR), or a
# command to send ("REWIND", ...). RetroArch and whoever talks to it share one namespace, with
# only the loopback device up; the bus is started inside it, since its socket may be in the
# namespace's abstract names.
session() {   # session NAME EXTRA PLAN
    local name=$1
    { cat "$work/retroarch.cfg"; printf '%s\n' "$2"; } >"$work/$name.cfg"
    rm -rf "$work/home"; mkdir -p "$work/home"
    NAME=$name PLAN=$3 unshare -n dbus-run-session -- bash -c '
        ip link set lo up
        retroarch -L "$CORE" --verbose --config "$WORK/$NAME.cfg" >"$WORK/$NAME.log" 2>&1 &
        ra=$!
        for _ in $(seq 100); do
            grep -q "bringing_up_command_interface" "$WORK/$NAME.log" 2>/dev/null && break
            sleep 0.1
        done
        send() { printf %s "$1" >/dev/udp/127.0.0.1/55355; }
        for step in $PLAN; do
            case $step in
            wait:*) sleep "${step#wait:}" ;;
            shot:*)
                # Paused, so that RetroArch, which writes its screenshot in the background
                # from the last picture the core handed over, photographs one not redrawn.
                send PAUSE_TOGGLE
                sleep 0.3
                dir=$WORK/${step#shot:}
                mkdir -p "$dir"
                before=$(ls "$WORK/shots" | wc -l)
                send SCREENSHOT
                for _ in $(seq 50); do
                    [ "$(ls "$WORK/shots" | wc -l)" -gt "$before" ] && break
                    sleep 0.1
                done
                newest=$(ls -t "$WORK/shots"/*.png 2>/dev/null | head -1)
                [ -n "$newest" ] && mv "$newest" "$dir/shot.png"
                send PAUSE_TOGGLE
                ;;
            grab:*)
                # What RetroArch shows, read from the X server rather than asked of RetroArch
                # (1.14 takes no screenshot while it runs ahead). It is paused with its pause
                # key, pressed on its window through the X server: under run-ahead it does not
                # pause for its command interface. Paused, it shows the last picture the core
                # handed over again without running the core; the picture is taken once two
                # grabs 0.2 s apart agree.
                dir=$WORK/${step#grab:}
                mkdir -p "$dir"
                win=
                for _ in $(seq 20); do
                    win=$(xdotool search --onlyvisible --pid $ra 2>/dev/null | head -1) && [ -n "$win" ] && break
                    sleep 0.1
                done
                press() {
                    timeout 5 xdotool windowfocus "$win" && timeout 5 xdotool keydown p &&
                        sleep 0.3 && timeout 5 xdotool keyup p
                }
                grab() { timeout 10 import -window "$win" png24:"$1" 2>>"$dir/errors"; }
                if [ -z "$win" ]; then
                    echo "no window of RetroArch is shown" >"$dir/failed"
                elif ! press 2>>"$dir/errors"; then
                    echo "its pause key could not be pressed ($(tr "\n" " " <"$dir/errors"))" >"$dir/failed"
                else
                    xdotool getwindowgeometry "$win" >"$dir/geometry" 2>&1 || true
                    still=
                    if grab "$dir/grab.png"; then
                        for _ in $(seq 10); do
                            sleep 0.2
                            grab "$dir/again.png" || break
                            cmp -s <(identify -format "%#" "$dir/grab.png") \
                                   <(identify -format "%#" "$dir/again.png") && { still=1; break; }
                            mv "$dir/again.png" "$dir/grab.png"
                        done
                    fi
                    [ -n "$still" ] || [ -s "$dir/failed" ] ||
                        echo "its window $win did not hold still after the pause key, or could not be read ($(tr "\n" " " <"$dir/errors"))" >"$dir/failed"
                    press 2>/dev/null || true
                fi
                ;;
            *x*) n=${step%%x*}; cmd=${step#*x}
                 for _ in $(seq "$n"); do send "$cmd"; sleep 0.02; done ;;
            esac
        done
        send QUIT
        for _ in $(seq 50); do kill -0 $ra 2>/dev/null || break; sleep 0.1; done
        kill $ra 2>/dev/null || true
        wait $ra || true
    '
    if ! grep -q "voltwing: the game's data" "$work/$name.log"; then
        grep -q "Failed to load\|failed" "$work/$name.log" && tail -20 "$work/$name.log"
        echo "retroarch_e2e: RetroArch did not load the core (see $work/$name.log)"
        exit 1
    fi
}

# The frames of the headless run a screenshot is, in order ("" when none).
frames_of() {
    local want
    want=$(identify -format "%#" "$1")
    identify -format "%t %#\n" "$work"/headless/*.png | awk -v w="$want" '$2 == w { print $1 + 0 }'
}

# Plain; with run-ahead (one frame, same instance: a state saved and loaded every frame); with
# rewind (a state every frame, then some seconds stepped back).
session plain "" "wait:2 shot:plain"
session runahead 'run_ahead_enabled = "true"
run_ahead_frames = "1"
run_ahead_secondary_instance = "false"
run_ahead_hide_warnings = "true"
video_fullscreen = "false"
video_scale = "1.0"
video_scale_integer = "true"
aspect_ratio_index = "21"
video_smooth = "false"
video_shader_enable = "false"
input_overlay_enable = "false"
menu_enable_widgets = "false"
input_pause_toggle = "p"' "wait:3 grab:runahead"
session rewind 'rewind_enable = "true"
rewind_granularity = "1"
rewind_buffer_size = "512"' "wait:4 shot:before 100xREWIND shot:rewound"

shot=$(ls "$work"/plain/*.png 2>/dev/null | head -1 || true)
if [ -z "$shot" ]; then
    grep -q -i "glx\|context" "$work/plain.log" && ! grep -q "NetCMD" "$work/plain.log" &&
        skip "RetroArch could not open its video driver on Xvfb"
    echo "retroarch_e2e: no screenshot was written (see $work/plain.log)"
    exit 1
fi
size=$(identify -format "%wx%h" "$shot")
[ "$size" = 640x448 ] || { echo "retroarch_e2e: the screenshot is $size, not the core's 640x448"; exit 1; }

"$voltwing" --headless --clock 1700000000 --frames 900 --data "$data" \
    --shots "$(seq -s, 1 900)" --shot-dir "$work/headless" >/dev/null 2>&1
# RetroArch takes states every frame only where the core's info file says they are
# deterministic, and says so when it will not.
for run in runahead rewind; do
    if grep -q -i "unavailable because this core" "$work/$run.log"; then
        echo "retroarch_e2e: RetroArch refused $run: $(grep -i -m1 "unavailable because" "$work/$run.log")"
        exit 1
    fi
done
# Under run-ahead the picture is the window's contents: the core's picture lands on it 1:1
# (scale 1, square pixels, no smoothing, shader, overlay or messages), paused and held still.
# It is the last picture the core handed over, that of the frame run ahead to.
grabbed=$work/runahead/grab.png
if [ -s "$work/runahead/failed" ] || [ ! -s "$grabbed" ]; then
    echo "retroarch_e2e: no picture was grabbed in the runahead session:" \
         "$(cat "$work/runahead/failed" 2>/dev/null || echo "see $work/runahead.log")"
    exit 1
fi
size=$(identify -format "%wx%h" "$grabbed")
[ "$size" = 640x448 ] ||
    { echo "retroarch_e2e: RetroArch's window under run-ahead is $size, not the core's 640x448"; exit 1; }
cp "$grabbed" "$work/runahead/shot.png"
for run in plain runahead before rewound; do
    what=screenshot
    [ $run = runahead ] && what="window's picture"
    if [ ! -s "$work/$run/shot.png" ]; then
        echo "retroarch_e2e: no screenshot in the $run session"
        exit 1
    fi
    frames=$(frames_of "$work/$run/shot.png")
    if [ -z "$frames" ]; then
        echo "retroarch_e2e: RetroArch's $run $what is no frame of the headless run's first 900"
        exit 1
    fi
    echo "retroarch_e2e: the $run $what is the headless host's frame $(echo $frames | cut -d" " -f1)" \
         "($(echo $frames | wc -w) identical frame(s) match)"
    eval "first_$run=$(echo $frames | cut -d" " -f1) last_$run=$(echo $frames | awk '{print $NF}')"
done
# Rewound, the picture is an earlier frame's than the one before the rewind.
[ "$last_rewound" -lt "$first_before" ] ||
    { echo "retroarch_e2e: rewinding did not go back (frame $first_rewound after $last_before)"; exit 1; }
