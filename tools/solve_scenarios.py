#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Finds controller scripts for the end-to-end runs: plays a script headless, tells the scene of each shot.
"""Usage:
  solve_scenarios.py timeline SCRIPT FIRST LAST [STEP]   scene of every STEP-th frame, and the log
  solve_scenarios.py changes SCRIPT LAST                 the frames where the scene changes
  solve_scenarios.py shot SCRIPT FRAME... --out DIR      keep these shots for a person to look at

The program is $VOLTWING (default build-scn/voltwing). The run uses the same fixed clock as the committed tests (--clock, default 1700000000). The
scene is read from the picture: the repair's green panel, the score's title colour, the
explanation's text at the left margin, the game-over text further right.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("VOLTWING", os.path.join(HERE, "..", "build-scn", "voltwing"))
CLOCK = os.environ.get("VOLTWING_CLOCK", "1700000000")

PANEL = (18, 125, 21)
TITLE = (85, 26, 139)
WIDTH, HEIGHT = 640, 448


def run(script, last, shots, shot_dir):
    """Runs the game for `last` frames with the script file; returns its console log."""
    args = [BINARY, "--headless", "--clock", CLOCK, "--frames", str(last)]
    if script:
        args += ["--input", script]
    if shots:
        args += ["--shots", ",".join(str(s) for s in shots), "--shot-dir", shot_dir]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("voltwing failed (%d): %s" % (done.returncode, done.stderr.strip()))
    return done.stdout


def pixels(path):
    """The shot as rows of (r, g, b), decoded by ImageMagick."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    if len(raw) != WIDTH * HEIGHT * 3:
        sys.exit("%s: not a %dx%d picture" % (path, WIDTH, HEIGHT))
    return raw


def at(raw, x, y):
    i = (y * WIDTH + x) * 3
    return tuple(raw[i:i + 3])


def count(raw, x0, y0, x1, y1, rgb):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if at(raw, x, y) == rgb)


def bright(raw, x0, y0, x1, y1):
    """Pixels of white text: the font's anti-aliasing leaves few exactly white."""
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(at(raw, x, y)) > 180)


def scene(raw):
    if at(raw, 12, 430) == PANEL and at(raw, 300, 20) == PANEL:
        return "repair"
    if count(raw, 200, 12, 420, 40, TITLE) > 20:
        return "flight"
    if bright(raw, 15, 15, 125, 40) > 20:
        return "explanation"
    if bright(raw, 200, 15, 400, 40) > 20:
        return "gameover"
    if count(raw, 200, 200, 400, 240, TITLE) > 20:
        return "loading"
    return "other"


def timeline(script, first, last, step=1):
    frames = list(range(first, last + 1, step))
    with tempfile.TemporaryDirectory() as d:
        log = run(script, last, frames, d)
        scenes = [(f, scene(pixels(os.path.join(d, "%06d.png" % f))))
                  for f in frames if os.path.exists(os.path.join(d, "%06d.png" % f))]
    return log, scenes


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    cmd, script = argv[1], argv[2]
    if cmd == "timeline":
        step = int(argv[5]) if len(argv) > 5 else 1
        log, scenes = timeline(script, int(argv[3]), int(argv[4]), step)
        for f, s in scenes:
            print(f, s)
        print("".join(l + "\n" for l in log.splitlines() if l.startswith(("RIP", "Generating"))))
    elif cmd == "changes":
        last = int(argv[3])
        log, scenes = timeline(script, 1, last, 10)
        # Coarse pass every 10 frames, then every frame around each change.
        marks = [scenes[i][0] for i in range(1, len(scenes)) if scenes[i][1] != scenes[i - 1][1]]
        for m in marks:
            _, fine = timeline(script, m - 10, m)
            for i in range(1, len(fine)):
                if fine[i][1] != fine[i - 1][1]:
                    print("frame %d: %s -> %s" % (fine[i][0], fine[i - 1][1], fine[i][1]))
        print("".join(l + "\n" for l in log.splitlines() if l.startswith(("RIP", "Generating"))))
    elif cmd == "shot":
        out = argv[argv.index("--out") + 1]
        frames = [int(a) for a in argv[3:argv.index("--out")]]
        os.makedirs(out, exist_ok=True)
        run(script, max(frames), frames, out)
        for f in frames:
            p = os.path.join(out, "%06d.png" % f)
            print(p, scene(pixels(p)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except (ValueError, IndexError):
        sys.exit("solve_scenarios: frames must be whole numbers; see --help\n" + __doc__)
    except OSError as e:
        sys.exit("solve_scenarios: %s" % e)
