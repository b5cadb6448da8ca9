"""The documentation as it is installed, in the folder --docdir names:
the operator's README and the pages on the input, date.txt and the
streams, compressed; none of the developers' pages, nor the one on Windows
(its Wine and its zip's build), of no use where Linux or macOS installs
it; every link of each page leading to a file that is installed beside
it; and the README an operator's, with no build steps.

The cases marked installed_docs, with the dialogue suite's options:

    pytest-3 tests/dialogue/test_installed_docs.py -m installed_docs --program=PROGRAM --encoding=UTF-8 \
        --docdir=DOCDIR
"""
import gzip
import os
import re

import pytest

PAGES = ["README.md.gz", "docs/input.md.gz", "docs/date-file.md.gz", "docs/streams.md.gz"]
pytestmark = pytest.mark.installed_docs
LINK = re.compile(r"\[([^]\n]*)\]\(([^)\n]*)\)")


@pytest.fixture(scope="module")
def docdir(pytestconfig):
    folder = pytestconfig.getoption("docdir")
    if not folder:
        pytest.skip("the installed documentation's cases need --docdir=DOCDIR, the folder it is installed in")
    return folder


def text_of(docdir, page):
    path = os.path.join(docdir, page)
    if not os.path.isfile(path):
        pytest.fail(f"{page} is not installed in {docdir}")
    return gzip.open(path).read().decode("utf-8")


def test_the_operators_pages_alone_are_installed(docdir):
    found = set()
    for folder, _, names in os.walk(docdir):
        for name in names:
            if ".md" in name:
                found.add(os.path.relpath(os.path.join(folder, name), docdir))
    assert found == set(PAGES), (f"installed beside them: {sorted(found - set(PAGES))}; "
                                 f"missing: {sorted(set(PAGES) - found)}")


@pytest.mark.parametrize("page", PAGES)
def test_every_link_leads_to_an_installed_file(docdir, page):
    faults = []
    for label, target in LINK.findall(text_of(docdir, page)):
        target = target.split("#")[0]
        if not target or re.match(r"[a-z]+:", target):
            continue
        path = os.path.normpath(os.path.join(docdir, os.path.dirname(page), target))
        if not os.path.isfile(path):
            faults.append(f"{page}: the link [{label}]({target}) leads to no installed file")
    assert not faults, "\n".join(faults)


def test_the_readme_is_the_operators(docdir):
    text = text_of(docdir, "README.md.gz")
    builds = [line for line in text.splitlines() if re.search(r"\b(cmake|cpack|ctest|tests/|sudo)\b", line)]
    assert not builds, "the installed README has build steps:\n" + "\n".join(builds)
    told = {"how to start it": "~/contest && contest", "date.txt": "date.txt", "the manual page": "man contest",
            "exit status 0": "- 0:", "exit status 1": "- 1:", "exit status 130": "- 130:"}
    untold = [what for what, words in told.items() if words not in text]
    assert not untold, f"the installed README does not tell {', '.join(untold)}"
