"""Each row of the suite, a case named by the row (see conftest.py): it
fails with what its checks found wrong, decoded."""
import pytest

from dialogue.harness import LeftOut


def test_row(row, runner):
    try:
        problems = runner.verdict(row)
    except LeftOut as why:
        pytest.skip(str(why))
    if problems:
        pytest.fail(problems, pytrace=False)
