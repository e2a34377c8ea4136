# SPDX-License-Identifier: Apache-2.0
# The playbook test's stdout callback: every task result and the totals of
# each host, as one JSON object, for the test to read.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r"""
name: test_results
type: stdout
short_description: Task results and totals as one JSON object
description:
  - For the playbook test of kelpra.label_printer.
"""

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "test_results"

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.results = []

    def _record(self, result, **extra):
        entry = dict(result._result)
        entry.update(extra, host=result._host.get_name(),
                     task=result._task.get_name())
        self.results.append(entry)

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        totals = {host: stats.summarize(host)
                  for host in sorted(stats.processed)}
        self._display.display(json.dumps(
            dict(results=self.results, stats=totals), default=repr))
