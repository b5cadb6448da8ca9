"""The dialogue suite's parts.

    model.py       the dialogue's texts and a model of what it answers
    report.py      checks counted and failures said (also for the terminal
                   and Wine console tests)
"""
