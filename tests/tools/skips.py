"""What a test run skipped, and why, found in its logs: one line "WHAT: WHY"
a skipped test or row, in the order the logs have them.

    python3 tests/tools/skips.py LOG...

It reads, each line as it stands or as ctest --verbose shows a test's
output ("12: " before it):
- "SKIPPED WHAT: WHY", as the dialogue suite's pytest says each skipped row
  (tests/dialogue/conftest.py) and the scripts a check they leave out;
- GoogleTest's skipped case: "FILE:LINE: Skipped", its message, then
  "[  SKIPPED ] NAME (N ms)";
- ctest's list of the tests that did not run ("52 - NAME (Skipped)"), for
  those that nothing above names, with ctest's word for it.
A test found twice is listed once, with the first reason found for it; a
line "SKIPPED ..." that stands twice, once.
"""
import re
import sys

PREFIX = re.compile(r"^(?:\d+: )?")
SAID = re.compile(r"^SKIPPED (?!\[)(.+: .+)$")
GTEST_AT = re.compile(r"^\S+:\d+: Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
CTEST_LIST = "The following tests did not run:"
CTEST_ITEM = re.compile(r"^\s+\d+ - (.+) \(([^()]+)\)$")


def skips(logs):
    """The lines "WHAT: WHY" that logs (each an iterable of lines) tell,
    each what once."""
    found, listed = {}, {}
    for lines in logs:
        read(lines, found, listed)
    for what, said in listed.items():
        found.setdefault(what, said)
    return list(found.values())


def read(lines, found, listed):
    """Adds to found what lines say of skips, by the name of what was
    skipped (the whole line where it is said in words), and to listed
    ctest's list."""
    message = None  # a GoogleTest case's message, between "Skipped" and its end
    listing = False
    for raw in lines:
        line = PREFIX.sub("", raw.rstrip("\r\n"), count=1)
        if listing:
            item = CTEST_ITEM.match(raw.rstrip("\r\n"))
            if item:
                listed.setdefault(item.group(1), f"{item.group(1)}: ctest: {item.group(2).lower()}")
                continue
            listing = False
        if raw.startswith(CTEST_LIST):
            listing = True
            continue
        said = SAID.match(line)
        if said:
            found.setdefault(said.group(1), said.group(1))
            continue
        if GTEST_AT.match(line):
            message = []
            continue
        ended = GTEST_SKIPPED.match(line)
        if ended:
            why = " ".join(part for part in (message or []) if part) or "GoogleTest's GTEST_SKIP, with no message"
            found.setdefault(ended.group(1), f"{ended.group(1)}: {why}")
            message = None
            continue
        if message is not None:
            if line.startswith("["):
                message = None  # the case went on: no skip of its own
            else:
                message.append(line.strip())


def main(paths):
    logs = []
    try:
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as log:
                logs.append(log.readlines())
        for said in skips(logs):
            print(said)
        sys.stdout.flush()
    except OSError as error:
        print(f"skips.py: {error.filename or 'standard output'}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
