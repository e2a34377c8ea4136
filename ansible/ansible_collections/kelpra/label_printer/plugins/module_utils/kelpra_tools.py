# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# Shared by the modules of kelpra.label_printer: where the programs are, how
# they are run, the printer's state as ztstate prints it, and a change record
# that a cut-off label format tool run left behind.
#
# Every change goes through the programs ztsettings_<model>,
# ztpapertoollpr_<model> and ztfinish, which lock the driver files, replace
# them whole and keep the label format tool's change record; the modules only
# read ztstate's JSON and never touch a driver file. Whether a value or a
# label format would be accepted is asked of ztstate, which answers with the
# tools' own code and messages. The programs are started with an argument
# vector, never through a shell, and no argument is expanded: a label name
# such as "$HOME" or "~x" reaches the tools as it is.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import binascii
import json
import os

MODELS = ["kv130", "kv150", "kv170", "kv260gs", "kv340", "kv350e", "kv370ecu"]
# The helpers' folder below an install prefix, beside its bin/.
HELPER_FOLDER = os.path.join("libexec", "kelpra-tools")
# Where the Debian package kelpra-tools installs the helpers.
INSTALLED_HELPER_DIRS = ["/usr/libexec/kelpra-tools",
                         "/usr/local/libexec/kelpra-tools"]
STATE_NAME = "ztstate"
FINISH_NAME = "ztfinish"

COMMON_ARGUMENT_SPEC = dict(
    model=dict(type="str", required=True, choices=MODELS),
    printer=dict(type="str", required=True),
    tools_dir=dict(type="path"),
)


def _executable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _helper_dirs(bin_dir):
    """A program folder and the helper folder of its install prefix."""
    return [bin_dir, os.path.normpath(os.path.join(bin_dir, "..",
                                                   HELPER_FOLDER))]


class Programs(object):
    """The programs for one model, found as Ansible finds programs: each has
    a path and the name it is called by, which holds the model's token.
    With `tools_dir`, only that folder (and, for the helpers, its
    ../libexec/kelpra-tools/) is searched."""

    def __init__(self, module, model, tools_dir=None):
        self.module = module
        self.tools_dir = tools_dir
        self.settings_name = "ztsettings_" + model
        self.papertool_name = "ztpapertoollpr_" + model
        self.state_name = STATE_NAME
        self.finish_name = FINISH_NAME
        self._found = {}

    def _tool(self, name):
        if self.tools_dir:
            path = os.path.join(self.tools_dir, name)
            return path if _executable(path) else None
        return self.module.get_bin_path(name)

    def _helper(self, name):
        if self.tools_dir:
            folders = _helper_dirs(self.tools_dir)
        else:
            folders = []
            for tool in (self.settings_name, self.papertool_name):
                found = self.module.get_bin_path(tool)
                if found:
                    folders += _helper_dirs(os.path.dirname(
                        os.path.realpath(found)))
                    folders += _helper_dirs(os.path.dirname(found))
            folders += INSTALLED_HELPER_DIRS
        for folder in folders:
            path = os.path.join(folder, name)
            if _executable(path):
                return path
        return None

    def path(self, name):
        """The path of the program `name`; fails the task when there is
        none."""
        if name not in self._found:
            if name in (self.state_name, self.finish_name):
                found = self._helper(name)
            else:
                found = self._tool(name)
            if found is None:
                where = self.tools_dir and (
                    " in %s" % ", ".join(_helper_dirs(self.tools_dir))
                    if name in (self.state_name, self.finish_name)
                    else " in %s" % self.tools_dir) or ""
                self.module.fail_json(
                    msg="%s is not installed: no executable %s found%s"
                    % (name, name, where))
            self._found[name] = found
        return self._found[name]

    def run(self, name, args, data=None):
        """Runs the program `name` with `args` (texts or bytes). Returns the
        exit status and the standard output and error as bytes."""
        return self.module.run_command(
            [name] + list(args), executable=self.path(name),
            expand_user_and_vars=False, encoding=None, data=data,
            binary_data=True)


def as_text(data):
    """Bytes from a program, as text for a message."""
    if isinstance(data, bytes):
        return data.decode("utf-8", errors="replace")
    return data


