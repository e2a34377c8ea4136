# SPDX-License-Identifier: Apache-2.0
# Custom label formats, added or deleted through ztpapertoollpr_<model> only
# where they are not yet as asked.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r"""
---
module: label_format
short_description: Custom label formats of a Kelpra label printer
version_added: "1.0.0"
description:
  - Makes custom label formats (label sizes of a given name, width and
    height in millimetres) present or absent on a Kelpra label printer,
    with the label format tool C(ztpapertoollpr_<model>) of the
    kelpra-tools package; one format (I(name)) or a list (I(formats)) per
    task, and with I(exclusive=true) no other format.
  - The formats are read once with C(ztstate), as the settings tool lists
    them. I(state=present) does nothing for a format of that name and size;
    otherwise the label format tool adds it, replacing a format of that
    name. I(state=absent) has the label format tool delete a format only
    when it exists. The tool runs once for each format that differs, and
    not at all when none does.
  - Before anything runs, C(ztstate) answers, with the label format tool's
    own reading of its command line, whether each format to be added would
    be taken (a name of 1 to 32 bytes, a width and height the tool
    accepts). A refused format, or a function file without the
    C([CustomTape]) line after which formats are recorded, fails the task,
    in check mode as in a real run, and nothing runs.
  - A label format tool run that fails (a non-zero exit status, or a format
    not as asked afterwards) fails the task with the tool's output and exit
    status.
  - The module writes no driver file itself; the label format tool locks
    the model's files, has the print system's paper tool register the
    format, and keeps a record of the change that its next run finishes
    should the run be cut short.
options:
  name:
    description:
      - The format's name, 1 to 32 bytes, blanks allowed; compared byte for
        byte.
      - One of I(name), I(name_base64) and I(formats) is required.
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
  formats:
    description:
      - The formats of the task, each with I(name) or I(name_base64), and
        I(width) and I(height) with I(state=present).
    type: list
    elements: dict
    suboptions:
      name:
        description: As the module's I(name).
        type: str
      name_base64:
        description: As the module's I(name_base64).
        type: str
      width:
        description: As the module's I(width).
        type: int
      height:
        description: As the module's I(height).
        type: int
  exclusive:
    description:
      - With I(state=present), delete every format that the task does not
        name.
    type: bool
    default: false
  state:
    description:
      - Whether the formats are to exist, with their sizes, or not.
    type: str
    choices: [present, absent]
    default: present
extends_documentation_fragment:
  - kelpra.label_printer.printer
attributes:
  check_mode:
    support: full
    description: Reads the formats, checks them as a real run does and
      reports what would change; runs no label format tool and finishes no
      change record.
  diff_mode:
    support: full
    description: Shows each format's size before and after, or its absence.
notes:
  - The formats are those that the settings tool lists. A record that
    only the label format tool's lookup finds (a function file edited by
    hand) counts as absent.
  - The default rc file's choice of a deleted format is set back to 29x90 by
    the label format tool.
seealso:
  - module: kelpra.label_printer.printer_settings
  - module: kelpra.label_printer.label_printer_info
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

- name: These formats and no others
  kelpra.label_printer.label_format:
    model: kv350e
    printer: KV350E
    exclusive: true
    formats:
      - {name: Shelf Label, width: 29, height: 70}
      - {name: Box, width: 62, height: 100}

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
  description: With I(name) or I(name_base64), the format after the task (in
    check mode, as it would be), or null when there is none.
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
formats:
  description: Every format of the printer after the task (in check mode,
    as it would be), each as I(format).
  returned: always
  type: list
  elements: dict
  sample: [{"name": "Shelf Label", "id": "ZtL0B1D046A1B2C", "width": 29,
            "height": 70}]
commands:
  description: Each run of the label format tool, in order, with its
    C(cmd), C(rc), C(stdout) and C(stderr).
  returned: always
  type: list
  elements: dict
  sample: [{"cmd": ["ztpapertoollpr_kv350e", "-P", "KV350E", "-d", "Box"],
            "rc": 0, "stdout": "", "stderr": ""}]
ansible_facts:
  description: In check mode, when formats would change, the fact
    C(kelpra_label_printer_check_formats_<model>) with the base64 of each
    format's name as the task would leave them, from which a later
    printer_settings task in check mode learns of formats still to be
    added.
  returned: in check mode, when formats would change
  type: dict
  sample: {"kelpra_label_printer_check_formats_kv350e": ["U2hlbGYgTGFiZWw="]}
