# SPDX-License-Identifier: Apache-2.0
# A printer's print settings, set through ztsettings_<model> only where they
# differ.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_settings
short_description: Print settings of a Kelpra label printer
version_added: "1.0.0"
description:
  - Sets print settings of a Kelpra label printer (copies, cutting,
    brightness, media size and the others) to the values given, with the
    settings tool C(ztsettings_<model>) of the kelpra-tools package.
  - The current values are read first with C(ztstate), as the settings tool
    reads them. Only the settings whose value differs are passed to the
    settings tool, in one run; when none differs, nothing runs and the task
    reports no change.
  - The settings tool checks every value against what the model allows. A
    refused value fails the task with the tool's message and exit status,
    and the rc file stays as it was (no value of the task is applied).
  - The module writes no driver file itself; the settings tool locks the
    model's files and replaces the rc file whole.
options:
  model:
    description:
      - The printer model's short name; it chooses the programs
        C(ztsettings_<model>) and the driver files below
        C(/opt/zentavo/Kelpra/<model>/).
    type: str
    required: true
    choices: [kv130, kv150, kv170, kv260gs, kv340, kv350e, kv370ecu]
  printer:
    description:
      - The printer name, passed after C(-P). As with the settings tool, it
        chooses nothing; the rc file does.
    type: str
    required: true
  settings:
    description:
      - The settings to set, as a mapping from the option names of the
        settings tool without their dash (C(copy), C(cutlabel), C(cutend),
        C(trimtape), C(compress), C(brit), C(cont), C(half), C(mirro),
        C(quality), C(reso), C(feed), C(media), C(collate)) to values, as
        the tool takes them on its command line.
      - Numbers may be given as numbers. The YAML booleans (unquoted C(ON),
        C(OFF), C(yes), C(no), C(true), C(false)) are taken as C(ON) and
        C(OFF).
      - C(media) takes a standard size such as C(62x29) or the name of a
        custom label format.
    type: dict
    required: true
  rc_file:
    description:
      - The rc file to read and write, as after C(-rcfile); by default the
        model's own. The path is passed as it is, without expansion.
    type: str
  tools_dir:
    description:
      - A folder that holds C(ztsettings_<model>) and C(ztstate), instead of
        the installed C(/usr/bin/) and C(/usr/libexec/kelpra-tools/).
    type: path
attributes:
  check_mode:
    support: full
    description: Reads the settings and reports what would change; runs no
      settings tool.
  diff_mode:
    support: full
    description: Shows the old and new value of each setting of the task.
notes:
  - The settings tool reads a printer's settings from the rc file without
    checking them; a value outside what the model allows is reported as it
    is, and a task that names it again changes nothing.
seealso:
  - module: kelpra.label_printer.label_format
author:
  - Kelpra tools maintainers (@kelpra-tools)
"""

EXAMPLES = r"""
- name: Labels of 62 x 100 mm, two copies, no cut at the end
  kelpra.label_printer.printer_settings:
    model: kv350e
    printer: KV350E
    settings:
      media: 62x100
      copy: 2
      cutend: "OFF"

- name: A custom label format as the media size
  kelpra.label_printer.printer_settings:
    model: kv350e
    printer: KV350E
    settings:
      media: Shelf Label

- name: Settings of an rc file elsewhere
  kelpra.label_printer.printer_settings:
    model: kv350e
    printer: KV350E
    rc_file: /etc/kelpra/front-desk.rc
    settings:
      brit: -1
"""

RETURN = r"""
before:
  description: The values of the task's settings before it ran.
  returned: always
  type: dict
  sample: {"media": "62x29", "copy": "1"}
after:
  description: The values of the task's settings after it ran; in check
    mode, those it would set.
  returned: always
  type: dict
  sample: {"media": "62x100", "copy": "2"}
changed_settings:
  description: The options passed to the settings tool, in order, with
    their values.
  returned: always
  type: list
  elements: list
  sample: [["-media", "62x100"], ["-copy", "2"]]
cmd:
  description: The settings tool's command line.
  returned: when the settings tool ran
  type: list
  elements: str
  sample: ["ztsettings_kv350e", "-P", "KV350E", "-media", "62x100"]
rc:
  description: The settings tool's exit status.
  returned: when the settings tool ran
  type: int
  sample: 0
