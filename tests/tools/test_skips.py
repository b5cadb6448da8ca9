"""skips.py over logs as the suites write them: each row a log and the
skips its summary must list.

    pytest-3 tests/tools/test_skips.py
"""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from skips import skips  # noqa: E402

GTEST = """\
[ RUN      ] ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink
./tests/report_test.cpp:61: Skipped
GBK text only
[  SKIPPED ] ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink (0 ms)
[ RUN      ] Gbk.Passes
[       OK ] Gbk.Passes (0 ms)
[==========] 2 tests from 1 test suite ran. (0 ms total)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink
"""
PYTEST = """\
..s.......s                                                              [100%]
SKIPPED [2] test_rows.py:13: they need root, setfacl and setpriv
SKIPPED test_rows.py::test_row[a team share, written as a member]: they need root, setfacl and setpriv
SKIPPED test_rows.py::test_row[date.txt bind-mounted: mount is missing]: mount is missing or not permitted
2 passed, 2 skipped in 1.20s
"""
CTEST_LIST = """\
100% tests passed, 0 tests failed out of 3

The following tests did not run:
\t 52 - ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink (Skipped)
\t 60 - memcheck (Disabled)
Total Test time (real) =   0.02 sec
"""


def verbose(text, number):
    """text as ctest --verbose shows a test's output."""
    return "".join(f"{number}: {line}\n" for line in text.splitlines())


ROWS = [
    ("a GoogleTest case skipped with its message", [GTEST],
     ["ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink: GBK text only"]),
    ("pytest's rows each on a line, pytest's folded line left out", [PYTEST],
     ["test_rows.py::test_row[a team share, written as a member]: they need root, setfacl and setpriv",
      "test_rows.py::test_row[date.txt bind-mounted: mount is missing]: mount is missing or not permitted"]),
    ("a package build's log, ctest --verbose's numbers before each line", [verbose(GTEST, 52) + verbose(PYTEST, 61)],
     ["ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink: GBK text only",
      "test_rows.py::test_row[a team share, written as a member]: they need root, setfacl and setpriv",
      "test_rows.py::test_row[date.txt bind-mounted: mount is missing]: mount is missing or not permitted"]),
    ("ctest's list, its tests told with GoogleTest's reason where a log has one", [CTEST_LIST, GTEST],
     ["ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink: GBK text only", "memcheck: ctest: disabled"]),
    ("a script's check left out", ["manual page: no lint\nSKIPPED lintian on the .deb: lintian is missing\n"],
     ["lintian on the .deb: lintian is missing"]),
    ("the same line in two logs, once", [PYTEST, PYTEST],
     ["test_rows.py::test_row[a team share, written as a member]: they need root, setfacl and setpriv",
      "test_rows.py::test_row[date.txt bind-mounted: mount is missing]: mount is missing or not permitted"]),
    ("Windows' line ends", [GTEST.replace("\n", "\r\n")],
     ["ReportTexts.ANameEndingInALoneLeadByteEndsThereForTheSink: GBK text only"]),
    ("a case that says Skipped in its output but passes", ["./a.cpp:3: Skipped\nno\n[       OK ] A.B (0 ms)\n"], []),
    ("nothing skipped", ["100% tests passed, 0 tests failed out of 3\n... [100%]\n3 passed in 0.1s\n"], []),
]


@pytest.mark.parametrize("logs, listed", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_skips(logs, listed):
    found = skips([log.splitlines(keepends=True) for log in logs])
    assert found == listed, f"listed:\n  " + "\n  ".join(found) + "\nnot:\n  " + "\n  ".join(listed)
