#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal and types one line once it has turned echo off.

Usage: type_at_prompt.py LINE PROGRAM [ARG...]
Prints everything the terminal showed and exits with the program's status. Typing only once
echo is off is what a person at a prompt does, and keeps the check from racing the program.
"""
import os
import pty
import select
import sys
import termios
import time


def read_some(fd, timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(fd, 4096)
    except OSError:  # the program ended and closed the terminal
        return None


def main():
    line, argv = sys.argv[1].encode(), sys.argv[2:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(argv[0], argv)
    shown = b""
    deadline = time.monotonic() + 60
    ended = False
    while termios.tcgetattr(fd)[3] & termios.ECHO:
        if time.monotonic() > deadline:
            sys.exit("type_at_prompt: echo was never turned off")
        chunk = read_some(fd, 0.01)
        if chunk is None:
            ended = True
            break
        shown += chunk
    if not ended:
        os.write(fd, line + b"\n")
    while not ended:
        chunk = read_some(fd, 1)
        if chunk is None or (not chunk and time.monotonic() > deadline):
            ended = True
        else:
            shown += chunk
    sys.stdout.write(shown.decode("utf-8", "replace"))
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
