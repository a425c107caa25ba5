#!/usr/bin/env python3
"""Start-up bench: time from exec to the window's whole first face, the program against a bare Qt window.

Runs both drivers (built in bench/first_paint/) alternately on one Xvfb server of its own: a
warm-up pair, then --runs pairs. Each driver prints the monotonic clock once its first frame is
flushed, and the clock of the first frame whose title text and caption (read back from the X
server) already look as they do --settle-ms later; the bare window's places never change, so
its face is its first frame. Counts the starts whose first frame lacked part of the face. The time counts from just before the exec. Prints medians, minima
and maxima, the per-pair ratios' medians and the resident memory at the first frame and later.

  bench/first_paint_bench.py [--build build] [--runs 8] [--settle-ms 1500] [--program PATH]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    for display in range(90, 140):
        if os.path.exists(f"/tmp/.X11-unix/X{display}") or os.path.exists(f"/tmp/.X{display}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                return server, f":{display}"
            time.sleep(0.02)
        server.kill()
    sys.exit("no free display for Xvfb")


# The window's places that make its face: the title text in the title bar and the caption label.
FACE_PLACES = "30,0,500,32;142,222,136,24"


def run_once(binary, env):
    started = time.monotonic_ns()
    proc = subprocess.Popen([binary], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    out, _ = proc.communicate(timeout=60)
    painted, rss, settled, face, face_frame = None, None, None, None, None
    for line in out.splitlines():
        words = line.split()
        if words[:1] == ["painted"]:
            painted, rss = int(words[1]), int(words[3])
        elif words[:1] == ["settled"]:
            settled = int(words[2])
        elif words[:1] == ["face"]:
            face, face_frame = int(words[1]), int(words[3])
    if painted is None or face is None:
        sys.exit(f"{binary} reported no frame or no face")
    return (painted - started) / 1e6, rss, settled, (face - started) / 1e6, face_frame


def summary(name, values, unit):
    return f"| {name} | {statistics.median(values):.1f} {unit} | {min(values):.1f} | {max(values):.1f} |"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--program", help="another build of the program's driver to time")
    parser.add_argument("--settle-ms", type=int, default=1500,
                        help="the final look of the face (and the resident memory) this long after the first frame")
    args = parser.parse_args()
    program = args.program or os.path.join(args.build, "bin", "djfetch_first_paint")
    bare = os.path.join(args.build, "bin", "bare_window_first_paint")
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is missing: apt-get install xvfb")

    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    env["DJFETCH_BENCH_SETTLE_MS"] = str(args.settle_ms)
    env["DJFETCH_BENCH_FACE"] = FACE_PLACES
    # A runtime dir of its own, so Qt does not warn; no session bus unless the caller has one.
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="first-paint-"))
    results = {"program": [], "bare": []}
    try:
        for index in range(args.runs + 1):
            pair = {}
            for name, binary in (("program", program), ("bare", bare)):
                pair[name] = run_once(binary, env)
            if index > 0:  # the first pair warms the caches
                for name in pair:
                    results[name].append(pair[name])
    finally:
        server.terminate()
        server.wait()

    print(f"{args.runs} alternating pairs after a warm-up pair, Xvfb {display}")
    for title, column in (("start to the whole face (title and caption)", 3), ("start to first frame", 0)):
        ms = {name: [r[column] for r in rows] for name, rows in results.items()}
        ratios = [p / b for p, b in zip(ms["program"], ms["bare"])]
        print(f"| {title} | median | min | max |")
        print("|---|---|---|---|")
        print(summary("djfetch", ms["program"], "ms"))
        print(summary("bare Qt window", ms["bare"], "ms"))
        print(f"| per-pair ratio | {statistics.median(ratios):.2f}x | {min(ratios):.2f} | {max(ratios):.2f} |")
    for name in ("program", "bare"):
        partial = sum(1 for r in results[name] if r[4] != 1)
        print(f"starts of {name} whose first frame lacked part of the face: {partial} of {len(results[name])}")
    for name in ("program", "bare"):
        rss = [r[1] / 1024 for r in results[name]]
        line = f"resident at first frame, {name}: median {statistics.median(rss):.1f} MiB"
        settled = [r[2] / 1024 for r in results[name] if r[2] is not None]
        if settled:
            line += f"; {args.settle_ms} ms later {statistics.median(settled):.1f} MiB"
        print(line)


if __name__ == "__main__":
    main()
