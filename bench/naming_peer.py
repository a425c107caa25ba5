#!/usr/bin/python3
"""naming_peer.py TASKS: the peer of naming_bench, the work of 按曲名命名 done as a careful script
would: for each line of TASKS (UTF-8, tab-separated: file, stem, title, artist, genre) it renames
the file to the first free "stem (n).ext" beside it, copies it to a hidden file, tags the copy
with mutagen, fdatasyncs it and renames it over. Prints the seconds the loop took (the
interpreter's start and mutagen's import are left out). Needs python3-mutagen (Debian).
"""
import os
import shutil
import sys
import time

from mutagen.mp4 import MP4


def free_name(folder, stem, extension):
    attempt = 1
    while True:
        suffix = "" if attempt == 1 else f" ({attempt})"
        target = os.path.join(folder, stem + suffix + extension)
        if not os.path.lexists(target):
            return target
        attempt += 1


def main():
    with open(sys.argv[1], encoding="utf-8") as lines:
        tasks = [line.rstrip("\n").split("\t") for line in lines if line.strip()]
    start = time.perf_counter()
    for path, stem, title, artist, genre in tasks:
        folder, name = os.path.split(path)
        extension = os.path.splitext(name)[1]
        target = free_name(folder, stem, extension)
        os.rename(path, target)
        copy = os.path.join(folder, f".peer-tags-{os.getpid()}{extension}")
        shutil.copyfile(target, copy)
        tags = MP4(copy)
        tags["\xa9nam"] = [title]
        if artist:
            tags["\xa9ART"] = [artist]
        if genre:
            tags["\xa9gen"] = [genre]
        tags.save()
        fd = os.open(copy, os.O_RDONLY)
        try:
            os.fdatasync(fd)
        finally:
            os.close(fd)
        os.rename(copy, target)
    print(f"{time.perf_counter() - start:.6f}")


if __name__ == "__main__":
    main()
