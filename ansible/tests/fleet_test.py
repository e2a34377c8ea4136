#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The collection over real ssh, on a fleet of print servers on this machine.

Each server is an sshd on a loopback port in a mount namespace of its own
(unshare -m), in which a root of its own is mounted over the install root
/opt/zentavo/Kelpra/ (on a tmpfs over /opt, so that nothing under the
host's /opt is touched); it holds the demo's driver files and the stand-in
paper tool behind a wrapper that writes its calls down. The programs are an
install of the build into a prefix of the test's own, which the tasks get as
tools_dir (its bin/; the helpers in its libexec/kelpra-tools/), and the
collection is installed from the tarball that `ansible-galaxy collection
build` made. ansible-playbook runs as an administrator's would, over ssh.
Every sshd is stopped by its process identifier at the end.

It shows: the first run applies; the second reports changed=0 and calls no
paper tool; host_vars of one server change only that server; a server cut
off during its paper tool, then the play run again, ends with every server
as declared and no change record; a damaged server fails alone, with a
message naming the file and the reason, while the others finish; check
mode with refused values fails and changes no byte.

  fleet_test.py --build DIR --collection TARBALL [--servers N]
  fleet_test.py --build DIR --collection TARBALL --bench N [--rounds R]
      the benchmark of doc/ansible.md instead of the test: a run that
      changes nothing against the shell loop an administrator would write.

Skips (status 77), saying why, when not run as root or when sshd, ssh,
unshare or ansible-playbook is missing.
"""

import argparse
import ctypes
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo", "kv350e")
INSTALL_ROOT = "/opt/zentavo/Kelpra"
SSHD = "/usr/sbin/sshd"
NEEDED = [SSHD, "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/unshare",
          "/usr/bin/ansible-playbook", "/usr/bin/ansible-galaxy"]
# Waits for something observed end after this long.
DEADLINE = 300
# A playbook that takes this long has hung.
HANG = 900
PR_SET_CHILD_SUBREAPER = 36

ARGS = None
WORK = None
SERVERS = []

FORMATS = [
    {"name": "Shelf Label", "width": 29, "height": 70},
    {"name": "Box", "width": 62, "height": 100},
    {"name": "Tag $(reboot) \"q\"", "width": 20, "height": 10},
    {"name": "Étiquette", "width": 38, "height": 90},
    {"name": "Wide", "width": 102, "height": 152},
]
SETTINGS = {"media": "Shelf Label", "cutend": "OFF", "brit": -1}


def wait_for(what, done):
    """Waits until done() holds, for at most DEADLINE seconds."""
    end = time.monotonic() + DEADLINE
    while not done():
        if time.monotonic() > end:
            raise AssertionError("waited %d s for %s" % (DEADLINE, what))
        time.sleep(0.05)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server(object):
    """One print server: its root, its sshd, its port."""

    def __init__(self, index):
        self.name = "printsrv%02d" % (index + 1)
        self.dir = os.path.join(WORK, self.name)
        self.root = os.path.join(self.dir, "root")
        self.port = free_port()
        self.process = None

    def inf(self, name=""):
        return os.path.join(self.root, "kv350e", "inf", name)

    def lpd(self, name=""):
        return os.path.join(self.root, "kv350e", "lpd", name)

    def lay_out(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(os.path.join(DEMO, "inf"), self.inf())
        for name in os.listdir(self.inf()):
            os.chmod(self.inf(name), 0o666)
        os.makedirs(self.lpd())
        shutil.copy(os.path.join(ARGS.build, "standin", "ztpapertoolcups"),
                    self.lpd("ztpapertoolcups.real"))
        # Writes its calls down; while "hang" lies beside it, a call that
        # registers a format writes its parent's (the label format tool's)
        # process identifier to "cut" and waits for "hang" to go.
        with open(self.lpd("ztpapertoolcups"), "w") as f:
            f.write('#!/bin/sh\n'
                    'folder=$(dirname "$0")\n'
                    'printf "%s\\n" "$*" >>"$folder/calls"\n'
                    'case " $* " in *" -specid "*)\n'
                    '  if [ -e "$folder/hang" ]; then\n'
                    '    echo $PPID >"$folder/cut.new"\n'
                    '    mv "$folder/cut.new" "$folder/cut"\n'
                    '    while [ -e "$folder/hang" ]; do sleep 0.05; done\n'
                    '    exit 1\n'
                    '  fi;;\n'
                    'esac\n'
                    'exec "$folder/ztpapertoolcups.real" "$@"\n')
        os.chmod(self.lpd("ztpapertoolcups"), 0o755)

    def start(self):
        config = os.path.join(self.dir, "sshd_config")
        with open(config, "w") as f:
            f.write("Port %d\nListenAddress 127.0.0.1\n"
                    "HostKey %s\nAuthorizedKeysFile %s\n"
                    "PermitRootLogin prohibit-password\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    "UsePAM no\nStrictModes no\nPidFile none\n"
                    "Subsystem sftp internal-sftp\nLogLevel ERROR\n"
                    "MaxStartups 100\nMaxSessions 100\n"
                    % (self.port, os.path.join(WORK, "host_key"),
                       os.path.join(WORK, "client_key.pub")))
        mounts = ("mount -t tmpfs kelpra-fleet /opt && "
                  "mkdir -p %s && mount --bind %s %s && exec %s -D -e -f %s"
                  % (INSTALL_ROOT, self.root, INSTALL_ROOT, SSHD, config))
        self.log = open(os.path.join(self.dir, "sshd.log"), "w")
        self.process = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c", mounts],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)

        def listening():
            if self.process.poll() is not None:
                raise AssertionError("sshd of %s ended: %s" % (
                    self.name, open(self.log.name).read()))
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        wait_for("sshd of %s" % self.name, listening)

    def stop(self):
        """Stops the sshd by its process identifier, and the sessions it
        started (those of ssh's control masters), which outlive it."""
        if self.process is not None and self.process.poll() is None:
            sessions = children(self.process.pid)
            os.kill(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=DEADLINE)
            for pid in sessions:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        if self.process is not None:
            self.log.close()

    def calls(self):
        try:
            with open(self.lpd("calls"), "rb") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def snapshot(self):
        files = {}
        for folder in (self.inf(), self.lpd()):
            for name in sorted(os.listdir(folder)):
                if name in ("calls", "cut", "hang"):
                    continue
                path = os.path.join(folder, name)
                status = os.stat(path)
                with open(path, "rb") as f:
                    files[path] = (f.read(), status.st_mode, status.st_ino)
        return files

    def state(self):
        """ztstate's object, read in the server's own namespace."""
        done = ssh(self, [os.path.join(prefix(), "libexec", "kelpra-tools",
                                       "ztstate"), "kv350e", "KV350E"])
        assert done.returncode == 0, done
        return json.loads(done.stdout)


def children(pid):
    """The processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def prefix():
    return os.path.join(WORK, "prefix")


def ssh_options(server):
    return ["-i", os.path.join(WORK, "client_key"), "-p", str(server.port),
            "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
            "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR"]


def ssh(server, command):
    """Runs `command` (a list, quoted for the remote shell) on `server`."""
    quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in command)
    return subprocess.run(["ssh", *ssh_options(server), "root@127.0.0.1",
                           quoted], capture_output=True, timeout=HANG,
                          stdin=subprocess.DEVNULL)


def set_up_fleet(count):
    global WORK
    WORK = tempfile.mkdtemp(prefix="kelpra-fleet-")
    os.chmod(WORK, 0o755)
    for key in ("host_key", "client_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                        os.path.join(WORK, key)], check=True)
    # The install: programs built for the install root, into a prefix.
    subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix",
                    prefix()], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(WORK, "ansible.cfg"), "w") as f:
        f.write("")
    # The collection, as a controller that is not Debian installs it.
    subprocess.run(["ansible-galaxy", "collection", "install", "--offline",
                    ARGS.collection, "-p", os.path.join(WORK, "collections")],
                   check=True, stdout=subprocess.DEVNULL, env=environment())
    # sshd's privilege separation folder, as its service makes it.
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    for i in range(count):
        server = Server(i)
        os.makedirs(server.dir)
        server.lay_out()
        SERVERS.append(server)
        server.start()
    write_inventory()


def become_subreaper():
    """Makes the processes that the test's own leave behind (ssh's control
    masters, sshd's sessions) its children when their parent ends, so that
    it can end and reap them."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def reap_children():
    """Ends the test's remaining child processes, by their identifiers,
    and waits for them."""
    for pid in children(os.getpid()):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        try:
            pid, _ = os.waitpid(-1, 0)
        except ChildProcessError:
            return


def tear_down_fleet():
    for server in SERVERS:
        try:
            server.stop()
        except Exception as error:  # the others are stopped all the same
            print("stopping %s: %s" % (server.name, error), file=sys.stderr)
    reap_children()
    if WORK is not None:
        shutil.rmtree(WORK, ignore_errors=True)


def write_inventory(host_vars=None):
    hosts = {}
    for server in SERVERS:
        entry = {"ansible_host": "127.0.0.1", "ansible_port": server.port}
        entry.update((host_vars or {}).get(server.name, {}))
        hosts[server.name] = entry
    inventory = {"print_servers": {"hosts": hosts, "vars": {
        "ansible_user": "root",
        "ansible_ssh_private_key_file": os.path.join(WORK, "client_key"),
        "ansible_python_interpreter": "/usr/bin/python3",
        "ansible_remote_tmp": os.path.join(WORK, "remote-tmp"),
        "kelpra_tools_dir": os.path.join(prefix(), "bin"),
    }}}
    with open(os.path.join(WORK, "inventory.yml"), "w") as f:
        json.dump(inventory, f)


def environment(pipelining=True):
    return {
        "PATH": "/usr/bin:/bin:/usr/sbin:/sbin",
        "HOME": WORK,
        "LC_ALL": "C.UTF-8",
        "ANSIBLE_CONFIG": os.path.join(WORK, "ansible.cfg"),
        "ANSIBLE_COLLECTIONS_PATH": os.path.join(WORK, "collections"),
        "ANSIBLE_HOST_KEY_CHECKING": "False",
        "ANSIBLE_SSH_ARGS": "-o ControlMaster=auto -o ControlPersist=60s "
                            "-o UserKnownHostsFile=/dev/null",
        "ANSIBLE_PIPELINING": "True" if pipelining else "False",
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_RETRY_FILES_ENABLED": "0",
        "ANSIBLE_FORKS": str(max(5, len(SERVERS))),
        "PYTHONDONTWRITEBYTECODE": "1",
    }


def play(per_format=False, settings=None):
    """The administrator's play: the formats, one task per printer (or one
    task per format), then the settings."""
    common = {"model": "kv350e", "printer": "KV350E",
              "tools_dir": "{{ kelpra_tools_dir }}"}
    if per_format:
        formats_task = {
            "name": "Label formats",
            "kelpra.label_printer.label_format": dict(
                common, name="{{ item.name }}", width="{{ item.width }}",
                height="{{ item.height }}"),
            "loop": FORMATS}
    else:
        formats_task = {
            "name": "Label formats",
            "kelpra.label_printer.label_format": dict(
                common, formats=FORMATS, exclusive=True)}
    settings = dict(SETTINGS, **(settings or {}))
    settings["copy"] = "{{ copies | default(3) }}"
    return [{"name": "Kelpra label printers", "hosts": "print_servers",
             "gather_facts": False, "tasks": [
                 formats_task,
                 {"name": "Print settings",
                  "kelpra.label_printer.printer_settings": dict(
                      common, settings=settings)}]}]


class Run(object):
    def __init__(self, plays, *options, pipelining=True):
        path = os.path.join(WORK, "play.yml")
        with open(path, "w") as f:
            json.dump(plays, f)
        env = environment(pipelining)
        env["ANSIBLE_STDOUT_CALLBACK"] = "test_results"
        env["ANSIBLE_CALLBACK_PLUGINS"] = os.path.join(HERE,
                                                       "callback_plugins")
        self.command = ["ansible-playbook", "-i",
                        os.path.join(WORK, "inventory.yml"), path, *options]
        self.process = subprocess.Popen(
            self.command, env=env, cwd=WORK, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait(self):
        self.out, self.err = self.process.communicate(timeout=HANG)
        self.status = self.process.returncode
        report = json.loads(self.out)
        self.stats = report["stats"]
        self.results = report["results"]
        return self

    def failed(self, host):
        return [r for r in self.results if r["host"] == host and
                r.get("failed")]

    def __repr__(self):
        return "status %d\n%s\n%s" % (self.status, self.out, self.err)


def run(plays, *options, **kwargs):
    return Run(plays, *options, **kwargs).wait()


def as_declared(test, server, copies=3):
    state = server.state()
    test.assertIsNone(state["pending"], server.name)
    test.assertEqual(
        sorted((f["name"], f["width"], f["height"]) for f in state["formats"]),
        sorted((f["name"], f["width"], f["height"]) for f in FORMATS),
        server.name)
    values = dict((k, state["settings"][k]["value"]) for k in
                  ("media", "cutend", "brit", "copy"))
    test.assertEqual(values, {"media": "Shelf Label", "cutend": "OFF",
                              "brit": -1, "copy": copies}, server.name)


class FleetTest(unittest.TestCase):
    """In order: each step starts from what the one before left."""

    def test_1_first_run_applies_second_changes_nothing(self):
        write_inventory({SERVERS[1].name: {"copies": 2}})
        first = run(play())
        self.assertEqual(first.status, 0, first)
        for server in SERVERS:
            self.assertEqual(first.stats[server.name]["changed"], 2, first)
            as_declared(self, server, 2 if server is SERVERS[1] else 3)
        before = [(s.snapshot(), s.calls()) for s in SERVERS]
        second = run(play())
        self.assertEqual(second.status, 0, second)
        for server in SERVERS:
            self.assertEqual(second.stats[server.name]["changed"], 0, second)
        self.assertEqual([(s.snapshot(), s.calls()) for s in SERVERS],
                         before)

    def test_2_a_cut_off_server_ends_as_declared(self):
        write_inventory()
        target = SERVERS[0]
        # Another size for one format: its addition is cut off.
        FORMATS[1]["height"] = 120
        cut = None
        try:
            open(target.lpd("hang"), "w").close()
            cut = Run(play())
            wait_for("the paper tool's call on %s" % target.name,
                     lambda: os.path.exists(target.lpd("cut")))
            with open(target.lpd("cut")) as f:
                pid = int(f.read())
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                self.assertTrue(f.read().startswith(
                    b"ztpapertoollpr_kv350e\0"), pid)
            os.kill(pid, signal.SIGKILL)
            os.remove(target.lpd("hang"))
            cut.wait()
            self.assertNotEqual(cut.status, 0, cut)
            self.assertTrue(cut.failed(target.name), cut)
            self.assertTrue(os.path.exists(target.inf(
                "ztpapertoollpr.pending")))
            self.assertEqual(target.state()["pending"]["action"], "add")

            again = run(play())
            self.assertEqual(again.status, 0, again)
            self.assertFalse(os.path.exists(target.inf(
                "ztpapertoollpr.pending")))
            for server in SERVERS:
                as_declared(self, server)
            again = run(play())
            self.assertEqual(sum(s["changed"] for s in again.stats.values()),
                             0, again)
        finally:
            FORMATS[1]["height"] = 100
            for name in ("hang", "cut"):
                if os.path.exists(target.lpd(name)):
                    os.remove(target.lpd(name))
            if cut is not None and cut.process.poll() is None:
                cut.process.communicate(timeout=HANG)

    def test_3_a_damaged_server_fails_alone(self):
        damaged = SERVERS[-1]
        calls = damaged.calls()
        with open(damaged.inf("ztkv350efunc"), "rb") as f:
            func = f.read()
        try:
            with open(damaged.inf("ztkv350efunc"), "wb") as f:
                f.write(b"[SelectionItem]\nCopies = {\"1~")
            FORMATS[0]["width"] = 30
            done = run(play())
            self.assertNotEqual(done.status, 0, done)
            failure = done.failed(damaged.name)
            self.assertEqual(len(failure), 1, done)
            self.assertIn("/opt/zentavo/Kelpra/kv350e/inf/ztkv350efunc: the "
                          "function file has no [CustomTape] line",
                          failure[0]["msg"])
            self.assertEqual(damaged.calls(), calls)
            for server in SERVERS[:-1]:
                self.assertFalse(done.failed(server.name), done)
                self.assertGreater(done.stats[server.name]["changed"], 0,
                                   done)
        finally:
            FORMATS[0]["width"] = 29
            with open(damaged.inf("ztkv350efunc"), "wb") as f:
                f.write(func)
        done = run(play())
        self.assertEqual(done.status, 0, done)
        for server in SERVERS:
            as_declared(self, server)

    def test_4_check_mode_with_refused_values_changes_nothing(self):
        before = [(s.snapshot(), s.calls()) for s in SERVERS]
        FORMATS[2]["height"] = 11
        try:
            for settings, message in (
                    ({"brit": 7}, "Error: -brit 7 :out of setting range !!"),
                    ({"media": "No Such Label"},
                     "Error: -media No Such Label :invalid option !!")):
                done = run(play(settings=settings), "--check", "--diff")
                self.assertNotEqual(done.status, 0, done)
                for server in SERVERS:
                    failure = done.failed(server.name)
                    self.assertEqual(len(failure), 1, done)
                    self.assertEqual(failure[0]["msg"], message)
                    # The formats' task before it predicted its change.
                    self.assertTrue(done.results[0]["changed"], done)
        finally:
            FORMATS[2]["height"] = 10
        self.assertEqual([(s.snapshot(), s.calls()) for s in SERVERS],
                         before)


def bench(count, rounds):
    """Times a no-change run of the play over the fleet against the shell
    loop that reaches the same state: xargs -P over ssh, each server's
    formats added again and the settings set again."""
    first = run(play())
    assert first.status == 0, first
    bin_dir = os.path.join(prefix(), "bin")
    remote = os.path.join(WORK, "remote.sh")
    with open(remote, "w") as f:
        for entry in FORMATS:
            f.write("%s -P KV350E -n %s -w %d -h %d || exit 1\n" % (
                os.path.join(bin_dir, "ztpapertoollpr_kv350e"),
                shlex.quote(entry["name"]), entry["width"], entry["height"]))
        f.write("exec %s -P KV350E -media 'Shelf Label' -cutend OFF "
                "-brit -1 -copy 3\n"
                % os.path.join(bin_dir, "ztsettings_kv350e"))
    script = os.path.join(WORK, "loop.sh")
    with open(script, "w") as f:
        # One server, whose port is the argument: its formats added again,
        # its settings set again.
        f.write('#!/bin/sh\nexec ssh -i %s -p "$1" -o BatchMode=yes '
                '-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null '
                '-o LogLevel=ERROR root@127.0.0.1 sh <%s\n'
                % (os.path.join(WORK, "client_key"), remote))
    os.chmod(script, 0o755)
    ports = "".join("%d\n" % s.port for s in SERVERS)

    def shell_loop():
        done = subprocess.run(["xargs", "-P", str(count), "-n", "1", script],
                              input=ports, text=True, capture_output=True)
        assert done.returncode == 0, done

    def playbook(**kwargs):
        def go():
            done = run(**kwargs)
            assert done.status == 0, done
            assert sum(s["changed"] for s in done.stats.values()) == 0, done
        return go

    cases = [
        ("play, one task per printer, pipelining on", playbook(plays=play())),
        ("play, one task per printer, pipelining off",
         playbook(plays=play(), pipelining=False)),
        ("play, one task per format, pipelining on",
         playbook(plays=play(per_format=True))),
        ("shell loop, xargs -P %d over ssh" % count, shell_loop),
    ]
    print("servers: %d, formats per server: %d, rounds: %d, median wall "
          "time" % (count, len(FORMATS), rounds))
    times = {}
    for label, go in cases:
        go()  # warm: ssh masters up, files cached
        samples = []
        for _ in range(rounds):
            start = time.monotonic()
            go()
            samples.append(time.monotonic() - start)
        times[label] = sorted(samples)[len(samples) // 2]
        print("  %-48s %7.2f s" % (label, times[label]))
    loop = times[cases[-1][0]]
    for label, _ in cases[:-1]:
        print("  %-48s %7.1fx the shell loop" % (label, times[label] / loop))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--collection", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--servers", type=int, default=3)
    parser.add_argument("--bench", type=int)
    parser.add_argument("--rounds", type=int, default=3)
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("fleet test skipped: it must run as root, to give each "
              "server a mount namespace of its own and an sshd")
        return SKIP
    missing = [p for p in NEEDED if not os.access(p, os.X_OK)]
    if missing:
        print("fleet test skipped: missing %s (Debian packages "
              "openssh-server, openssh-client, util-linux, ansible-core)"
              % ", ".join(missing))
        return SKIP
    become_subreaper()
    try:
        set_up_fleet(ARGS.bench or ARGS.servers)
        if ARGS.bench:
            bench(ARGS.bench, ARGS.rounds)
            return 0
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False,
                                verbosity=2)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        tear_down_fleet()


if __name__ == "__main__":
    sys.exit(main())