stdout:
  description: The settings tool's standard output.
  returned: when the settings tool ran
  type: str
  sample: ""
stderr:
  description: The settings tool's standard error; its report when it
    refused a value.
  returned: when the settings tool ran
  type: str
  sample: "Error: -reso 600 :invalid option !!"
"""

import re

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import binary_type, integer_types, string_types
from ansible_collections.kelpra.label_printer.plugins.module_utils.kelpra_tools import (
    COMMON_ARGUMENT_SPEC, Programs, as_text, command_line, read_state,
    run_program, text_bytes)

# A whole number as the settings tool takes it without doubt.
NUMBER = re.compile(r"[+-]?[0-9]+")


def desired_text(module, option, value):
    """A setting's value from the task as the text of the command line."""
    if isinstance(value, bool):
        return "ON" if value else "OFF"
    if isinstance(value, integer_types):
        return str(value)
    if isinstance(value, (string_types, binary_type)):
        return value
    module.fail_json(msg="settings.%s: %r is no text or number"
                     % (option, value))


def current_text(setting):
    """A setting's current value as text for the task's result; None for a
    media size that no text selects."""
    if setting["kind"] == "range":
        return str(setting["value"])
    value = text_bytes(setting, "value")
    return None if value is None else value.decode("utf-8", "replace")


def differs(setting, wanted):
    """Whether the value `wanted` (text) differs from the current one."""
    if setting["kind"] == "range":
        text = wanted.decode("utf-8", "replace") \
            if isinstance(wanted, bytes) else wanted
        return not (NUMBER.fullmatch(text.strip()) and
                    int(text) == setting["value"])
    current = text_bytes(setting, "value")
    wanted_bytes = wanted if isinstance(wanted, bytes) \
        else wanted.encode("utf-8", "surrogateescape")
    return current is None or current != wanted_bytes


def diff_text(values):
    return "".join("%s: %s\n" % (key, value) for key, value in values.items())


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        settings=dict(type="dict", required=True),
        rc_file=dict(type="str"),
    )
    module = AnsibleModule(argument_spec=argument_spec,
                           supports_check_mode=True)
    params = module.params
    programs = Programs(params["model"], params["tools_dir"])
    state = read_state(module, programs, params["printer"], params["rc_file"])
    known = state["settings"]

    before, after, pairs = {}, {}, []
    for option, value in params["settings"].items():
        key = option[1:] if option.startswith("-") else option
        if key not in known:
            module.fail_json(msg="settings: %s is no option of %s; known: %s"
                             % (option, programs.settings_name,
                                ", ".join(known)))
        wanted = desired_text(module, key, value)
        setting = known[key]
        before[key] = current_text(setting)
        after[key] = before[key]
        if differs(setting, wanted):
            pairs.append(["-" + key, wanted])
            after[key] = as_text(wanted) if isinstance(wanted, bytes) \
                else wanted

    result = dict(changed=bool(pairs), before=before, after=after,
                  changed_settings=pairs)
    if module._diff:
        result["diff"] = dict(
            before=diff_text(before), after=diff_text(after),
            before_header="%s %s" % (programs.settings_name,
                                     params["printer"]),
            after_header="%s %s" % (programs.settings_name,
                                    params["printer"]))
    if not pairs or module.check_mode:
        module.exit_json(**result)

    args = ["-P", params["printer"]]
    if params["rc_file"] is not None:
        args += ["-rcfile", params["rc_file"]]
    for pair in pairs:
        args += pair
    rc, out, err = run_program(module, programs.settings,
                               programs.settings_name, args)
    result.update(cmd=command_line(programs.settings_name, args), rc=rc,
                  stdout=as_text(out), stderr=as_text(err))
    if rc != 0:
        result.update(changed=False, after=before)
        if module._diff:
            result["diff"]["after"] = result["diff"]["before"]
        module.fail_json(msg=as_text(err).strip() or
                         "%s ended with status %d"
                         % (programs.settings_name, rc), **result)

    # What the settings tool wrote, as ztstate reads it back.
    state = read_state(module, programs, params["printer"], params["rc_file"])
    for key in after:
        after[key] = current_text(state["settings"][key])
    if module._diff:
        result["diff"]["after"] = diff_text(after)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
