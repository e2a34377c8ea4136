# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# A printer's state as ztstate prints it, for reports of drift.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r"""
---
module: label_printer_info
short_description: Settings, label formats and change record of a Kelpra label printer
version_added: "1.0.0"
description:
  - Reads a Kelpra label printer's state with C(ztstate) of the
    kelpra-tools package and returns it as C(ztstate) prints it, with every
    setting's value with the values or bounds the model allows, the
    settings that the function file allows no value of, every custom label
    format, whether the function file has a place for custom formats, and
    a change record that a cut-off label format tool run left.
  - Reads only, under the model's lock taken shared; changes nothing and
    finishes no change record.
options:
  rc_file:
    description:
      - The rc file to read, as after C(-rcfile) of the settings tool; by
        default the model's own.
    type: str
extends_documentation_fragment:
  - kelpra.label_printer.printer
attributes:
  check_mode:
    support: full
    description: The same read as without check mode.
  diff_mode:
    support: none
    description: There is nothing to compare.
seealso:
  - module: kelpra.label_printer.printer_settings
  - module: kelpra.label_printer.label_format
author:
  - Kelpra tools maintainers (@kelpra-tools)
"""

EXAMPLES = r"""
- name: The printer as it is
  kelpra.label_printer.label_printer_info:
    model: kv350e
    printer: KV350E
  register: printer

- name: A cut-off label format change is waiting
  ansible.builtin.debug:
    msg: "{{ printer.state.pending }}"
  when: printer.state.pending
"""

RETURN = r"""
state:
  description: The object that C(ztstate) prints, as described by the
    schema C(ztstate.schema.json) of the kelpra-tools package.
  returned: always
  type: dict
  sample: {"model": "kv350e", "printer": "KV350E",
           "settings": {"copy": {"option": "-copy", "key": "Copies",
                                 "kind": "range", "value": 1, "min": 1,
                                 "max": 999}},
           "formats": [], "pending": null, "custom_formats_place": true,
           "settings_without_values": []}
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelpra.label_printer.plugins.module_utils.kelpra_tools import (
    COMMON_ARGUMENT_SPEC, Programs, read_state)


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(rc_file=dict(type="str"))
    module = AnsibleModule(argument_spec=argument_spec,
                           supports_check_mode=True)
    params = module.params
    programs = Programs(module, params["model"], params["tools_dir"])
    module.exit_json(changed=False, state=read_state(
        module, programs, params["printer"], params["rc_file"]))


if __name__ == "__main__":
    main()
