#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal, its controlling terminal, and answers its prompts.

Usage: type_at_prompt.py [--stdin TEXT] [--line TEXT]... [--signal NAME] -- PROGRAM [ARG...]

Each --line is typed at the next prompt (text ending in ":" and a blank) once the program
has turned echo off, as a person at a prompt would, which also keeps the check from racing
the program. --stdin makes standard input a pipe
carrying TEXT; standard output and error stay on the terminal. --signal sends the signal
(TERM, INT, ...) at the first prompt left without a line. Prints everything the terminal
showed, then "[echo on]" or "[echo off]" for the terminal as the program left it, and exits
with the program's status (128 + the signal when one ended it).
"""
import os
import pty
import select
import signal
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


class Terminal:
    def __init__(self, fd):
        self.fd = fd
        self.shown = b""
        self.ended = False
        self.deadline = time.monotonic() + 60

    def echo(self):
        return bool(termios.tcgetattr(self.fd)[3] & termios.ECHO)

    def wait_for_prompt(self, since):
        """True once a prompt shown after `since` waits with echo off; False at the end."""
        while not self.ended:
            if self.shown[since:].rstrip(b" ").endswith(b":") and not self.echo():
                return True
            if time.monotonic() > self.deadline:
                return False
            self.pump(0.01)
        return False

    def pump(self, timeout):
        chunk = read_some(self.fd, timeout)
        if chunk is None:
            self.ended = True
        else:
            self.shown += chunk


def main():
    args = sys.argv[1:]
    stdin, lines, sig = None, [], None
    while args and args[0] != "--":
        option, value = args[0], args[1]
        args = args[2:]
        if option == "--stdin":
            stdin = value.encode()
        elif option == "--line":
            lines.append(value.encode())
        elif option == "--signal":
            sig = getattr(signal, "SIG" + value)
        else:
            sys.exit("type_at_prompt: unknown option " + option)
    argv = args[1:]
    pipe = os.pipe() if stdin is not None else None
    pid, fd = pty.fork()
    if pid == 0:
        if pipe:
            os.dup2(pipe[0], 0)
            os.close(pipe[0])
            os.close(pipe[1])
        os.execv(argv[0], argv)
    if pipe:
        os.close(pipe[0])
        os.write(pipe[1], stdin)
        os.close(pipe[1])
    terminal = Terminal(fd)
    since = 0
    for line in lines:
        if not terminal.wait_for_prompt(since):
            break
        since = len(terminal.shown)
        os.write(fd, line + b"\n")
    if sig is not None and terminal.wait_for_prompt(since):
        os.kill(pid, sig)
    while not terminal.ended:
        terminal.pump(1)
        if time.monotonic() > terminal.deadline:
            os.kill(pid, signal.SIGKILL)
            terminal.ended = True
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(terminal.shown.decode("utf-8", "replace"))
    sys.stdout.write("[echo on]\n" if terminal.echo() else "[echo off]\n")
    code = os.waitstatus_to_exitcode(status)
    sys.exit(128 - code if code < 0 else code)


main()
