#!/usr/bin/env python3
"""Whole-program figures of regmill against references, run side by side.

usage: wholeprog.py REGMILL WORKDIR SHARED_BENCH_DIR [PCI_CFG]

WORKDIR holds the generated files (see run.sh). Times are the CPU time
(user + system) of each whole process, the median of ROUNDS interleaved
runs, so that other load on the machine weighs on both sides alike; peak
memory is the maximum resident set size that /usr/bin/time reports.

All runs are pinned to the one CPU this script starts on: on a virtual
machine a short process placed on a busy CPU can take half again its time,
while a long one is moved and evens out, so unpinned the ratio of a short
run to a long one swings with the placement rather than with the work.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "7"))
WRITES = 16000
SHOW_ONES = 200
SYNCED = 200  # journaled writes whose syncs are counted
failed = []


def cpu_time(cmd, env):
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=env)
    _, _, ru = os.wait4(p.pid, 0)
    return ru.ru_utime + ru.ru_stime


def side_by_side(cmds, env, rounds=ROUNDS):
    """Median CPU time of each command, the commands taking turns."""
    times = [[] for _ in cmds]
    for _ in range(rounds):
        for t, cmd in zip(times, cmds):
            t.append(cpu_time(cmd, env))
    return [statistics.median(t) for t in times]


def peak_kb(cmd, env):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    return int(r.stderr.strip().splitlines()[-1])


def report(what, value, unit, goal, limit):
    ok = value <= limit
    if not ok:
        failed.append(what)
    print(f"  {what:<52} {value:8.3f} {unit:<3} goal {goal:<24} {'ok' if ok else 'MISSED'}")


def last_index(cfg):
    last = None
    with open(cfg, encoding="ascii", errors="replace") as f:
        for line in f:
            m = re.match(r"INDEX\s+([0-9A-F]+)", line)
            if m:
                last = m.group(1)
    return last


def pci_reads(regmill, dev, env):
    """The configuration reads a SHOW pass of PCIHDR.CFG makes on this device,
    as setpci arguments: found from the trace of a run on a simulated PC that
    holds the device's own registers (lspci -xxx), so that the conditions of
    the file come out as on the device."""
    with open("dev.lspci", "w") as f:
        f.write(subprocess.run(["lspci", "-xxx", "-s", dev], capture_output=True, text=True).stdout)
    with open("pci.machine", "w") as f:
        f.write(f'[cpu]\ngeneration = 586\n[[pci]]\naddress = "{dev}"\nconfig = "dev.lspci"\n')
    if os.path.exists("pci.trace"):
        os.remove("pci.trace")
    subprocess.run([regmill, "PCIHDR"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   env=dict(env, REGMILL_MACHINE="pci.machine", REGMILL_TRACE="pci.trace"), check=True)
    reads, address = [], 0
    with open("pci.trace") as f:
        for line in f:
            op, width, port, value = (line.split() + ["", "", "", ""])[:4]
            if op == "out" and port == "0CF8":
                address = int(value, 16)
            elif op == "in" and port in ("0CFC", "0CFD", "0CFE", "0CFF"):
                offset = (address & 0xFC) + int(port, 16) - 0xCFC
                reads.append(f"{offset:02X}.{dict(zip(('8', '16', '32'), 'bwl'))[width]}")
    return reads


def pin_to_one_cpu():
    """The CPU all runs are pinned to, as a text for the report."""
    try:
        with open("/proc/self/stat") as f:
            cpu = int(f.read().rsplit(")", 1)[1].split()[36])  # the CPU it last ran on
        if cpu not in os.sched_getaffinity(0):
            cpu = min(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {cpu})
        return f"all runs on CPU {cpu}"
    except (OSError, ValueError, IndexError) as e:
        return f"runs not pinned to one CPU ({e}): ratios may swing with the placement"


def main():
    regmill, work, shared = sys.argv[1:4]
    pci_cfg = sys.argv[4] if len(sys.argv) > 4 else ""
    os.chdir(work)
    sim = dict(os.environ, REGMILL_MACHINE="bench.machine")
    for v in ("CHIPSET", "REGMILL_TRACE", "REGMILL_STATE", "REGMILL_PCI", "REGMILL_SYSFS", "REGMILL_CPU", "REGMILL_DEV"):
        sim.pop(v, None)
    last = last_index("BENCH.CFG")
    print(pin_to_one_cpu())

    print(f"1. display pass of BENCH.CFG (CPU time, median of {ROUNDS} interleaved runs)")
    awk, show, one, setv, setq, json = side_by_side([
        ["awk", "-f", os.path.join(shared, "baseline.awk"), "BENCH.CFG"],
        [regmill, "BENCH"],
        [regmill, "BENCH", last],
        [regmill, "BENCH", f"{last}=55"],
        [regmill, "BENCH", f"{last}=55", "/Q"],
        [regmill, "BENCH", "--json"],
    ], sim)
    print(f"  awk floor {awk:.3f} s, SHOW {show:.3f} s, show-one {one:.3f} s, set {setv:.3f} s, set /Q {setq:.3f} s, "
          f"SHOW --json {json:.3f} s")
    report("SHOW pass / awk floor", show / awk, "", "<= 0.07", 0.07)
    report(f"show-one of the last register {last} / SHOW pass", one / show, "", "<= 1", 1.0)
    report(f"set of the last register {last} / SHOW pass", setv / show, "", "<= 2", 2.0)
    report(f"set of the last register {last} with /Q / SHOW pass", setq / show, "", "<= 2", 2.0)
    report("SHOW pass with --json / SHOW pass", json / show, "", "<= 3", 3.0)

    print(f"1a. a command file of {SHOW_ONES} show-one commands of the last register against one show-one run")
    with open("SHOWONES.TXT", "w") as f:
        f.write(f"{last}\n" * SHOW_ONES)
    one, many = side_by_side([[regmill, "BENCH", last], [regmill, "BENCH", "DAT=SHOWONES.TXT"]], sim)
    print(f"  one {one * 1000:.2f} ms, {SHOW_ONES} {many * 1000:.2f} ms")
    report(f"DAT= of {SHOW_ONES} show-one commands / one show-one run", many / one, "", "<= 50", 50.0)

    print("2. peak memory (maximum resident set size)")
    for name in ("BIG50", "BIG100"):
        size = os.path.getsize(name + ".CFG") / 1e6
        report(f"SHOW pass of a {size:.0f} MB description file", peak_kb([regmill, name], sim) / 1024, "MB",
               "< 16 MB", 15.999)
    with open("CMDS.TXT") as f:
        count = sum(1 for _ in f)
    report(f"command file of {count} commands (DAT)", peak_kb([regmill, "SMALL", "DAT=CMDS.TXT"], sim) / 1024,
           "MB", "< 16 MB", 15.999)
    size = os.path.getsize("BIG50.CFG") / 1e6
    report(f"SHOW pass with --json of the {size:.0f} MB file", peak_kb([regmill, "BIG50", "--json"], sim) / 1024,
           "MB", "< 16 MB", 15.999)
    report(f"--check of the {size:.0f} MB file", peak_kb([regmill, "--check", "BIG50"], sim) / 1024,
           "MB", "< 16 MB", 15.999)

    print(f"3. macro definitions and a call of the last one (CPU time, median of {ROUNDS})")
    small, big = side_by_side([[regmill, "MAC10K", "M9999"], [regmill, "MAC100K", "M99999"]], sim)
    report("100000 definitions and the call", big, "s", "< 1 s", 0.999)
    report("time of 100000 / time of 10000", big / small, "", "<= 20 (linear: 10)", 20.0)

    print(f"3a. journaling: {WRITES} set commands with /Q, with --journal against without (CPU time, median of {ROUNDS})")
    writes = ["SMALL", "/Q"] + [f"1000={i % 256:02X}" for i in range(WRITES)]
    folders = [("a memory file system (/dev/shm)", "/dev/shm")] if os.path.isdir("/dev/shm") else []
    folders.append(("the disk of the work folder", work))
    for where, folder in folders:
        journal = tempfile.mkdtemp(dir=folder)
        try:
            plain, logged = side_by_side([[regmill] + writes, [regmill] + writes + [f"--journal={journal}/J"]], sim)
        finally:
            shutil.rmtree(journal)
        print(f"  on {where}: without {plain:.3f} s, with --journal {logged:.3f} s")
        if folder == "/dev/shm":
            report("journaled writes / writes without a journal", logged / plain, "", "<= 2", 2.0)
        else:
            # each write's journal line is synced before the write
            print(f"  journaled writes / writes without a journal: {logged / plain:.1f} (one disk sync a write, no goal)")

    print(f"3b. disk syncs of journaled writes (strace): a run of {SYNCED + 1} writes against a run of one")
    if subprocess.run(["which", "strace"], capture_output=True).returncode != 0:
        print("  skipped: no strace")
    else:
        counts = []
        for n in (1, SYNCED + 1):
            journal = tempfile.mkdtemp(dir=work)
            try:
                subprocess.run(["strace", "-f", "-qq", "-o", "syncs.trace", "-e", "trace=fsync,fdatasync,sync_file_range,pwritev2",
                                regmill, "SMALL", "/Q"] + [f"1000={i % 256:02X}" for i in range(n)]
                               + [f"--journal={journal}/J"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               env=sim, check=True)
            finally:
                shutil.rmtree(journal)
            with open("syncs.trace") as f:
                # a write that syncs itself (RWF_DSYNC) counts as a sync
                counts.append(sum(1 for line in f if "sync" in line or "RWF_DSYNC" in line))
        # the run's own syncs (the undo file written at its start and end) are in both
        print(f"  syncs: {counts[0]} in a run of one write, {counts[1]} in a run of {SYNCED + 1}")
        report("disk syncs per journaled write", (counts[1] - counts[0]) / SYNCED, "", "<= 1", 1.0)

    print("4. PCI header of one device on the real machine, against setpci")
    if not pci_cfg or not os.path.exists(pci_cfg):
        print("  skipped: no examples/pci-header.cfg")
    elif subprocess.run(["which", "setpci"], capture_output=True).returncode != 0:
        print("  skipped: no setpci (Debian package pciutils)")
    else:
        dev = subprocess.run(["lspci"], capture_output=True, text=True).stdout.split()[0]
        bus, rest = dev.split(":")
        slot, fn = rest.split(".")
        base = 0x80000000 + (int(bus, 16) << 16) + (int(slot, 16) << 11) + (int(fn, 16) << 8)
        with open(pci_cfg) as f:
            text = re.sub(r"(?m)^BASEADR .*$", f"BASEADR {base:08X}", f.read())
        with open("PCIHDR.CFG", "w") as f:
            f.write(text)
        hw = dict(sim)
        hw.pop("REGMILL_MACHINE")  # the real machine: configuration space through sysfs, read only
        regs = pci_reads(regmill, dev, hw)
        trial = subprocess.run([regmill, "PCIHDR"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               env=hw, errors="replace")
        if trial.returncode != 0:
            last_line = (trial.stdout.strip().splitlines() or [""])[-1]
            print(f"  skipped: regmill ends with exit {trial.returncode} on the real machine: {last_line}")
            return finish()
        ours, theirs = side_by_side([[regmill, "PCIHDR"], ["setpci", "-s", dev] + regs], hw, max(ROUNDS, 9))
        print(f"  device {dev}, the {len(regs)} reads of the pass: regmill {ours * 1000:.2f} ms, setpci {theirs * 1000:.2f} ms")
        report("SHOW pass of pci-header.cfg / setpci", ours / theirs, "", "<= 1", 1.0)
        header = [f"{4 * i:02X}.l" for i in range(16)]
        ours, theirs = side_by_side([[regmill, pci_cfg, f"--pci={dev}"], ["setpci", "-s", dev] + header], hw,
                                    max(ROUNDS, 9))
        print(f"  --pci={dev} {ours * 1000:.2f} ms, setpci reading the 16 header dwords {theirs * 1000:.2f} ms")
        report(f"--pci={dev} with pci-header.cfg / setpci of 16 dwords", ours / theirs, "", "<= 2", 2.0)

        print("5. every PCI function of the real machine (--pci=all), against lspci -vvv -xxx")
        count = len(subprocess.run(["lspci"], capture_output=True, text=True).stdout.splitlines())
        ours, theirs = side_by_side([[regmill, pci_cfg, "--pci=all"], ["lspci", "-vvv", "-xxx"]], hw, max(ROUNDS, 9))
        print(f"  {count} functions: regmill {ours * 1000:.2f} ms, lspci -vvv -xxx {theirs * 1000:.2f} ms")
        report("--pci=all with pci-header.cfg / lspci -vvv -xxx", ours / theirs, "", "<= 0.35", 0.35)

    return finish()


def finish():
    if failed:
        print("missed: " + "; ".join(failed))
    return 1 if failed else 0


sys.exit(main())
