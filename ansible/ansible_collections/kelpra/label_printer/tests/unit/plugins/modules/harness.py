# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# Runs a module's main() in this process with its arguments, its programs
# found in a made-up folder and run_command replaced by a table of answers.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import copy

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

TOOLS = "/nonexistent/kelpra/bin"


class Exit(Exception):
    def __init__(self, failed, result):
        Exception.__init__(self, result)
        self.failed = failed
        self.result = result


def _exit_json(self, **result):
    raise Exit(False, result)


def _fail_json(self, **result):
    raise Exit(True, result)


def state(formats=(), pending=None, place=True, without=(), checks=(),
          media="62x29", custom_id=None, copies=1):
    """A ztstate object of kv350e."""
    return {
        "model": "kv350e", "printer": "KV350E",
        "rc_file": "/opt/zentavo/Kelpra/kv350e/inf/ztkv350erc",
        "rc_file_is_default": True,
        "function_file": "/opt/zentavo/Kelpra/kv350e/inf/ztkv350efunc",
        "section": "KV350E",
        "settings": {
            "copy": {"option": "-copy", "key": "Copies", "kind": "range",
                     "value": copies, "min": 1, "max": 999},
            "cutend": {"option": "-cutend", "key": "CutAtEnd",
                       "kind": "list", "value": "ON",
                       "allowed": ["OFF", "ON"]},
            "reso": {"option": "-reso", "key": "Resolution", "kind": "list",
                     "value": None, "allowed": []},
            "media": {"option": "-media", "key": "MediaSize", "kind": "list",
                      "value": media, "allowed": ["62x29", "29x90"],
                      "custom_id": custom_id},
        },
        "settings_without_values": list(without),
        "custom_formats_place": place,
        "formats": [dict(f, selectable=True) for f in formats],
        "pending": pending,
        "checks": list(checks),
    }


def shelf(height=70):
    return {"name": "Shelf Label", "id": "ZtL01D%03X000001" % height,
            "width": 29, "height": height}


class Runner(object):
    """run_command that answers each call from `answers`: a list of
    (program name, callable(args) or (rc, stdout, stderr))."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.calls = []

    def __call__(self, module, args, **kwargs):
        self.calls.append([a if isinstance(a, str) else a.decode("utf-8", "replace")
                           for a in args])
        if not self.answers:
            raise AssertionError("unexpected run of %r" % (args,))
        name, answer = self.answers.pop(0)
        if name != args[0]:
            raise AssertionError("ran %s, expected %s" % (args[0], name))
        if callable(answer):
            answer = answer(args)
        rc, out, err = answer
        if isinstance(out, dict):
            out = json.dumps(out)
        return rc, to_bytes(out), to_bytes(err)


def ztstate(obj):
    """An answer of ztstate: `obj`, with an accepted answer for each check
    asked for that `obj` does not answer itself."""
    def answer(args):
        result = copy.deepcopy(obj)
        args = [a.decode("utf-8", "surrogateescape") if isinstance(a, bytes)
                else a for a in args]
        if "--" in args and not result["checks"]:
            rest = args[args.index("--") + 1:]
            while rest:
                kind = rest[0]
                if kind == "value":
                    result["checks"].append(dict(check="value",
                                                 option=rest[1],
                                                 value=rest[2],
                                                 accepted=True, status=0,
                                                 message=""))
                    rest = rest[3:]
                else:
                    result["checks"].append(dict(check="format",
                                                 name=rest[1],
                                                 accepted=True, status=0,
                                                 message=""))
                    rest = rest[4:]
        return 0, json.dumps(result), ""
    return answer


def run_module(test, module_main, args, answers, check_mode=False,
               diff=False):
    """Runs the module; returns (failed, result, calls)."""
    args = dict(dict(tools_dir=TOOLS), **args)
    args = dict(args, model="kv350e", printer="KV350E",
                _ansible_check_mode=check_mode, _ansible_diff=diff,
                _ansible_remote_tmp="/tmp", _ansible_keep_remote_files=False)
    runner = Runner(answers)

    def run_command(module, command, **kwargs):
        return runner(module, command, **kwargs)

    def get_bin_path(module, name, *args, **kwargs):
        runner.calls.append(["get_bin_path", name])
        return None
    patches = [
        (basic, "_ANSIBLE_ARGS",
         to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": args}))),
        (basic.AnsibleModule, "exit_json", _exit_json),
        (basic.AnsibleModule, "fail_json", _fail_json),
        (basic.AnsibleModule, "run_command", run_command),
        (basic.AnsibleModule, "get_bin_path", get_bin_path),
    ]
    saved = [(obj, name, getattr(obj, name)) for obj, name, unused in patches]
    from ansible_collections.kelpra.label_printer.plugins.module_utils import kelpra_tools
    saved.append((kelpra_tools, "_executable", kelpra_tools._executable))
    kelpra_tools._executable = lambda path: path.startswith(TOOLS)
    try:
        for obj, name, value in patches:
            setattr(obj, name, value)
        try:
            module_main()
        except Exit as done:
            test.assertEqual(runner.answers, [], "programs not run")
            return done.failed, done.result, runner.calls
        raise AssertionError("the module did not exit")
    finally:
        for obj, name, value in saved:
            setattr(obj, name, value)
