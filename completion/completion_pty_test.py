#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Completion in a real interactive bash on a pseudo-terminal.

For each hostile label format name in turn, records it in the function file
as the only format, starts the word after "-d" (and after "-media") bare or
with ', " or $', types TAB and Enter, and checks that the command received
the name byte for byte as one argument, that nothing else ran, and that no
character of the name that a terminal does not print as it is (DEL, a C1
control, a separator, a bidirectional or invisible character) reached the
terminal. The
commands are shell functions named like the tools, so completion is that of
the tools while what runs only writes its arguments down. bash-completion is
loaded first when it is installed, as on an administrator's machine.

Usage: completion_pty_test.py <completion script made for the root "./">
"""

import os
import pty
import re
import select
import shutil
import sys
import tempfile
import time

PROMPT = b"READY> "
TIMEOUT = 5.0
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# Names that would run a command, split a word or expand if they were
# inserted unquoted or evaluated; each at most 32 bytes.
NAMES = [
    b"z'$(touch pwn)'y",
    b"$(touch pwn)",
    b"`touch pwn`",
    b"a; touch pwn",
    b"a && touch pwn #",
    b'say "hi" \\',
    b"it's",
    b"'quoted'",
    b'"dq" !',
    b"*",
    b"[ab]?{x,y}",
    b"~root",
    b"!! !-1",
    b"\x1b]0;title\x07\x1b[2J",
    b"tab\there",
    b"caf\xc3\xa9 \xff",
    b"del\x7fx",
    b"csi\xc2\x9b2J\xc2\x85nel",          # C1: U+009B, U+0085
    b"txt\xe2\x80\xaeevil\xe2\x80\xac",      # bidi override U+202E, U+202C
    b"iso\xe2\x81\xa6x\xe2\x81\xa9\xd8\x9c",  # isolates, U+061C
    b"zero\xe2\x80\x8bwidth\xe2\x80\x8f",    # U+200B, U+200F
    b"Shelf\xe2\x81\xa0",                    # word joiner U+2060
    b"soft\xc2\xadhyphen",                   # U+00AD
    b"ls\xe2\x80\xa8ps\xe2\x80\xa9",           # U+2028, U+2029
    b"bom\xef\xbb\xbf",                      # U+FEFF
    b"fill\xe1\x85\x9f\xe1\x85\xa0\xe3\x85\xa4",  # U+115F, U+1160, U+3164
    b"tag\xf3\xa0\x80\x81\xf3\xa0\x81\xbf",      # U+E0001, U+E007F
    b"op\xe2\x81\xa1\xe2\x81\xa4\xe2\x80\x8d",    # U+2061, U+2064, U+200D
    b"vs\xef\xb8\x8f\xe1\xa0\x8e",              # U+FE0F, U+180E
    b"",  # -media only: "-d" takes no empty name
]
# Characters that must reach the terminal only as escapes: those of the one
# table in common/utf8.h from DEL on. (C0 controls are left out: readline
# itself writes some to the terminal.)
def escaped_table():
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                          "common", "utf8.h")
    with open(header) as f:
        text = f.read()
    block = text[text.index("kEscapedCharacters[] = {"):]
    block = block[:block.index("};")]
    ranges = [(int(a, 16), int(b, 16)) for a, b in
              re.findall(r"\{(0x[0-9A-F]+), (0x[0-9A-F]+)\}", block)]
    assert len(ranges) > 10, ranges
    return ranges


ESCAPED = escaped_table()


def hidden_shown(screen):
    """The characters of the table from DEL on that stand raw in the
    terminal's output."""
    return sorted({"U+%04X" % ord(c)
                   for c in screen.decode("utf-8", "replace")
                   if ord(c) >= 0x7F and
                   any(a <= ord(c) <= b for a, b in ESCAPED)})


# How the word is started: typed text, and a prefix of the name that can be
# typed after it (none when the name's first byte needs quoting there).
STARTS = [b"", b"'", b'"', b"$'"]


def record(name):
    """A function file record of the name, with a valid identifier."""
    return b"ZtL%02X1D046A1B2C/%s\n" % (len(name), name)


class Shell:
    def __init__(self, folder, script):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            env = {"PATH": "/usr/bin:/bin", "HOME": folder, "TERM": "dumb",
                   "LANG": "C.UTF-8", "INPUTRC": "/dev/null"}
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"],
                      env)
        self.out = b""
        setup = [
            "PS1='%s'" % PROMPT.decode(),
            "[ -r %s ] && . %s" % (BASH_COMPLETION, BASH_COMPLETION),
            ". '%s'" % script,
            # What runs: the arguments, each ended by a NUL byte.
            "ztpapertoollpr_kv350e() { printf '%s\\0' \"$@\" > args; }",
            "ztsettings_kv350e() { printf '%s\\0' \"$@\" > args; }",
        ]
        for line in setup:
            if not self.run(line.encode()):
                raise RuntimeError("the shell did not take %r" % line)

    def read_until(self, marker):
        end = time.time() + TIMEOUT
        while marker not in self.out:
            if time.time() > end:
                raise TimeoutError("no %r in %r" % (marker, self.out[-300:]))
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                self.out += os.read(self.fd, 65536)

    def run(self, keys):
        """Types the keys and Enter, and waits for the next prompt. False
        when none comes (the line left a quote open, say): then Ctrl-C
        drops the line."""
        self.out = b""
        os.write(self.fd, keys + b"\r")
        try:
            self.read_until(b"\n" + PROMPT)
            return True
        except TimeoutError:
            self.failed_screen = self.out
            self.out = b""
            os.write(self.fd, b"\x03")
            self.read_until(PROMPT)
            return False

    def close(self):
        os.write(self.fd, b"exit\r")
        os.waitpid(self.pid, 0)


def main():
    script = os.path.realpath(sys.argv[1])
    folder = tempfile.mkdtemp()
    failures = []
    try:
        inf = os.path.join(folder, "kv350e", "inf")
        os.makedirs(inf)
        func = os.path.join(inf, "ztkv350efunc")
        args = os.path.join(folder, "args")
        shell = Shell(folder, script)
        cases = 0
        for name in NAMES:
            with open(func, "wb") as f:
                f.write(b"[SelectionItem]\n[CustomTape]\n" + record(name))
            for command in (b"ztpapertoollpr_kv350e -P X -d ",
                            b"ztsettings_kv350e -P X -media "):
                if not name and b" -d " in command:
                    continue
                for start in STARTS:
                    # Also with the name's first byte typed, where it can
                    # stand as it is after the start.
                    typed = [start]
                    if name[:1].isalnum():
                        typed.append(start + name[:1])
                    for word in typed:
                        cases += 1
                        if os.path.exists(args):
                            os.remove(args)
                        shell.run(command + word + b"\t")
                        shown = hidden_shown(shell.out)
                        got = None
                        if os.path.exists(args):
                            with open(args, "rb") as f:
                                got = f.read().split(b"\0")[:-1]
                        ran = sorted(set(os.listdir(folder)) -
                                     {"kv350e", "args"})
                        if got is None or got[-1] != name or len(got) != 4 \
                                or ran or shown:
                            failures.append((command + word, name, got, ran,
                                             shown))
                        for extra in ran:
                            os.remove(os.path.join(folder, extra))
        shell.close()
    finally:
        shutil.rmtree(folder)
    for line, name, got, ran, shown in failures:
        print("FAIL: %r: expected the last argument %r, got %r; files "
              "made: %r; shown on the terminal: %r" % (line, name, got, ran,
                                                      shown))
    print("%d cases, %d failed" % (cases, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
