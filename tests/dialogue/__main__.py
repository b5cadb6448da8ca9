"""End-to-end dialogue tests: run the built program in a fresh folder with a
given standard input and compare standard output, date.txt and the exit
status byte for byte; a failing row shows what differs, decoded.

usage: python3 tests/dialogue PROGRAM ENCODING [--crlf] [--wrapper CMD] [--timeout S]
           [--peak PEAK_RSS] [--only NAME]... [--list] [--no-heavy] [--no-cut] [--no-trace]

ENCODING is GBK or UTF-8. --crlf expects Windows text mode: line ends in
standard output and date.txt are CR LF. --wrapper runs the program through a
command (wine, valgrind). --only runs exactly the rows it names: a row's
name, or a group's (see dialogue/suite.py); --list prints their names.
"""
import argparse
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/, for the package

from dialogue import suite  # noqa: E402
from dialogue.harness import Options, Runner  # noqa: E402
from dialogue.report import Report  # noqa: E402


def options(argv):
    parser = argparse.ArgumentParser(prog="dialogue")
    parser.add_argument("program")
    parser.add_argument("encoding", choices=["GBK", "UTF-8"])
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--wrapper")
    parser.add_argument("--timeout", type=float, default=5.0)
    parser.add_argument("--peak", help="the peak_rss helper, to measure peak memory")
    parser.add_argument("--only", action="append", help="a row or a group to run; again for more")
    parser.add_argument("--list", action="store_true", help="print the names of the rows, run none")
    parser.add_argument("--verbose", action="store_true", help="name every row that passes too")
    parser.add_argument("--no-trace", action="store_true", help="leave out the rows run under strace")
    parser.add_argument("--hold", help="a Windows program that holds a file open, for --crlf")
    parser.add_argument("--reader", help="a Windows program that reads a file again and again, for --crlf")
    parser.add_argument("--no-heavy", action="store_true")
    parser.add_argument("--no-cut", action="store_true")
    parser.add_argument("--random", type=int, default=200, help="random sessions to run")
    parser.add_argument("--seed", type=int, default=20261222)
    parser.add_argument("--pairs", type=int, default=300, help="sessions to run two at once")
    args = parser.parse_args(argv)
    return args, Options(
        program=args.program, encoding=args.encoding, crlf=args.crlf,
        wrapper=shlex.split(args.wrapper) if args.wrapper else [], timeout=args.timeout, peak=args.peak,
        hold=args.hold and os.path.abspath(args.hold), reader=args.reader and os.path.abspath(args.reader), trace=not args.no_trace, random=args.random,
        seed=args.seed, cut=not args.no_cut, pairs=args.pairs, heavy=not args.no_heavy)


def main(argv):
    args, opts = options(argv)
    try:
        rows = suite.select(suite.groups(opts), args.only)
    except KeyError as e:
        print(f"dialogue: no row or group named {e.args[0]}", file=sys.stderr)
        return 2
    if args.only and not rows:
        print("dialogue: the groups named have no rows for this build", file=sys.stderr)
        return 2
    if args.list:
        for row in rows:
            print(row.name)
        return 0
    report = Report("dialogue", show_passes=args.verbose)
    runner = Runner(opts, report)
    try:
        for row in rows:
            row.run(runner)
    finally:
        runner.close()
    return report.close()


sys.exit(main(sys.argv[1:]))
