#!/usr/bin/env python3
"""Memory bench: the program's resident memory as a user meets it, against a bare Qt window.

On an Xvfb of its own, with the demo site on the build's ports (build/bin/djfetch-demo-site), it
starts the program (build/bin/djfetch, as the user starts it) and reads its resident memory
(VmRSS) 2 s after the start; then it plays three previews as a user would with the keyboard
(Return in the 歌曲ID box, then a new ID and Return, twice), 2 s apart, and reads it again 2 s
after the third. Each round also starts a bare Qt Widgets window of the same size
(build/bin/bare_window_first_paint) and reads its memory 2 s after its start. A warm-up round,
then --runs rounds, alternating; medians, the per-round ratios' medians, and which of the
libraries that make a GPU stack (LLVM, Vulkan, GL, EGL, GStreamer's GL and Vulkan) are mapped.
Needs xvfb and xdotool (apt-get install xvfb xdotool); a machine with the Vulkan drivers
(mesa-vulkan-drivers) and GStreamer's bad plugins (gstreamer1.0-plugins-bad) shows what a
desktop install loads.

  bench/memory_bench.py [--build build] [--runs 7] [--program PATH]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GPU_LIBRARIES = re.compile(r"libLLVM|libvulkan|libGL\.|libGLX|libEGL|libgstgl|libgstvulkan|libgbm")
SONG_IDS = ["116717", "116718", "116719"]


def start_xvfb():
    for display in range(140, 190):
        if os.path.exists(f"/tmp/.X11-unix/X{display}") or os.path.exists(f"/tmp/.X{display}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                return server, f":{display}"
            time.sleep(0.02)
        server.kill()
    sys.exit("no free display for Xvfb")


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def gpu_libraries(pid):
    found = set()
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if GPU_LIBRARIES.search(path):
                found.add(os.path.basename(path))
    return found


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True, stdout=subprocess.DEVNULL)


def window_of(pid, env):
    for _ in range(200):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=env, capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    sys.exit("the program showed no window")


def program_round(binary, env):
    started = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(proc.pid, env)
        time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
        at_start = resident_mib(proc.pid)
        libraries_at_start = gpu_libraries(proc.pid)
        xdotool(env, "windowfocus", "--sync", window)
        for index, song in enumerate(SONG_IDS):
            if index > 0:
                xdotool(env, "key", "ctrl+a")
                xdotool(env, "type", song)
            xdotool(env, "key", "Return")
            time.sleep(2.0)
        after_previews = resident_mib(proc.pid)
        libraries = gpu_libraries(proc.pid)
        decoding = any("libgstlibav" in line or "libavcodec" in line for line in open(f"/proc/{proc.pid}/maps"))
    finally:
        proc.terminate()
        proc.wait()
    return at_start, after_previews, libraries_at_start, libraries, decoding


def bare_round(binary, env):
    started = time.monotonic()
    bare_env = dict(env, DJFETCH_BENCH_SETTLE_MS="60000")  # stays up until read
    proc = subprocess.Popen([binary], env=bare_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window_of(proc.pid, env)
        time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
        return resident_mib(proc.pid)
    finally:
        proc.terminate()
        proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--program", help="another build of the program to measure")
    args = parser.parse_args()
    program = args.program or os.path.join(args.build, "bin", "djfetch")
    bare = os.path.join(args.build, "bin", "bare_window_first_paint")
    site = os.path.join(args.build, "bin", "djfetch-demo-site")
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: apt-get install xvfb xdotool")

    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="memory-bench-"))
    demo = subprocess.Popen([site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    rows = []
    try:
        for index in range(args.runs + 1):
            start, previews, libraries_at_start, libraries, decoding = program_round(program, env)
            bare_mib = bare_round(bare, env)
            if index > 0:  # the first round warms the caches
                rows.append((start, previews, bare_mib))
                print(f"round {index}: {start:.1f} MiB at 2 s, {previews:.1f} MiB after three previews"
                      f"{'' if decoding else ' (no decoder loaded: no preview played?)'}; bare {bare_mib:.1f} MiB",
                      flush=True)
    finally:
        demo.terminate()
        demo.wait()
        server.terminate()
        server.wait()

    start, previews, bare_mib = ([row[i] for row in rows] for i in range(3))
    print(f"{args.runs} alternating rounds after a warm-up, Xvfb {display}")
    print("| resident memory | median | min | max |")
    print("|---|---|---|---|")
    for name, values in (("djfetch, 2 s after start", start), ("djfetch, after three previews", previews),
                         ("bare Qt window, 2 s after start", bare_mib)):
        print(f"| {name} | {statistics.median(values):.1f} MiB | {min(values):.1f} | {max(values):.1f} |")
    print(f"| per-round ratio at 2 s | {statistics.median([s / b for s, b in zip(start, bare_mib)]):.2f}x | | |")
    print(f"| per-round ratio after previews | {statistics.median([p / b for p, b in zip(previews, bare_mib)]):.2f}x | | |")
    print("GPU stack mapped at 2 s:", ", ".join(sorted(libraries_at_start)) or "none")
    print("GPU stack mapped after the previews:", ", ".join(sorted(libraries)) or "none")


if __name__ == "__main__":
    main()