pending:
  description: The change record of a cut-off label format tool run that
    was finished first (in check mode, that would be), as C(ztstate)
    reports it, with C(finished).
  returned: when there was one
  type: dict
  sample: {"present": true, "readable": true, "action": "add",
           "name": "Box", "id": "ZtL03E064A1B2C", "replayable": true,
           "finished": true}
cmd:
  description: The last label format tool command line.
  returned: when the label format tool ran
  type: list
  elements: str
  sample: ["ztpapertoollpr_kv350e", "-P", "KV350E", "-n", "Shelf Label",
           "-w", "29", "-h", "70"]
rc:
  description: The last label format tool run's exit status.
  returned: when the label format tool ran
  type: int
  sample: 0
stdout:
  description: The last label format tool run's standard output, where it
    reports.
  returned: when the label format tool ran
  type: str
  sample: ""
stderr:
  description: The last label format tool run's standard error.
  returned: when the label format tool ran
  type: str
  sample: ""
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelpra.label_printer.plugins.module_utils.kelpra_tools import (
    COMMON_ARGUMENT_SPEC, Programs, as_bytes, as_text, command_line,
    decode_base64_option, format_check, read_state, settle_pending,
    text_bytes)

import base64

# The fact that check mode sets for printer_settings, with the model after.
CHECK_FORMATS_FACT = "kelpra_label_printer_check_formats_"
# The identifier keeps the height in three hexadecimal digits.
HEIGHT_MODULUS = 4096

FORMAT_SPEC = dict(
    name=dict(type="str"),
    name_base64=dict(type="str"),
    width=dict(type="int"),
    height=dict(type="int"),
)


def find_format(formats, name):
    """The format of that name (bytes) in ztstate's list, or None."""
    for entry in formats:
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


def size_text(entry):
    if entry is None:
        return "absent"
    return "present: %d x %d mm" % (entry["width"], entry["height"])


def diff_text(names, formats):
    lines = []
    for name in names:
        lines.append("%s: %s\n" % (as_text(name),
                                   size_text(find_format(formats, name))))
    return "".join(lines)


def wanted_formats(module):
    """The task's formats as dicts of name (bytes), width and height."""
    params = module.params
    if params["formats"] is None:
        entries = [dict((k, params[k]) for k in FORMAT_SPEC)]
        where = ""
    else:
        entries = params["formats"]
        where = "formats: "
    present = params["state"] == "present"
    wanted, seen = [], set()
    for i, entry in enumerate(entries):
        label = where and "%sitem %d: " % (where, i + 1)
        if (entry.get("name") is None) == (entry.get("name_base64") is None):
            module.fail_json(msg="%sone of name and name_base64 is required"
                             % label)
        if entry.get("name_base64") is not None:
            name = decode_base64_option(module, entry["name_base64"],
                                        "name_base64")
        else:
            name = as_bytes(entry["name"])
        if present and (entry.get("width") is None or
                        entry.get("height") is None):
            module.fail_json(msg="%swidth and height are required with "
                             "state=present" % label)
        if name in seen:
            module.fail_json(msg="%sthe name %s is named twice"
                             % (where, as_text(name)))
        seen.add(name)
        wanted.append(dict(name=name, width=entry.get("width"),
                           height=entry.get("height")))
    return wanted


def planned_changes(params, wanted, formats):
    """The deletions (names) and additions (wanted entries) that make
    `formats` as the task asks."""
    deletions, additions = [], []
    if params["state"] == "present":
        names = set(w["name"] for w in wanted)
        for entry in wanted:
            if not has_size(find_format(formats, entry["name"]),
                            entry["width"], entry["height"]):
                additions.append(entry)
        if params["exclusive"]:
            for entry in formats:
                name = text_bytes(entry, "name")
                if name not in names and name not in deletions:
                    deletions.append(name)
    else:
        for entry in wanted:
            if find_format(formats, entry["name"]) is not None:
                deletions.append(entry["name"])
    return deletions, additions


def predicted(formats, deletions, additions):
    """The formats after the changes, as far as the module can tell."""
    after = [f for f in formats if text_bytes(f, "name") not in deletions and
             text_bytes(f, "name") not in
             set(a["name"] for a in additions)]
    for entry in additions:
        after.append(dict(name=as_text(entry["name"]), id=None,
                          width=entry["width"],
                          height=entry["height"] % HEIGHT_MODULUS))
    return after


