#!/usr/bin/env python3
"""Memory of a process and its descendants, printed as "<processes> <PSS kB> <PSS alone kB>".

PSS as the kernel counts it (/proc/<pid>/smaps_rollup) splits every shared page among all processes
mapping it, other programs' included: the same tree reads tens of MB lower while other WebKit or
Chromium processes run on the machine. "Alone" splits each page among the tree's own mappings only
(page frames from /proc/<pid>/pagemap), which is what the tree costs whatever else runs. Page frame
numbers need CAP_SYS_ADMIN; without it "alone" is printed as "-".
Usage: tree_pss.py <pid>
"""

import os
import sys
from array import array
from collections import Counter

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1
CHUNK = 1 << 16  # pagemap entries read at a time: reserved address ranges can span gigabytes


def tree(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()  # the command name may hold spaces
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children.get(pid, []))
    return found


def kernel_pss(pid: int) -> int | None:
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def resident_frames(pid: int) -> list[int]:
    """The page frame of every resident page the process maps (one entry per mapping)."""
    frames: list[int] = []
    with open(f"/proc/{pid}/smaps") as smaps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        start = end = 0
        for line in smaps:
            head = line.split(maxsplit=1)[0]
            if "-" in head and not head.endswith(":"):
                low, high = head.split("-")
                start, end = int(low, 16), int(high, 16)
            elif head == "Rss:" and int(line.split()[1]) > 0:
                pagemap.seek(start // PAGE * 8)
                for page in range(start // PAGE, end // PAGE, CHUNK):
                    entries = array("Q", pagemap.read(min(CHUNK, end // PAGE - page) * 8))
                    frames.extend(entry & PFN_MASK for entry in entries if entry & PRESENT)
    return frames


def main() -> None:
    pids = tree(int(sys.argv[1]))
    counted, total = 0, 0
    for pid in pids:
        kb = kernel_pss(pid)
        if kb is not None:
            counted, total = counted + 1, total + kb

    alone = "-"
    try:
        per_process = [resident_frames(pid) for pid in pids if os.path.exists(f"/proc/{pid}")]
        if any(frame for frames in per_process for frame in frames):  # all zero: no permission
            mappings = Counter(frame for frames in per_process for frame in frames)
            share = sum(1 / mappings[frame] for frames in per_process for frame in frames)
            alone = str(round(share * PAGE / 1024))
    except OSError:
        pass  # a process ended while being read; the kernel's figure stands alone
    print(counted, total, alone)


if __name__ == "__main__":
    main()
