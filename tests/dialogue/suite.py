"""The suite's rows by group, in the order they run. A group is a table
(or a few) of one concern; each is a pytest mark of the same name, with
"_" for what is not a letter or a digit (-m date_txt)."""
from dialogue import (access_rows, datefile_rows, in_place_rows, memory_rows, notice_rows, paused_rows, pinned_rows,
                      replacement_rows, session_rows, share_rows, shared_folder_rows, stream_rows, traced_rows,
                      windows_rows)

GROUPS = [  # (group, the functions that make its rows from the Options)
    ("session", [session_rows.rows]),
    ("notices", [notice_rows.rows]),
    ("paused", [paused_rows.rows]),
    ("date.txt", [datefile_rows.rows, datefile_rows.posix_rows, traced_rows.rows]),
    ("replacement", [replacement_rows.rows]),
    ("shared folder", [shared_folder_rows.rows, share_rows.rows]),
    ("in place", [in_place_rows.rows]),
    ("access", [access_rows.rows]),
    ("streams", [stream_rows.rows, stream_rows.posix_rows]),
    ("windows", [windows_rows.rows]),
    ("transcript", [session_rows.transcript_rows]),
    ("random", [session_rows.random_rows]),
    ("cut", [session_rows.cut_rows]),
    ("concurrent", [datefile_rows.concurrent_rows]),
    ("races", [replacement_rows.race_rows]),
    ("pinned", [pinned_rows.rows]),
    ("heavy", [memory_rows.rows]),
]
TABLES = ("session", "notices", "date.txt", "replacement", "shared folder", "access", "streams", "windows")  # rows that are one Case each


def groups(options, names=None):
    """[(group, its rows)] for the groups named, or all."""
    return [(group, [row for make in makers for row in make(options)])
            for group, makers in GROUPS if names is None or group in names]
