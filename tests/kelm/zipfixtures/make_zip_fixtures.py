#!/usr/bin/env python3
"""Writes the zip reader's test archives and the files they hold.

Run it in this folder and commit its output: the tests read the archives and
compare every entry with the file under content/. Three writers make the
archives, so the reader meets their different shapes: Python's zipfile
(stored, deflated, bzip2, an archive comment), Info-ZIP's zip (stored and
deflated chosen per file, a directory entry, encryption) and
`cmake -E tar --format=zip` (deflated entries with data descriptors whose
local headers hold CRC 0 and sizes 0).
"""
import os
import shutil
import subprocess
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "content")
FILES = ["readme.txt", "values/colors.xml", "empty.txt", "noise.bin", "repeat.txt"]


def noise(n):
    # A fixed linear congruential generator: incompressible, and the same on
    # every run, so that compressed data spans several 16 KiB input chunks.
    state = 12345
    out = bytearray()
    for _ in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    return bytes(out)


def write_content():
    shutil.rmtree(CONTENT, ignore_errors=True)
    os.makedirs(os.path.join(CONTENT, "values"))
    texts = {
        "readme.txt": b"Resource package test entry.\nSecond line.\n",
        "values/colors.xml": b"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
        + b"".join(b'    <color name="c%03d">#%06x</color>\n' % (i, i * 0x10101) for i in range(80))
        + b"</resources>\n",
        "empty.txt": b"",
        "noise.bin": noise(17000),
        "repeat.txt": b"".join(b"line %05d of a long and repetitive text\n" % i for i in range(500)),
    }
    for name, data in texts.items():
        with open(os.path.join(CONTENT, name), "wb") as f:
            f.write(data)
    return texts


def python_archives(texts):
    with zipfile.ZipFile(os.path.join(HERE, "python_stored.zip"), "w", zipfile.ZIP_STORED) as z:
        for name in FILES:
            z.writestr(name, texts[name])
        z.comment = b"stored by zipfile"
    with zipfile.ZipFile(os.path.join(HERE, "python_deflated.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("values/"), b"")
        for name in FILES:
            z.writestr(name, texts[name])
        # Names that differ only in letter case or in the path separator: the
        # first one written is the one a lookup finds.
        z.writestr("Dup.txt", texts["readme.txt"])
        z.writestr("DUP.TXT", texts["values/colors.xml"])
        z.writestr("sub/same.txt", texts["readme.txt"])
        z.writestr("sub\\same.txt", texts["values/colors.xml"])
    with zipfile.ZipFile(os.path.join(HERE, "bzip2.zip"), "w") as z:
        z.writestr("readme.txt", texts["readme.txt"], compress_type=zipfile.ZIP_BZIP2)
        z.writestr("repeat.txt", texts["repeat.txt"], compress_type=zipfile.ZIP_DEFLATED)


def tool_archives():
    for name in ["infozip.zip", "encrypted.zip", "cmaketar.zip"]:
        path = os.path.join(HERE, name)
        if os.path.exists(path):
            os.remove(path)
    subprocess.run(["zip", "-q", "-X", "-r", os.path.join(HERE, "infozip.zip"),
                    "readme.txt", "values", "empty.txt", "noise.bin", "repeat.txt"], cwd=CONTENT, check=True)
    subprocess.run(["zip", "-q", "-X", "-P", "secret", os.path.join(HERE, "encrypted.zip"), "readme.txt"],
                   cwd=CONTENT, check=True)
    subprocess.run(["cmake", "-E", "tar", "cf", os.path.join(HERE, "cmaketar.zip"), "--format=zip",
                    "--mtime=2000-01-01", "--"] + sorted(FILES), cwd=CONTENT, check=True)
    # A stub in front of the archive, its offsets left as they were.
    with open(os.path.join(HERE, "infozip.zip"), "rb") as f:
        archive = f.read()
    with open(os.path.join(HERE, "infozip_stub.zip"), "wb") as f:
        f.write(b"#!/bin/sh\n# self-extracting stub\nexit 0\n" + b"\0" * 261 + archive)


if __name__ == "__main__":
    python_archives(write_content())
    tool_archives()
