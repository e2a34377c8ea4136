# SPDX-License-Identifier: Apache-2.0
# A custom label format, added or deleted through ztpapertoollpr_<model> only
# when it is not yet as asked.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r"""
---
module: label_format
short_description: Custom label formats of a Kelpra label printer
version_added: "1.0.0"
description:
  - Makes a custom label format (a label size of a given name, width and
    height in millimetres) present or absent on a Kelpra label printer,
    with the label format tool C(ztpapertoollpr_<model>) of the
    kelpra-tools package.
  - The formats are read first with C(ztstate), as the settings tool lists
    them. I(state=present) does nothing when a format of that name and size
    exists; otherwise the label format tool adds it, replacing a format of
    that name. I(state=absent) has the label format tool delete the format
    only when it exists.
  - A label format tool run that fails (a non-zero exit status, or the
    format not as asked afterwards, as when the tool refuses its command
    line with its usage text) fails the task with the tool's output and
    exit status.
  - The module writes no driver file itself; the label format tool locks
    the model's files, has the print system's paper tool register the
    format, and keeps a record of the change that its next run finishes
    should the run be cut short.
options:
  model:
    description:
      - The printer model's short name; it chooses the programs
        C(ztpapertoollpr_<model>) and the driver files below
        C(/opt/zentavo/Kelpra/<model>/).
    type: str
    required: true
    choices: [kv130, kv150, kv170, kv260gs, kv340, kv350e, kv370ecu]
  printer:
    description:
      - The printer name, passed after C(-P) to the label format tool, which
        passes it to the print system's paper tool.
    type: str
    required: true
  name:
    description:
      - The format's name, 1 to 32 bytes, blanks allowed; compared byte for
        byte.
      - One of I(name) and I(name_base64) is required.
    type: str
  name_base64:
    description:
      - The format's name as base64 of its bytes, for a name that is not
        UTF-8; C(ztstate) prints such names with a C(name_base64) member.
    type: str
  width:
    description:
      - The label's width in millimetres. Required with I(state=present).
    type: int
  height:
    description:
      - The label's height in millimetres. Required with I(state=present).
      - The format's identifier keeps the height modulo 4096, so a format
        whose height differs by a multiple of 4096 counts as of this size.
    type: int
  state:
    description:
      - Whether the format is to exist, with this size, or not.
    type: str
    choices: [present, absent]
    default: present
  tools_dir:
    description:
      - A folder that holds C(ztpapertoollpr_<model>) and C(ztstate),
        instead of the installed C(/usr/bin/) and
        C(/usr/libexec/kelpra-tools/).
    type: path
attributes:
  check_mode:
    support: full
    description: Reads the formats and reports what would change; runs no
      label format tool.
  diff_mode:
    support: full
    description: Shows the format's size before and after, or its absence.
notes:
  - The formats are those that the settings tool lists. A record that
    only the label format tool's lookup finds (a function file edited by
    hand) counts as absent.
  - The default rc file's choice of a deleted format is set back to 29x90 by
    the label format tool.
seealso:
  - module: kelpra.label_printer.printer_settings
author:
  - Kelpra tools maintainers (@kelpra-tools)
"""

EXAMPLES = r"""
- name: Shelf labels of 29 x 70 mm
  kelpra.label_printer.label_format:
    model: kv350e
    printer: KV350E
    name: Shelf Label
    width: 29
    height: 70

- name: No more box labels
  kelpra.label_printer.label_format:
    model: kv350e
    printer: KV350E
    name: Box
    state: absent

- name: A format whose name is not UTF-8, as ztstate printed it
  kelpra.label_printer.label_format:
    model: kv350e
    printer: KV350E
    name_base64: Y2Fm6Q==
    state: absent
"""

RETURN = r"""
format:
  description: The format after the task (in check mode, as it would be),
    or null when there is none.
  returned: always
  type: dict
  contains:
    name:
      description: The name; bytes that are not UTF-8 stand as U+FFFD.
      type: str
    id:
      description: The identifier that names the format in the driver files;
        null in check mode for a format still to be added.
      type: str
    width:
      description: Width in millimetres.
      type: int
    height:
      description: Height in millimetres, modulo 4096.
      type: int
  sample: {"name": "Shelf Label", "id": "ZtL0B1D046A1B2C", "width": 29,
           "height": 70}
