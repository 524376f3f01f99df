#!/usr/bin/env python3
"""Cold start: a fresh process opening a document and writing its first page as PNM, ours (corvane-render) beside
mutool draw, taking turns run by run so that both see the same load on the machine.

    bench/cold-start-beside-mutool.py [--tool T] [--before T [--before-libdir D]] [--dpi 72,150] [--runs 20]
                                      [FILE.pdf ...]

Each run is timed from the spawn to the exit: wall clock, and the CPU time (user and system) that the kernel
accounts to the child. Process start alone is the harness run without a file (it stops at its usage message)
beside `mutool` without arguments. The files default to a few of the Debian documentation PDFs: text set with
Type 1 and TrueType fonts, plots and a reference card. --before times a second build of ours in the same turns
(--before-libdir: the folder its libcorvane is loaded from), for before and after figures from the same minutes.

Prints, per resolution and file, the median wall and CPU milliseconds of each program, the ratio of ours to
mutool's medians, and the median over the files of the per-file ratios.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = '/usr/share/doc'
DEFAULT_FILES = [
    DOC + '/r-doc-pdf/manual/R-intro.pdf',
    DOC + '/r-doc-pdf/manual/R-FAQ.pdf',
    DOC + '/gnuplot/gnuplot.pdf',
    DOC + '/libtasn1-doc/libtasn1.pdf',
    DOC + '/asymptote/asyRefCard.pdf',
    DOC + '/octave/refcard-a4.pdf',
    DOC + '/shared-mime-info/shared-mime-info-spec.pdf',
]


def timed(command, env=None):
    """Wall and CPU milliseconds of one run of the command."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, proc.returncode


class Program:
    def __init__(self, name, start_command, page_command, env=None):
        self.name = name
        self.start_command = start_command
        self.page_command = page_command
        self.env = env

    def command(self, path, dpi):
        return self.start_command if path is None else self.page_command(path, dpi)


def ours(name, tool, libdir=None):
    env = None
    if libdir:
        env = dict(os.environ, LD_LIBRARY_PATH=libdir)
    return Program(name, [tool], lambda path, dpi: [tool, '-r', str(dpi), '-f', '1', '-l', '1', '-o', '/dev/null', path],
                   env)


def mutool():
    return Program('mutool', ['mutool'],
                   lambda path, dpi: ['mutool', 'draw', '-F', 'pnm', '-o', '/dev/null', '-r', str(dpi), path, '1'])


def measure(programs, cases, runs):
    """times[case][program name] = list of (wall, cpu); every program runs once per case in each turn."""
    times = {case: {p.name: [] for p in programs} for case in cases}
    for case in cases:  # one untimed turn, so that the files and libraries are in the page cache
        for p in programs:
            timed(p.command(*case), p.env)
    for turn in range(runs):
        for case in cases:
            order = programs if turn % 2 == 0 else programs[::-1]
            for p in order:
                wall, cpu, rc = timed(p.command(*case), p.env)
                if case[0] is not None and rc != 0:
                    sys.exit('%s failed (exit status %d) on %s' % (p.name, rc, case[0]))
                times[case][p.name].append((wall, cpu))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--tool', default=os.path.join(ROOT, 'build', 'release', 'tools', 'corvane-render'))
    parser.add_argument('--before', help='a second build of the harness, timed in the same turns')
    parser.add_argument('--before-libdir', help='the folder the --before harness loads libcorvane from')
    parser.add_argument('--dpi', default='72,150')
    parser.add_argument('--runs', type=int, default=20)
    parser.add_argument('files', nargs='*')
    args = parser.parse_args()

    programs = [ours('ours', args.tool)]
    if args.before:
        programs.append(ours('before', args.before, args.before_libdir))
    programs.append(mutool())
    files = args.files or [f for f in DEFAULT_FILES if os.path.exists(f)]
    dpis = [int(d) for d in args.dpi.split(',')]
    cases = [(None, 0)] + [(f, dpi) for dpi in dpis for f in files]
    times = measure(programs, cases, args.runs)

    names = [p.name for p in programs]
    print('median of %d runs, ms (wall / CPU); ratio = ours / mutool, on wall and on CPU' % args.runs)
    print('%-34s %5s  ' % ('file', 'dpi') + '  '.join('%15s' % n for n in names) + '   ratio wall  ratio CPU')
    ratios = {}
    for case in cases:
        path, dpi = case
        med = {n: (statistics.median(w for w, _ in times[case][n]), statistics.median(c for _, c in times[case][n]))
               for n in names}
        wall_ratio = med['ours'][0] / med['mutool'][0]
        cpu_ratio = med['ours'][1] / med['mutool'][1]
        ratios.setdefault(dpi, []).append((wall_ratio, cpu_ratio))
        label = 'process start alone' if path is None else os.path.basename(path)
        print('%-34s %5s  ' % (label, dpi or '-') + '  '.join('%7.2f / %5.2f' % med[n] for n in names) +
              '   %10.2f  %9.2f' % (wall_ratio, cpu_ratio))
    for dpi in dpis:
        print('median ratio over the files at %d dpi: wall %.2f, CPU %.2f' %
              (dpi, statistics.median(w for w, _ in ratios[dpi]), statistics.median(c for _, c in ratios[dpi])))


if __name__ == '__main__':
    main()