def refuse_before_running(module, state, additions):
    """Fails the task, before anything runs, when a format to be added could
    never become present."""
    if additions and not state.get("custom_formats_place", True):
        module.fail_json(
            msg="%s: the function file has no [CustomTape] line, after "
            "which the label format tool records formats: %s cannot be added"
            % (state.get("function_file"),
               ", ".join(as_text(a["name"]) for a in additions)))
    answers = dict((text_bytes(c, "name"), c)
                   for c in state.get("checks", [])
                   if c.get("check") == "format")
    for entry in additions:
        check = answers.get(entry["name"])
        if check is not None and not check["accepted"]:
            module.fail_json(msg="%s: %s" % (as_text(entry["name"]),
                                             check["message"]),
                             rc=check.get("status"))


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(FORMAT_SPEC)
    argument_spec.update(
        formats=dict(type="list", elements="dict", options=FORMAT_SPEC),
        exclusive=dict(type="bool", default=False),
        state=dict(type="str", choices=["present", "absent"],
                   default="present"),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[["name", "name_base64", "formats"],
                            ["formats", "width"], ["formats", "height"]],
        required_one_of=[["name", "name_base64", "formats"]],
        supports_check_mode=True)
    params = module.params
    if params["exclusive"] and params["state"] != "present":
        module.fail_json(msg="exclusive is for state=present")
    single = params["formats"] is None
    wanted = wanted_formats(module)
    programs = Programs(module, params["model"], params["tools_dir"])
    printer = params["printer"]

    checks = [] if params["state"] != "present" else \
        [format_check(w["name"], w["width"], w["height"]) for w in wanted]
    state, pending = settle_pending(module, programs, printer, checks=checks)
    formats = state["formats"]
    deletions, additions = planned_changes(params, wanted, formats)
    refuse_before_running(module, state, additions)

    names = [w["name"] for w in wanted] + \
        [n for n in deletions if n not in set(w["name"] for w in wanted)]
    after = predicted(formats, deletions, additions)
    result = dict(changed=bool(deletions or additions) or pending is not None,
                  formats=[described(f) for f in after], commands=[])
    if single:
        result["format"] = described(find_format(after, wanted[0]["name"]))
    if pending is not None:
        result["pending"] = pending
    if module._diff:
        header = "%s %s" % (programs.papertool_name, printer)
        result["diff"] = dict(before=diff_text(names, formats),
                              after=diff_text(names, after),
                              before_header=header, after_header=header)
    if module.check_mode and (deletions or additions):
        # For printer_settings in check mode: the formats as this task would
        # leave them, which the files do not hold yet.
        added = [a["name"] for a in additions]
        names = [text_bytes(f, "name") for f in formats
                 if text_bytes(f, "name") not in deletions + added] + added
        result["ansible_facts"] = {
            CHECK_FORMATS_FACT + params["model"]:
            [base64.b64encode(n).decode("ascii") for n in names]}
    if not (deletions or additions) or module.check_mode:
        module.exit_json(**result)

    runs = [["-P", printer, "-d", n] for n in deletions] + \
        [["-P", printer, "-n", a["name"], "-w", str(a["width"]),
          "-h", str(a["height"])] for a in additions]
    failure = None
    for args in runs:
        rc, out, err = programs.run(programs.papertool_name, args)
        run = dict(cmd=command_line(programs.papertool_name, args), rc=rc,
                   stdout=as_text(out), stderr=as_text(err))
        result["commands"].append(run)
        result.update(run)
        if rc != 0:
            failure = (as_text(out) + as_text(err)).strip() or \
                "%s ended with status %d" % (programs.papertool_name, rc)
            break

    # The label format tool reports a faulty command line with its usage
    # text and status 0: what the files hold afterwards tells.
    formats = read_state(module, programs, printer)["formats"]
    result["formats"] = [described(f) for f in formats]
    if single:
        result["format"] = described(find_format(formats, wanted[0]["name"]))
    if module._diff:
        result["diff"]["after"] = diff_text(names, formats)
    if failure is None:
        wrong = [n for n in deletions if find_format(formats, n) is not None]
        wrong += [a["name"] for a in additions
                  if not has_size(find_format(formats, a["name"]),
                                  a["width"], a["height"])]
        if wrong:
            failure = "%s ended with status 0 and the format %s is not as " \
                "asked" % (programs.papertool_name,
                           ", ".join(as_text(n) for n in wrong))
    if failure is not None:
        module.fail_json(msg=failure, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