def as_bytes(text):
    if isinstance(text, bytes):
        return text
    return text.encode("utf-8", "surrogateescape")


def command_line(name, args):
    """The command as a list of texts, for the task's result."""
    return [name] + [as_text(a) for a in args]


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


def value_check(option, value):
    """A ztstate check: would the settings tool take `value` for
    `option` ("-copy")?"""
    return ["value", option, value]


def format_check(name, width, height):
    """A ztstate check: would the label format tool add this format?"""
    return ["format", name, str(width), str(height)]


def read_state(module, programs, printer, rc_file=None, checks=()):
    """The printer's state as ztstate prints it, with its answers to
    `checks` (lists made by value_check and format_check) in "checks", in
    their order. A failure of ztstate (a missing or damaged driver file)
    fails the task with its report."""
    args = [module.params["model"], printer]
    if rc_file is not None:
        args.append(rc_file)
    if checks:
        args.append("--")
        for check in checks:
            args += check
    rc, out, err = programs.run(programs.state_name, args)
    if rc != 0:
        module.fail_json(msg=as_text(err).strip() or
                         "ztstate ended with status %d" % rc,
                         rc=rc, stdout=as_text(out), stderr=as_text(err),
                         cmd=command_line(programs.state_name, args))
    try:
        return json.loads(out.decode("utf-8"))
    except ValueError as error:
        module.fail_json(msg="ztstate printed no JSON object: %s" % error)


def pending_refusal(state):
    """Why the change record of `state` cannot be finished, or None when
    there is none or it can be."""
    pending = state.get("pending")
    if not pending:
        return None
    if not pending.get("readable"):
        return "%s: change record present and not readable: %s" % (
            pending.get("file"), pending.get("reason") or "cannot be read")
    if not pending.get("replayable"):
        return "%s: change record not replayed: %s" % (
            pending.get("file"), pending.get("reason"))
    return None


def predicted_after_replay(state):
    """`state` as it will be once its change record is finished: a deletion
    completed and an addition undone both take the record's identifier out
    of every file, and the default rc file's choice of it back to 29x90."""
    pending = state.get("pending")
    gone = set(i for i in (pending.get("id"), pending.get("files_id")) if i)
    state = dict(state)
    state["formats"] = [f for f in state["formats"] if f["id"] not in gone]
    media = state["settings"].get("media")
    if media is not None and media.get("custom_id") in gone and \
            state.get("rc_file_is_default", True):
        settings = dict(state["settings"])
        settings["media"] = dict(media, value="29x90", custom_id=None,
                                 value_base64=None)
        state["settings"] = settings
    return state


def settle_pending(module, programs, printer, rc_file=None, checks=()):
    """Reads the printer's state and settles a change record that a cut-off
    label format tool run left: in check mode the state is as it will be
    after the replay; otherwise ztfinish finishes the change, under the
    model's lock, by the label format tool's own code, and the state is read
    again. A record that cannot be finished fails the task with the reason.
    Returns the state and a result for the task ("pending": what was or
    would be finished), or None when there was no record."""
    state = read_state(module, programs, printer, rc_file, checks)
    pending = state.get("pending")
    if not pending:
        return state, None
    refusal = pending_refusal(state)
    if refusal:
        module.fail_json(msg=refusal, pending=pending)
    if module.check_mode:
        return predicted_after_replay(state), dict(pending, finished=False)
    args = [module.params["model"]]
    rc, out, err = programs.run(programs.finish_name, args)
    if rc != 0:
        module.fail_json(
            msg=(as_text(out) + as_text(err)).strip() or
            "%s ended with status %d" % (programs.finish_name, rc),
            rc=rc, stdout=as_text(out), stderr=as_text(err), pending=pending,
            cmd=command_line(programs.finish_name, args))
    state = read_state(module, programs, printer, rc_file, checks)
    if state.get("pending"):
        module.fail_json(msg="%s ended with status 0 and left the change "
                         "record %s" % (programs.finish_name,
                                        state["pending"].get("file")),
                         pending=state["pending"])
    return state, dict(pending, finished=True)
