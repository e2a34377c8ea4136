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
  - Before anything runs, C(ztstate) answers, with the settings tool's own
    checks, whether each value that differs would be taken. A value that
    the model does not allow, a number out of its bounds, a C(media) that is
    neither a listed size nor a custom format, and a setting for which the
    function file allows no value fail the task with the tool's message (or
    one naming the function file and the reason), in check mode as in a
    real run, and nothing runs. A value of a numeric setting must be a whole
    number (C(3), C("-1")); the settings tool would read C("1e2") as 1.
  - After the settings tool ran, the settings are read back; a value that is
    not as asked fails the task.
  - The module writes no driver file itself; the settings tool locks the
    model's files and replaces the rc file whole.
options:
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
  check_mode_formats:
    description:
      - The base64 of the names of the formats that the model will have when
        this task runs, for check mode only. The collection's action plugin
        sets it from what the play's earlier label_format tasks would leave
        (in check mode they add nothing), so that a C(media) naming a format
        still to be added is taken as the run will take it. Not for tasks
        to set.
    type: list
    elements: str
  rc_file:
    description:
      - The rc file to read and write, as after C(-rcfile); by default the
        model's own. The path is passed as it is, without expansion.
    type: str
extends_documentation_fragment:
  - kelpra.label_printer.printer
attributes:
  check_mode:
    support: full
    description: Reads the settings, checks the values as a real run does and
      reports what would change; runs no settings tool and finishes no
      change record.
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
pending:
  description: As the I(pending) that M(kelpra.label_printer.label_format)
    returns, for a record finished before the settings were read.
  returned: when there was one
  type: dict
  sample: {"present": true, "action": "delete", "name": "Box",
           "replayable": true, "finished": true}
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

import base64
import re

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import binary_type, integer_types, string_types
from ansible_collections.kelpra.label_printer.plugins.module_utils.kelpra_tools import (
    COMMON_ARGUMENT_SPEC, Programs, as_bytes, as_text, command_line,
    read_state, settle_pending, text_bytes, value_check)

# The settings tool's status for a value that is neither listed nor, for
# -media, a custom format.
INVALID_OPTION = 2
# A whole number: the only form of a numeric value that the module passes,
# since the settings tool reads the leading digits of any text.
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
    """Whether the value `wanted` (a whole number's text for a range)
    differs from the current one."""
    if setting["kind"] == "range":
        return int(as_text(wanted)) != setting["value"]
    current = text_bytes(setting, "value")
    return current is None or current != as_bytes(wanted)


def diff_text(values):
    return "".join("%s: %s\n" % (key, value) for key, value in values.items())


def wanted_pairs(module):
    """The task's settings as (key, value text) pairs."""
    pairs = []
    for option, value in module.params["settings"].items():
        key = option[1:] if option.startswith("-") else option
        pairs.append((key, desired_text(module, key, value)))
    return pairs


def check_names(module, programs, known, pairs):
    """Fails the task on a setting that has no option, or a numeric value
    that is not a whole number."""
    for key, wanted in pairs:
        if key not in known:
            module.fail_json(msg="settings: %s is no option of %s; known: %s"
                             % (key, programs.settings_name,
                                ", ".join(known)))
        if known[key]["kind"] == "range" and \
                not NUMBER.fullmatch(as_text(wanted)):
            module.fail_json(msg="settings.%s: %s is not a whole number"
                             % (key, as_text(wanted)))


def to_be_added(module, state, key, value, check):
    """Whether, in check mode, a media size that the settings tool refuses
    as no listed size and no format names a format that an earlier task of
    the play will have added when this one runs."""
    formats = module.params["check_mode_formats"]
    if not module.check_mode or key != "media" or formats is None or \
            check.get("status") != INVALID_OPTION:
        return False
    names = set(base64.b64decode(f) for f in formats)
    present = set(text_bytes(f, "name") for f in state["formats"])
    return as_bytes(value) in names - present


def refuse_unusable(module, state, keys):
    """Fails the task when the function file allows no value of a setting
    in `keys`."""
    for key in keys:
        if key in state.get("settings_without_values", []):
            module.fail_json(
                msg="%s: the function file allows no value of %s (-%s): "
                "its [SelectionItem] line for %s is missing or holds no "
                "value" % (state.get("function_file"), key, key,
                           state["settings"][key]["key"]))


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        settings=dict(type="dict", required=True),
        rc_file=dict(type="str"),
        check_mode_formats=dict(type="list", elements="str"),
    )
    module = AnsibleModule(argument_spec=argument_spec,
                           supports_check_mode=True)
    params = module.params
    programs = Programs(module, params["model"], params["tools_dir"])
    printer, rc_file = params["printer"], params["rc_file"]

    # One read of the state, with the settings tool's answer for each value.
    wanted = wanted_pairs(module)
    state, pending = settle_pending(
        module, programs, printer, rc_file,
        [value_check("-" + key, value) for key, value in wanted])
    known = state["settings"]
    check_names(module, programs, known, wanted)
    before, after, pairs = {}, {}, []
    for (key, value), check in zip(wanted, state["checks"]):
        before[key] = current_text(known[key])
        after[key] = before[key]
        if differs(known[key], value):
            refuse_unusable(module, state, [key])
            if not check["accepted"] and not to_be_added(module, state, key,
                                                         value, check):
                module.fail_json(msg=check["message"],
                                 rc=check.get("status"), changed=False)
            pairs.append(["-" + key, value])
            after[key] = as_text(value)

    result = dict(changed=bool(pairs) or pending is not None, before=before,
                  after=after, changed_settings=pairs)
    if pending is not None:
        result["pending"] = pending
    if module._diff:
        header = "%s %s" % (programs.settings_name, printer)
        result["diff"] = dict(before=diff_text(before),
                              after=diff_text(after), before_header=header,
                              after_header=header)
    if not pairs or module.check_mode:
        module.exit_json(**result)

    args = ["-P", printer]
    if rc_file is not None:
        args += ["-rcfile", rc_file]
    for pair in pairs:
        args += pair
    rc, out, err = programs.run(programs.settings_name, args)
    result.update(cmd=command_line(programs.settings_name, args), rc=rc,
                  stdout=as_text(out), stderr=as_text(err))
    if rc != 0:
        result.update(changed=pending is not None, after=before)
        if module._diff:
            result["diff"]["after"] = result["diff"]["before"]
        module.fail_json(msg=as_text(err).strip() or
                         "%s ended with status %d"
                         % (programs.settings_name, rc), **result)

    # What the settings tool wrote, as ztstate reads it back.
    state = read_state(module, programs, printer, rc_file)
    for key in after:
        after[key] = current_text(state["settings"][key])
    if module._diff:
        result["diff"]["after"] = diff_text(after)
    wrong = [o for o, v in pairs if differs(state["settings"][o[1:]], v)]
    if wrong:
        module.fail_json(msg="%s ended with status 0 and %s not as asked"
                         % (programs.settings_name, ", ".join(wrong)),
                         **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
