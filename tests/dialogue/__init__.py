"""The dialogue suite: the built program run end to end.

    model.py       the dialogue's texts and a model of what it answers
    harness.py     running the program, the kinds of standard stream, Case,
                   the Runner's checks and the failure reports
    report.py      checks counted and failures said (also for the terminal
                   and Wine console tests)
    fixtures.py    what rows of several tables share: an earlier date.txt,
                   checks of what the folder holds
    suite.py       the groups of rows in the order they run
    *_rows.py      the rows, by what they are about, each with its fixtures
    __main__.py    the command line: python3 tests/dialogue PROGRAM ENCODING

A row is one line of a table: Case("what it shows", Session(...) or Lines(...),
then only what differs from the standard session run through pipes).
"""
