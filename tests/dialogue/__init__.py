"""The dialogue suite: the built program run end to end, under pytest.

    model.py       the dialogue's texts and a model of what it answers
    harness.py     the suite's Options, the rows' Case, and the Runner that
                   runs a row and keeps what its checks found wrong
    text.py        the build's encoding and line ends; what differs, decoded,
                   as a few lines of unified diff
    streams.py     the kinds of standard stream a row gives the program
    machine.py     who the suite runs as, the processes it starts, the
                   kernel settings a row changes (under a lock)
    report.py      checks counted and failures said, for the Wine console
                   test
    test_terminal.py  the program on a pseudo-terminal, pytest's cases
                   marked terminal
    fixtures.py    what rows of several tables share: an earlier date.txt,
                   checks of what the folder holds
    *_rows.py      the rows, by what they are about, each with its fixtures
    suite.py       the groups of rows in the order they run
    conftest.py    the command line's options, and each row a case of
    test_rows.py   test_row named by the row:
                   pytest-3 tests/dialogue --program=PROGRAM --encoding=ENCODING

A row is one entry of a table: Case("what it shows", Session(...) or
Lines(...), then only what differs from the standard session run through
pipes).
"""
