#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the README pictures from the committed scenario scripts: headless shots and SDL window grabs.
# Usage: scripts/readme_pictures.sh [BUILD_DIR]   (default build-scn; needs xvfb-run and ImageMagick)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build-scn}/voltwing
out=$top/docs/images
clock=1700000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$bin" ] || { echo "readme_pictures: no voltwing at $bin" >&2; exit 2; }
mkdir -p "$out"

# name script frame [clock]: the headless shot of that frame becomes docs/images/scene-NAME.png.
shot() {
    "$bin" --headless --clock "${4:-$clock}" --input "$2" --frames "$3" --shots "$3" \
        --shot-dir "$work" >/dev/null 2>&1
    cp "$work/$(printf %06d "$3").png" "$out/scene-$1.png"
}
scripts=$top/tests/e2e/scripts
shot flight "$scripts/busy.txt" 366          # eight gears, five bullets, the score
shot repair "$top/examples/full-cycle.txt" 350   # the 1.5 KOhm resistor being edited
shot explanation "$scripts/rammed.txt" 280
shot gameover "$scripts/escape.txt" 600
# A practice (its script says so): the second job, straight after the first good check.
shot practice "$scripts/practice.txt" 345 1700000309

# The window: the same scripts cut where the scene should stay, played in real time under
# Xvfb at scale 1, and the screen grabbed once the scene is up.
# name script last-frame seconds [--at CLOCK] [options...]; the settings are a fresh folder's,
# not the user's.
window() {
    name=$1 script=$2 last=$3 seconds=$4 at=$clock
    shift 4
    if [ "${1:-}" = --at ]; then at=$2; shift 2; fi
    awk -v last="$last" '/^#/ || /^practice/ || $1 < last' "$script" > "$work/$name.txt"
    XDG_CONFIG_HOME=$work/config xvfb-run -a -s "-screen 0 640x448x24" sh -c "
        '$bin' --scale 1 --clock $at --input '$work/$name.txt' \
            --frames $(( (seconds + 3) * 60 )) $* >/dev/null 2>&1 &
        sleep $seconds
        import -window root '$out/window-$name.png'
        wait"
}
window flight "$scripts/busy.txt" 100000 6
window repair "$top/examples/full-cycle.txt" 350 8
window explanation "$scripts/rammed.txt" 300 7
window gameover "$scripts/escape.txt" 0 12
window projector "$top/examples/full-cycle.txt" 350 8 --projector   # the legend's brown row
# What was learnt: the practice's game over, after one good check and one wrong one.
window summary "$scripts/practice.txt" 2900 51 --at 1700000309
ls -l "$out"

# The page on a phone held sideways, with its touch controls: the flight scene again, from the
# browser build (scripts/web) in headless Chromium.
site=$top/build-web/site
if [ -f "$site/index.html" ] && [ -d "$top/tests/web/node_modules/playwright-core" ]; then
    node "$top/scripts/readme_page_picture.js" "$site" "$scripts/busy.txt" 366 "$out/page-phone.png"
else
    echo "readme_pictures: no page picture (run scripts/web and tests/web/run first)" >&2
fi
