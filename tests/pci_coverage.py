#!/usr/bin/env python3
"""How many of the capabilities in lspci -xxx/-xxxx dumps the examples reach.

Walks each function's standard list (from 34h, 14h in a CardBus bridge) and
its extended list (from 100h, when the dump has those rows), as the
description language's CAPABILITY and EXTCAPABILITY lines do, and counts an
instance (the n-th capability of an ID in one function) as reached when
some description file has a CAPABILITY line for that ID and instance.

    pci_coverage.py EXAMPLES_DIR DUMP...
"""
import collections
import glob
import re
import sys

HEADING = re.compile(r'^(?:[0-9a-fA-F]{4}:)?[0-9a-fA-F]{2}:[0-9a-fA-F]{2}\.[0-7]\b')
ROW = re.compile(r'^([0-9a-fA-F]{2,3}): ((?:[0-9a-fA-F]{2} ?){1,16})\s*$')
LINE = re.compile(r'^\s*(EXT)?CAPABILITY\s+([0-9A-Fa-f]+)(?::(\d+))?\s*(?:;.*)?$', re.I)


def functions(path):
    """(name, bytes) of each function of a dump."""
    name, space = None, None
    for line in open(path, errors='replace'):
        if HEADING.match(line):
            if name and space:
                yield name, space
            name, space = line.split()[0], {}
            continue
        m = ROW.match(line)
        if m and name is not None:
            at = int(m.group(1), 16)
            for i, b in enumerate(m.group(2).split()):
                space[at + i] = int(b, 16)
    if name and space:
        yield name, space


def word(space, at, n):
    return sum(space.get(at + i, 0xFF) << (8 * i) for i in range(n))


def instances(space):
    """(extended, id, instance, offset) of every capability of the function."""
    seen, count = set(), collections.Counter()
    if word(space, 6, 2) & 0x10:
        at = word(space, 0x34 if (space.get(0x0E, 0) & 0x7F) != 2 else 0x14, 1) & 0xFC
        while at >= 0x40 and at not in seen and at in space:  # a dump cut short ends it
            seen.add(at)
            cap = space.get(at, 0xFF)
            count[(False, cap)] += 1
            yield False, cap, count[(False, cap)], at
            at = space.get(at + 1, 0) & 0xFC
    at = 0x100
    while at >= 0x100 and at not in seen and at in space:
        seen.add(at)
        header = word(space, at, 4)
        if header in (0, 0xFFFFFFFF):
            break
        cap = header & 0xFFFF
        count[(True, cap)] += 1
        yield True, cap, count[(True, cap)], at
        at = (header >> 20) & 0xFFC


def described(folder):
    out = set()
    for f in glob.glob(folder + '/*.cfg') + glob.glob(folder + '/*.CFG'):
        for line in open(f, errors='replace'):
            m = LINE.match(line)
            if m:
                out.add((bool(m.group(1)), int(m.group(2), 16), int(m.group(3) or 1)))
    return out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    have = described(sys.argv[1])
    total = reached = 0
    missed = collections.Counter()
    for dump in sys.argv[2:]:
        for name, space in functions(dump):
            for ext, cap, n, at in instances(space):
                total += 1
                if (ext, cap, n) in have:
                    reached += 1
                else:
                    missed['%s %0*Xh:%d' % ('EXTCAPABILITY' if ext else 'CAPABILITY', 4 if ext else 2, cap, n)] += 1
    for what, times in missed.most_common():
        print('not reached: %s (%d)' % (what, times))
    share = 100.0 * reached / total if total else 0.0
    print('%d of %d capability instances reached (%.1f %%)' % (reached, total, share))


if __name__ == '__main__':
    main()
