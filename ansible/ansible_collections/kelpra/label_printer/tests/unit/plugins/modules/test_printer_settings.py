# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# printer_settings against made-up answers of ztstate and the settings tool.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import unittest

from ansible_collections.kelpra.label_printer.plugins.modules import printer_settings
from ansible_collections.kelpra.label_printer.tests.unit.plugins.modules.harness import (
    run_module, state, ztstate)

SETTINGS = "ztsettings_kv350e"
OK = (0, "", "")


def refused(option, value, status, message):
    return {"check": "value", "option": option, "value": value,
            "accepted": False, "status": status, "message": message}


class PrinterSettingsTest(unittest.TestCase):

    def test_cases(self):
        # (what, settings, check mode, answers, failed, settings tool
        #  calls, part of the message)
        cases = [
            ("equal: nothing runs", {"copy": 1, "cutend": True}, False,
             [("ztstate", ztstate(state()))], False, [], None),
            ("one run with the pairs that differ",
             {"copy": 3, "cutend": "ON"}, False,
             [("ztstate", ztstate(state())), (SETTINGS, OK),
              ("ztstate", ztstate(state(copies=3)))], False,
             [[SETTINGS, "-P", "KV350E", "-copy", "3"]], None),
            ("check mode: nothing runs", {"copy": 3}, True,
             [("ztstate", ztstate(state()))], False, [], None),
            ("out of range in check mode", {"copy": 5000}, True,
             [("ztstate", ztstate(state(checks=[refused(
                 "-copy", "5000", 12,
                 "Error: -copy 5000 :out of setting range !!")])))], True,
             [], "Error: -copy 5000 :out of setting range !!"),
            ("an unknown media: nothing runs", {"media": "No Such Label"},
             False,
             [("ztstate", ztstate(state(checks=[refused(
                 "-media", "No Such Label", 2,
                 "Error: -media No Such Label :invalid option !!")])))],
             True, [], ":invalid option !!"),
            ("not a whole number", {"copy": "1e2"}, False,
             [("ztstate", ztstate(state()))], True, [],
             "settings.copy: 1e2 is not a whole number"),
            ("no option of that name", {"bogus": 1}, True,
             [("ztstate", ztstate(state()))], True, [], "bogus is no option"),
            ("a setting with no allowed value", {"reso": 300}, False,
             [("ztstate", ztstate(state(without=["reso"])))], True, [],
             "ztkv350efunc: the function file allows no value of reso"),
            ("a refusal at the run", {"copy": 3}, False,
             [("ztstate", ztstate(state())),
              (SETTINGS, (12, "", "Error: -copy 3 :out of setting range "
                          "!!\n"))], True, None, "out of setting range"),
            ("read back not as asked", {"copy": 3}, False,
             [("ztstate", ztstate(state())), (SETTINGS, OK),
              ("ztstate", ztstate(state()))], True, None,
             "-copy not as asked"),
        ]
        for what, settings, check, answers, failed, calls, message in cases:
            with self.subTest(what):
                done, result, ran = run_module(
                    self, printer_settings.main, dict(settings=settings),
                    answers, check)
                self.assertEqual(done, failed, result)
                if calls is not None:
                    self.assertEqual([c for c in ran if c[0] != "ztstate"],
                                     calls)
                if message is not None:
                    self.assertIn(message, result["msg"])

    def test_a_format_that_an_earlier_task_adds_in_check_mode(self):
        box = base64.b64encode(b"Box").decode()
        answer = ztstate(state(checks=[refused(
            "-media", "Box", 2, "Error: -media Box :invalid option !!")]))
        # (check mode, formats handed over, failed)
        for check, formats, failed in ((True, [box], False),
                                       (True, None, True),
                                       (False, [box], True)):
            with self.subTest(check=check, formats=formats):
                args = dict(settings={"media": "Box"})
                if formats is not None:
                    args["check_mode_formats"] = formats
                done, result, unused = run_module(
                    self, printer_settings.main, args, [("ztstate", answer)],
                    check)
                self.assertEqual(done, failed, result)
                if not failed:
                    self.assertEqual(result["after"]["media"], "Box")

    def test_check_mode_predicts_the_replay_of_a_selected_format(self):
        pending = {"present": True, "readable": True, "action": "delete",
                   "name": "Box", "id": "ZtL03E064000002",
                   "replayable": True, "file": "/x"}
        done, result, unused = run_module(
            self, printer_settings.main, dict(settings={"media": "29x90"}),
            [("ztstate", ztstate(state(media="Box",
                                       custom_id="ZtL03E064000002",
                                       pending=pending)))], True)
        self.assertFalse(done, result)
        self.assertEqual(result["before"]["media"], "29x90")
        self.assertEqual(result["changed_settings"], [])
        self.assertTrue(result["changed"])


if __name__ == "__main__":
    unittest.main()
