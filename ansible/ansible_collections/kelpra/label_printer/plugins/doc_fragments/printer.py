# -*- coding: utf-8 -*-
# SPDX-License-Identifier: Apache-2.0
# The options that every module of kelpra.label_printer shares.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r"""
options:
  model:
    description:
      - The printer model's short name; it chooses the programs
        C(ztsettings_<model>) and C(ztpapertoollpr_<model>) and the driver
        files below C(/opt/zentavo/Kelpra/<model>/).
    type: str
    required: true
    choices: [kv130, kv150, kv170, kv260gs, kv340, kv350e, kv370ecu]
  printer:
    description:
      - The printer name, passed after C(-P). It chooses nothing; every
        printer of a model shares the model's files.
    type: str
    required: true
  tools_dir:
    description:
      - The folder that holds C(ztsettings_<model>) and
        C(ztpapertoollpr_<model>), such as an install prefix's C(bin); the
        helpers C(ztstate) and C(ztfinish) are looked for in it and in its
        C(../libexec/kelpra-tools/).
      - When given, only these folders are used, never a program found
        elsewhere on the path. By default the programs are looked for on the
        path, and the helpers in C(/usr/libexec/kelpra-tools/) and in the
        C(../libexec/kelpra-tools/) of the folder where the model's program
        was found.
    type: path
notes:
  - A change record that a cut-off label format tool run left
    (C(inf/ztpapertoollpr.pending)) is finished first with C(ztfinish),
    under the model's lock, by the label format tool's own replay code;
    check mode reports it as part of what would change and runs nothing. A
    record that the tool would refuse to replay, or that cannot be read,
    fails the task with the reason.
"""
