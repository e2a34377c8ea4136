# SPDX-License-Identifier: Apache-2.0
# Shared by the modules of kelpra.label_printer: where the programs are, how
# they are run, and the printer's state as ztstate prints it.
#
# Every change goes through the programs ztsettings_<model> and
# ztpapertoollpr_<model>, which lock the driver files, replace them whole and
# keep their change record; the modules only read ztstate's JSON and never
# touch a driver file. The programs are started with an argument vector,
# never through a shell, and no argument is expanded: a label name such as
# "$HOME" or "~x" reaches the tools as it is.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import binascii
import json
import os

MODELS = ["kv130", "kv150", "kv170", "kv260gs", "kv340", "kv350e", "kv370ecu"]
# Where the Debian package kelpra-tools installs the programs.
INSTALLED_BIN_DIR = "/usr/bin"
INSTALLED_STATE = "/usr/libexec/kelpra-tools/ztstate"

COMMON_ARGUMENT_SPEC = dict(
    model=dict(type="str", required=True, choices=MODELS),
    printer=dict(type="str", required=True),
    tools_dir=dict(type="path"),
)


class Programs(object):
    """The three programs for one model: each has a path and the name it is
    called by, which holds the model's token."""

    def __init__(self, model, tools_dir=None):
        self.settings_name = "ztsettings_" + model
        self.papertool_name = "ztpapertoollpr_" + model
        self.state_name = "ztstate"
        if tools_dir:
            self.settings = os.path.join(tools_dir, self.settings_name)
            self.papertool = os.path.join(tools_dir, self.papertool_name)
            self.state = os.path.join(tools_dir, self.state_name)
        else:
            self.settings = os.path.join(INSTALLED_BIN_DIR, self.settings_name)
            self.papertool = os.path.join(INSTALLED_BIN_DIR,
                                          self.papertool_name)
            self.state = INSTALLED_STATE


def run_program(module, path, name, args):
    """Runs the program at `path` called by `name` with `args` (texts or
    bytes). Returns the exit status and the standard output and error as
    bytes."""
    if not os.access(path, os.X_OK):
        module.fail_json(msg="%s is not installed: %s is missing or not "
                         "executable" % (name, path))
    return module.run_command([name] + list(args), executable=path,
                              expand_user_and_vars=False, encoding=None)


def as_text(data):
    """Bytes from a program, as text for a message."""
    return data.decode("utf-8", errors="replace")


def command_line(name, args):
    """The command as a list of texts, for the task's result."""
    return [name] + [as_text(a) if isinstance(a, bytes) else a for a in args]


def text_bytes(obj, key):
    """The bytes of the text member `key` of a ztstate object: its
    "<key>_base64" member when the text is not UTF-8."""
    if obj.get(key + "_base64") is not None:
        return base64.b64decode(obj[key + "_base64"])
    value = obj.get(key)
    return None if value is None else value.encode("utf-8")


def decode_base64_option(module, value, option):
    try:
        return base64.b64decode(value, validate=True)
    except (binascii.Error, ValueError):
        module.fail_json(msg="%s is not base64: %s" % (option, value))


def read_state(module, programs, printer, rc_file=None):
    """The printer's state as ztstate prints it. A failure of ztstate (a
    missing or damaged driver file) fails the task with its report."""
    args = [programs.state_name, module.params["model"], printer]
    if rc_file is not None:
        args.append(rc_file)
    rc, out, err = run_program(module, programs.state, args[0], args[1:])
    if rc != 0:
        module.fail_json(msg=as_text(err).strip() or
                         "ztstate ended with status %d" % rc,
                         rc=rc, stdout=as_text(out), stderr=as_text(err),
                         cmd=command_line(args[0], args[1:]))
    try:
        return json.loads(out.decode("utf-8"))
    except ValueError as error:
        module.fail_json(msg="ztstate printed no JSON object: %s" % error)
