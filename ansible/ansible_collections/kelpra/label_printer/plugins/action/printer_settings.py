# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# The controller's side of printer_settings: in check mode, it hands the
# module the formats that the play's earlier label_format tasks would leave
# on the model, which check mode does not add, so that a media size naming
# one of them is judged as the run will judge it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible.plugins.action import ActionBase
from ansible.utils.vars import merge_hash

# The fact that label_format sets in check mode, with the model's name after.
CHECK_FORMATS_FACT = "kelpra_label_printer_check_formats_"


class ActionModule(ActionBase):

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        task_vars = task_vars or {}
        if self._play_context.check_mode and "check_mode_formats" not in args:
            fact = CHECK_FORMATS_FACT + str(args.get("model", ""))
            facts = task_vars.get("ansible_facts", {})
            formats = facts.get(fact, task_vars.get(fact))
            if formats is not None:
                args["check_mode_formats"] = list(formats)
        result = merge_hash(result, self._execute_module(
            module_name="kelpra.label_printer.printer_settings",
            module_args=args, task_vars=task_vars))
        self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
