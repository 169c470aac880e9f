#!/usr/bin/env python3
"""The metadata service's index under three attacks, each against a
comparison run in the same go, for every mdindex program given (for example
the parent commit's and this one's), each in `mdindex --build` runs (make or
check the index, save it, end):

  large folder   a restart check after one new folder in a folder of 100,000
                 folders, against a restart check with nothing changed;
  colliding      building, and restarting on, an index of 100,000 folders
                 whose 16-byte names all have one std::hash value (libstdc++),
                 against 100,000 ordinary 16-byte names;
  crafted file   the peak memory of a start on a 512 MiB sparse index file
                 whose check sum is right and which claims as many folders as
                 its bytes could hold, against a start that builds the index.

    bench/hardening/index-attacks.py MDINDEX [MDINDEX ...]

Prints one line per figure. Not part of the test run; it needs about 2 GB of
disk and, for a program before the fixes, some minutes and 2.5 GB of memory.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

MASK = (1 << 64) - 1
MUL = 0xC6A4A7935BD1E995
MUL_INVERSE = pow(MUL, -1, 1 << 64)
SEED = 0xC70F6907  # std::hash's seed in libstdc++


def shift_mix(value):
    return value ^ (value >> 47)


def colliding_names(count):
    """16-byte names with one std::hash value: the state after the second
    block is fixed, and every step before the finish can be undone."""
    start = SEED ^ ((16 * MUL) & MASK)
    target = 0x0123456789ABCDEF
    names = []
    counter = 0
    while len(names) < count:
        first = b"c%07d" % counter
        counter += 1
        first_block = int.from_bytes(first, "little")
        state = ((start ^ ((shift_mix((first_block * MUL) & MASK) * MUL) & MASK)) * MUL) & MASK
        wanted = state ^ ((target * MUL_INVERSE) & MASK)
        second = ((shift_mix((wanted * MUL_INVERSE) & MASK)) * MUL_INVERSE) & MASK
        second_bytes = second.to_bytes(8, "little")
        if b"\0" in second_bytes or b"/" in second_bytes:
            continue
        names.append(first + second_bytes)
    return names


def timed_run(program, scope, index_file):
    """Wall seconds and peak KiB of one `mdindex --build`, with its figures."""
    environment = dict(os.environ, PLATFORM_METADATA_SCOPE=scope)
    started = time.monotonic()
    process = subprocess.Popen([program, "--build", "--index-file", index_file],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    output = process.stdout.read().decode()
    errors = process.stderr.read().decode().strip()
    figures = dict(line.split(" ", 1) for line in output.splitlines() if " " in line)
    return {"seconds": seconds, "peak_kib": usage.ru_maxrss, "status": os.waitstatus_to_exitcode(status),
            "prepared": float(figures.get("prepare_seconds", "nan")), "by": figures.get("prepared_by", "-"),
            "errors": errors}


def make_folders(parent, names):
    os.mkdir(parent)
    descriptor = os.open(parent, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            os.mkdir(name, dir_fd=descriptor)
    finally:
        os.close(descriptor)


def settle():
    # The index trusts no modification time within two seconds of a read.
    time.sleep(2.5)


def crafted_index(valid_file, crafted_file, size):
    """A file of `size` bytes with the header of a valid one, a folder count
    that fills the rest at 15 bytes a folder, zeros (a hole) and a right sum."""
    with open(valid_file, "rb") as file:
        valid = file.read()
    at = 8 + 4
    for _ in range(2):  # roots, then mount points
        (count,) = struct.unpack_from("<I", valid, at)
        at += 4
        for _ in range(count):
            (length,) = struct.unpack_from("<I", valid, at)
            at += 4 + length
    header = valid[:at]
    folders = (size - 8 - len(header) - 8) // 15
    header += struct.pack("<Q", folders)
    total_sum = 0xCBF29CE484222325
    for byte in header:
        total_sum = ((total_sum ^ byte) * 0x100000001B3) & MASK
    zeros = size - 8 - len(header)
    total_sum = (total_sum * pow(0x100000001B3, zeros, 1 << 64)) & MASK  # a zero byte only multiplies
    with open(crafted_file, "wb") as file:
        file.write(header)
        file.truncate(len(header) + zeros)
        file.seek(len(header) + zeros)
        file.write(struct.pack("<Q", total_sum))
    return folders


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    programs = [os.path.abspath(p) for p in sys.argv[1:]]
    work = tempfile.mkdtemp(prefix="index-attacks-")
    try:
        large = os.path.join(work, "large")
        os.mkdir(large)
        make_folders(os.path.join(large, "many"), (b"%08d" % i for i in range(100000)))
        colliding = os.path.join(work, "colliding")
        plain = os.path.join(work, "plain")
        os.mkdir(colliding)
        os.mkdir(plain)
        make_folders(os.path.join(colliding, "names"), colliding_names(100000))
        make_folders(os.path.join(plain, "names"), (b"p%015d" % i for i in range(100000)))
        small = os.path.join(work, "small")
        os.makedirs(os.path.join(small, "a", "b"))
        settle()

        for number, program in enumerate(programs):
            label = f"[{number}] {program}"
            index = lambda name: os.path.join(work, f"{number}-{name}.index")

            # A folder of 100,000 folders and one more.
            timed_run(program, large, index("large"))
            unchanged = timed_run(program, large, index("large"))
            os.mkdir(os.path.join(large, "many", f"new-{number}"))
            one_new = timed_run(program, large, index("large"))
            print(f"{label} large folder: restart check unchanged {unchanged['prepared']:.2f} s, "
                  f"with one new folder {one_new['prepared']:.2f} s "
                  f"({one_new['prepared'] / unchanged['prepared']:.1f}x)", flush=True)

            # 100,000 names of one hash against 100,000 ordinary ones.
            figures = {}
            for tree, scope in (("plain", plain), ("colliding", colliding)):
                built = timed_run(program, scope, index(tree))
                restarted = timed_run(program, scope, index(tree))
                figures[tree] = (built["prepared"], restarted["prepared"], restarted["by"])
            (plain_build, plain_restart, _), (hit_build, hit_restart, hit_by) = figures["plain"], figures["colliding"]
            print(f"{label} colliding names: build {hit_build:.2f} s against {plain_build:.2f} s "
                  f"({hit_build / plain_build:.1f}x), restart ({hit_by}) {hit_restart:.2f} s against "
                  f"{plain_restart:.2f} s ({hit_restart / plain_restart:.1f}x)", flush=True)

            # A crafted 512 MiB file against a plain build of the same scope.
            fresh = timed_run(program, small, index("small"))
            crafted = index("crafted")
            claimed = crafted_index(index("small"), crafted, 512 << 20)
            attacked = timed_run(program, small, crafted)
            print(f"{label} crafted file: 512 MiB claiming {claimed} folders: peak {attacked['peak_kib'] / 1024:.0f} MiB "
                  f"({attacked['by']}, {attacked['seconds']:.1f} s) against {fresh['peak_kib'] / 1024:.0f} MiB "
                  f"for a build ({attacked['peak_kib'] / fresh['peak_kib']:.1f}x)", flush=True)
            os.remove(crafted)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