cmd:
  description: The label format tool's command line.
  returned: when the label format tool ran
  type: list
  elements: str
  sample: ["ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Shelf Label",
           "-w", "29", "-h", "70"]
rc:
  description: The label format tool's exit status.
  returned: when the label format tool ran
  type: int
  sample: 0
stdout:
  description: The label format tool's standard output, where it reports.
  returned: when the label format tool ran
  type: str
  sample: ""
stderr:
  description: The label format tool's standard error.
  returned: when the label format tool ran
  type: str
  sample: ""
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelpra.label_printer.plugins.module_utils.kelpra_tools import (
    COMMON_ARGUMENT_SPEC, Programs, as_text, command_line,
    decode_base64_option, read_state, run_program, text_bytes)

# The identifier keeps the height in three hexadecimal digits.
HEIGHT_MODULUS = 4096


def find_format(state, name):
    """The format of that name (bytes) in ztstate's list, or None."""
    for entry in state["formats"]:
        if text_bytes(entry, "name") == name:
            return entry
    return None


def has_size(entry, width, height):
    return entry is not None and entry["width"] == width and \
        entry["height"] == height % HEIGHT_MODULUS


def described(entry):
    if entry is None:
        return None
    return dict(name=entry["name"], id=entry["id"], width=entry["width"],
                height=entry["height"])


def diff_text(entry):
    if entry is None:
        return "absent\n"
    return "present: %d x %d mm\n" % (entry["width"], entry["height"])


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        name=dict(type="str"),
        name_base64=dict(type="str"),
        width=dict(type="int"),
        height=dict(type="int"),
        state=dict(type="str", choices=["present", "absent"],
                   default="present"),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[["name", "name_base64"]],
        required_one_of=[["name", "name_base64"]],
        required_if=[["state", "present", ["width", "height"]]],
        supports_check_mode=True)
    params = module.params
    if params["name_base64"] is not None:
        name = decode_base64_option(module, params["name_base64"],
                                    "name_base64")
    else:
        name = params["name"].encode("utf-8", "surrogateescape")
    present = params["state"] == "present"
    width, height = params["width"], params["height"]
    programs = Programs(params["model"], params["tools_dir"])

    entry = find_format(read_state(module, programs, params["printer"]), name)
    if present:
        done = has_size(entry, width, height)
        wanted = dict(name=as_text(name), id=None, width=width,
                      height=height % HEIGHT_MODULUS)
    else:
        done = entry is None
        wanted = None
    result = dict(changed=not done,
                  format=described(entry) if done else wanted)
    if module._diff:
        result["diff"] = dict(before=diff_text(entry),
                              after=diff_text(entry if done else wanted),
                              before_header=as_text(name),
                              after_header=as_text(name))
    if done or module.check_mode:
        module.exit_json(**result)

    args = ["-P", params["printer"]]
    if present:
        args += ["-n", name, "-w", str(width), "-h", str(height)]
    else:
        args += ["-d", name]
    rc, out, err = run_program(module, programs.papertool,
                               programs.papertool_name, args)
    result.update(cmd=command_line(programs.papertool_name, args), rc=rc,
                  stdout=as_text(out), stderr=as_text(err))

    # The label format tool reports a faulty command line with its usage
    # text and status 0: what the files hold afterwards tells.
    entry = find_format(read_state(module, programs, params["printer"]), name)
    result["format"] = described(entry)
    if module._diff:
        result["diff"]["after"] = diff_text(entry)
    succeeded = has_size(entry, width, height) if present else entry is None
    if rc != 0 or not succeeded:
        output = (as_text(out) + as_text(err)).strip()
        module.fail_json(
            msg=output or "%s ended with status %d%s"
            % (programs.papertool_name, rc,
               "" if succeeded else " and the format is not as asked"),
            **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
