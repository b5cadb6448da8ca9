"""The kinds of standard stream a row gives the program."""
import os
import subprocess

from dialogue.machine import full_output


# Standard output of each kind: (what the child gets, what we close once it
# runs, what we read the output from, where the output is kept).
def stdout_pipe(aside):
    return subprocess.PIPE, [], None, None


def stdout_closed(aside):
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end, [write_end], None, None


def stdout_nonblocking(aside):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)  # the child shares this file description
    return write_end, [write_end], os.fdopen(read_end, "rb"), None


def stdout_full(aside):
    f = full_output(aside)
    return f, [f], None, None


def stdout_log(aside):
    path = os.path.join(aside, "log")
    f = open(path, "wb")
    return f, [f], None, path


def stdout_redirected(aside):
    """Where the row's command opens it: not read here."""
    return subprocess.DEVNULL, [], None, None


STDOUT_KINDS = {"pipe": stdout_pipe, "closed": stdout_closed, "nonblocking": stdout_nonblocking,
                "full": stdout_full, "log": stdout_log, "redirected": stdout_redirected}
SHOWN_KINDS = ("pipe", "nonblocking", "log")  # the kinds we read the dialogue from


# Standard input of each kind: (what the child gets, what we close once it
# runs, the end we feed slowly, or None to feed through a pipe).
def stdin_pipe(workdir):
    return subprocess.PIPE, [], None


def stdin_directory(workdir):
    fd = os.open(workdir, os.O_RDONLY)
    return fd, [fd], None


def stdin_closed(workdir):
    return subprocess.DEVNULL, [], None  # and closed in the child


def stdin_nonblocking(workdir):
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)  # the child shares this file description
    return read_end, [read_end], write_end


STDIN_KINDS = {"pipe": stdin_pipe, "directory": stdin_directory, "closed": stdin_closed,
               "nonblocking": stdin_nonblocking}
