"""Each row of the suite, a case named by the row (see conftest.py): it
fails with what its checks found wrong, decoded."""
import pytest


def test_row(row, runner):
    problems = runner.verdict(row)
    if problems:
        pytest.fail(problems, pytrace=False)
