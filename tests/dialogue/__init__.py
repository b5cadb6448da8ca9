"""The dialogue suite: the built program run end to end.

    model.py       the dialogue's texts and a model of what it answers
    harness.py     the suite's Options, the rows' Case, and the Runner that
                   runs a case and compares all it gives
    text.py        the build's encoding and line ends; what differs, decoded,
                   as a few lines of unified diff
    streams.py     the kinds of standard stream a row gives the program
    machine.py     who the suite runs as, the processes it starts, the
                   kernel settings a row changes (under a lock)
    report.py      checks counted and failures said (also for the terminal
                   and Wine console tests)
    fixtures.py    what rows of several tables share: an earlier date.txt,
                   checks of what the folder holds
    *_rows.py      the rows, by what they are about, each with its fixtures
    suite.py       the groups of rows in the order they run
    __main__.py    the command line: python3 tests/dialogue PROGRAM ENCODING

A row is one entry of a table: Case("what it shows", Session(...) or
Lines(...), then only what differs from the standard session run through
pipes).
"""
