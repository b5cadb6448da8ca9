#!/usr/bin/env python3
"""The documentation as it is installed: the operator's and packager's
pages, compressed (the README and the pages on the input, date.txt, the
streams and Windows), none of the developers', and every link of each page
leading to a file that is installed beside it.

usage: python3 tests/installed_docs.py DOCDIR
"""
import gzip
import os
import re
import sys

PAGES = {"README.md.gz", "docs/input.md.gz", "docs/date-file.md.gz", "docs/streams.md.gz",
         "docs/windows.md.gz"}
LINK = re.compile(r"\[([^]\n]*)\]\(([^)\n]*)\)")


def installed_pages(docdir):
    found = set()
    for folder, _, names in os.walk(docdir):
        for name in names:
            if ".md" in name:
                found.add(os.path.relpath(os.path.join(folder, name), docdir))
    return found


def link_faults(docdir, page):
    """Each link of page that leads to no installed file, in words."""
    faults = []
    text = gzip.open(os.path.join(docdir, page)).read().decode("utf-8")
    for label, target in LINK.findall(text):
        target = target.split("#")[0]
        if not target or re.match(r"[a-z]+:", target):
            continue
        path = os.path.normpath(os.path.join(docdir, os.path.dirname(page), target))
        if not os.path.isfile(path):
            faults.append(f"{page}: the link [{label}]({target}) leads to no installed file")
    return faults


def main():
    docdir = sys.argv[1]
    found = installed_pages(docdir)
    faults = []
    if found != PAGES:
        faults.append(f"installed {sorted(found)}, not {sorted(PAGES)}")
    for page in sorted(found & PAGES):
        faults += link_faults(docdir, page)
    for fault in faults:
        print("FAIL:", fault)
    print(f"documentation in {docdir}: {'fine' if not faults else f'{len(faults)} faults'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
