# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# label_format against made-up answers of ztstate and the label format tool.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import unittest

from ansible_collections.kelpra.label_printer.plugins.modules import label_format
from ansible_collections.kelpra.label_printer.tests.unit.plugins.modules.harness import (
    run_module, shelf, state, ztstate)

PAPER = "ztpapertoollpr_kv350e"
OK = (0, "", "")
BOX = {"name": "Box", "id": "ZtL03E064000002", "width": 62, "height": 100}
PENDING = {"present": True, "readable": True, "action": "add",
           "name": "Box", "id": BOX["id"], "replayable": True,
           "file": "/x/inf/ztpapertoollpr.pending"}


class LabelFormatTest(unittest.TestCase):

    def test_cases(self):
        shelf_args = dict(name="Shelf Label", width=29, height=70)
        # (what, task options, check mode, answers, failed, tool calls,
        #  part of the message)
        cases = [
            ("present: nothing runs", shelf_args, False,
             [("ztstate", ztstate(state([shelf()])))], False, [], None),
            ("another size: one addition", dict(shelf_args, height=80),
             False,
             [("ztstate", ztstate(state([shelf()]))), (PAPER, OK),
              ("ztstate", ztstate(state([shelf(80)])))], False,
             [[PAPER, "-P", "KV350E", "-n", "Shelf Label", "-w", "29",
               "-h", "80"]], None),
            ("check mode runs no tool", dict(shelf_args, height=80), True,
             [("ztstate", ztstate(state([shelf()])))], False, [], None),
            ("a list, exclusive: one deletion and one addition",
             dict(formats=[shelf_args, dict(name="Tag", width=20,
                                            height=10)], exclusive=True),
             False,
             [("ztstate", ztstate(state([shelf(), BOX]))), (PAPER, OK),
              (PAPER, OK),
              ("ztstate", ztstate(state([shelf(), {
                  "name": "Tag", "id": "ZtL01400A000003", "width": 20,
                  "height": 10}])))], False,
             [[PAPER, "-P", "KV350E", "-d", "Box"],
              [PAPER, "-P", "KV350E", "-n", "Tag", "-w", "20", "-h", "10"]],
             None),
            ("no [CustomTape] line: nothing runs", dict(shelf_args), False,
             [("ztstate", ztstate(state(place=False)))], True, [],
             "ztkv350efunc: the function file has no [CustomTape] line"),
            ("a name the tool refuses: nothing runs",
             dict(name="x" * 33, width=29, height=70), True,
             [("ztstate", ztstate(state(checks=[{
                 "check": "format", "name": "x" * 33, "accepted": False,
                 "status": 0, "message": "a label format name is 1 to 32 "
                 "bytes"}])))], True, [], "1 to 32 bytes"),
            ("a name that is not UTF-8, refused",
             dict(name_base64=base64.b64encode(b"\xff" * 33).decode(),
                  width=29, height=70), False,
             [("ztstate", ztstate(state(checks=[{
                 "check": "format", "name": u"\ufffd" * 33,
                 "name_base64": base64.b64encode(b"\xff" * 33).decode(),
                 "accepted": False, "status": 0,
                 "message": "a label format name is 1 to 32 bytes"}])))],
             True, [], "1 to 32 bytes"),
            ("status 0 and not as asked", dict(shelf_args, height=80),
             False,
             [("ztstate", ztstate(state([shelf()]))), (PAPER, OK),
              ("ztstate", ztstate(state([shelf()])))], True, None,
             "is not as asked"),
            ("a failing tool stops the list",
             dict(formats=[dict(name="A", width=1, height=1),
                           dict(name="B", width=1, height=1)]), False,
             [("ztstate", ztstate(state())), (PAPER, (255, "", "")),
              ("ztstate", ztstate(state()))], True, None,
             "ended with status 255"),
            ("absent and absent: nothing runs",
             dict(name="Box", state="absent"), False,
             [("ztstate", ztstate(state([shelf()])))], False, [], None),
            ("a pending change is finished first", shelf_args, False,
             [("ztstate", ztstate(state([shelf(), BOX], pending=PENDING))),
              ("ztfinish", OK), ("ztstate", ztstate(state([shelf()])))],
             False, [["ztfinish", "kv350e"]], None),
            ("check mode predicts the replay, runs nothing", dict(
                formats=[shelf_args, dict(name="Box", width=62,
                                          height=100)]), True,
             [("ztstate", ztstate(state([shelf(), BOX], pending=PENDING)))],
             False, [], None),
            ("a record that is not replayed fails", shelf_args, False,
             [("ztstate", ztstate(state([shelf()], pending=dict(
                 PENDING, replayable=False,
                 reason="it names the model kv130"))))], True, [],
             "change record not replayed: it names the model kv130"),
            ("a record that cannot be read fails", shelf_args, True,
             [("ztstate", ztstate(state([shelf()], pending={
                 "present": True, "readable": False,
                 "file": "/x/inf/ztpapertoollpr.pending",
                 "reason": "Permission denied"})))], True, [],
             "present and not readable: Permission denied"),
        ]
        for what, args, check, answers, failed, calls, message in cases:
            with self.subTest(what):
                done, result, ran = run_module(self, label_format.main,
                                               args, answers, check)
                self.assertEqual(done, failed, result)
                if calls is not None:
                    self.assertEqual([c for c in ran if c[0] != "ztstate"],
                                     calls)
                if message is not None:
                    self.assertIn(message, result["msg"])

    def test_check_mode_predicts_the_replay(self):
        # The cut-off addition of Box is undone: Box is to be added again.
        done, result, unused = run_module(
            self, label_format.main,
            dict(formats=[dict(name="Box", width=62, height=100)]),
            [("ztstate", ztstate(state([BOX], pending=PENDING)))], True)
        self.assertFalse(done, result)
        self.assertTrue(result["changed"])
        self.assertFalse(result["pending"]["finished"])
        self.assertEqual(result["formats"][0]["id"], None)

    def test_with_tools_dir_no_program_elsewhere_is_used(self):
        # ztstate lies in TOOLS, and the path is not searched.
        done, result, ran = run_module(
            self, label_format.main,
            dict(name="Box", state="absent", tools_dir="/elsewhere/bin"), [])
        self.assertTrue(done)
        self.assertEqual(result["msg"], "ztstate is not installed: no "
                         "executable ztstate found in /elsewhere/bin, "
                         "/elsewhere/libexec/kelpra-tools")
        self.assertEqual(ran, [])

    def test_the_checks_asked_of_ztstate(self):
        ran = run_module(
            self, label_format.main,
            dict(formats=[dict(name="$(reboot)", width=29, height=70)]),
            [("ztstate", ztstate(state()))], True)[2]
        self.assertEqual(ran, [["ztstate", "kv350e", "KV350E", "--",
                                "format", "$(reboot)", "29", "70"]])


if __name__ == "__main__":
    unittest.main()
