#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""ztstate against the settings tool's own view, with the real programs.

For generated driver files (allowed values and bounds well and oddly
formed, label format records as the label format tool writes them and as
hands and faults leave them, names in any bytes, rc files whose values are
listed or not, inside the bounds or not), every value of ztstate's JSON is
checked against what the settings tool itself shows and does:

- the rc file that the settings tool writes back unchanged holds each
  setting's value, and the custom format's identifier for the media size;
- the listing shows the custom formats, in the JSON's order;
- "-media <name>" selects a format exactly when the JSON calls it
  selectable, and "-<option> <value>" keeps the rc file as it is;
- each listed value is taken exactly when the JSON allows it, and each
  range's bounds are taken and a number past them refused.

Then formats added by the label format tool come out with their width and
height, names that are not UTF-8 go back to both tools byte for byte, and
damaged files give the settings tool's report and status.

Usage: state_e2e_test.py <ztstate> <ztsettings> <ztpapertoollpr>
                         <ztpapertoolcups>, each made for the root "./"
"""

import base64
import fcntl
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

STATE, SETTINGS, PAPERTOOL, STANDIN = map(os.path.abspath, sys.argv[1:5])
INF = "kv350e/inf"
FUNC = INF + "/ztkv350efunc"
RC = INF + "/ztkv350erc"
PAPERINF = INF + "/paperinfkv350e"
IMAGING = INF + "/ImagingArea"
TOOL = "kv350e/lpd/ztpapertoolcups"
# A run that takes this long has hung.
HANG = 60
# The tests' files: in memory where there is a tmpfs, since the settings
# tool flushes each rc file it writes to the disk.
SCRATCH = "/dev/shm" if os.path.isdir("/dev/shm") else None

LIST_KEYS = {
    "cutend": "CutAtEnd", "trimtape": "Trimtape", "compress": "Compress",
    "half": "Halftone", "mirro": "MirrorPrinting", "quality": "Quality",
    "reso": "Resolution", "media": "MediaSize", "collate": "Collate",
}
RANGE_KEYS = {"copy": "Copies", "cutlabel": "CutLabel", "brit": "Brightness",
              "cont": "Contrast", "feed": "Feed"}
VALUES = {
    "CutAtEnd": ["OFF", "ON"], "Trimtape": ["OFF", "ON"],
    "Compress": ["OFF", "ON"], "Halftone": ["ERROR", "BINARY", "DITHER"],
    "MirrorPrinting": ["OFF", "ON"], "Quality": ["SPEED", "QUALITY"],
    "Resolution": ["300"], "Collate": ["OFF", "ON"],
    "MediaSize": ["17x54", "17x87", "23x23", "29x42", "29x90", "38x90",
                  "39x48", "52x29", "54x29", "60x86", "62x29", "62x100",
                  "12Dia", "24Dia", "58Dia"]
                 + [f"{w}X{n}" for n in range(1, 5)
                    for w in (12, 29, 38, 50, 54, 62)],
}


def run(binary, argv, cwd):
    """Runs `binary` with the argument vector `argv` (bytes or text) in
    `cwd`, without environment: (status, stdout, stderr) as bytes."""
    done = subprocess.run(argv, executable=binary, cwd=cwd, env={},
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=HANG)
    return done.returncode, done.stdout, done.stderr


SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                           "doc", "ztstate.schema.json")
with open(SCHEMA_PATH) as schema_file:
    SCHEMA = json.load(schema_file)
JSON_TYPES = {"object": dict, "array": list, "string": str, "boolean": bool,
              "null": type(None)}


def schema_faults(value, schema, where="$"):
    """What in `value` the schema does not allow, for the keywords that
    doc/ztstate.schema.json uses."""
    if "$ref" in schema:
        name = schema["$ref"].removeprefix("#/$defs/")
        return schema_faults(value, SCHEMA["$defs"][name], where)
    faults = []
    types = schema.get("type")
    if types is not None:
        types = [types] if isinstance(types, str) else types
        if not any(isinstance(value, int) and not isinstance(value, bool)
                   if t == "integer" else isinstance(value, JSON_TYPES[t])
                   for t in types):
            return [f"{where}: {value!r} is not of type {types}"]
    if "const" in schema and value != schema["const"]:
        faults.append(f"{where}: {value!r} is not {schema['const']!r}")
    if "enum" in schema and value not in schema["enum"]:
        faults.append(f"{where}: {value!r} is not one of {schema['enum']}")
    if isinstance(value, int) and not isinstance(value, bool):
        if value < schema.get("minimum", value) or \
                value > schema.get("maximum", value):
            faults.append(f"{where}: {value} is out of bounds")
    if isinstance(value, str) and "pattern" in schema and \
            not re.search(schema["pattern"], value):
        faults.append(f"{where}: {value!r} does not match")
    if isinstance(value, dict):
        properties = schema.get("properties", {})
        for key in schema.get("required", []):
            if key not in value:
                faults.append(f"{where}: {key} is missing")
        for key, member in value.items():
            if key in properties:
                faults += schema_faults(member, properties[key],
                                        f"{where}.{key}")
            elif schema.get("additionalProperties") is False:
                faults.append(f"{where}: {key} is not in the schema")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            faults += schema_faults(item, schema["items"], f"{where}[{i}]")
    return faults


def text_bytes(obj, key):
    """The bytes of text member `key` of a JSON object."""
    if key + "_base64" in obj:
        return base64.b64decode(obj[key + "_base64"], validate=True)
    return obj[key].encode()


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Generator:
    """Driver files as the tools and hands leave them."""

    NAME_BYTES = b"aB7 \t'\"$\\;*-/[]{}=#\xc3\xa9\xff\xed\xa0\x80\r\x01\x7f"

    def __init__(self, seed):
        self.random = random.Random(seed)

    def pick(self, n):
        return self.random.randrange(n)

    def name(self):
        length = 31 + self.pick(3) if self.pick(6) == 0 else self.pick(12) + 1
        return bytes(self.random.choice(self.NAME_BYTES)
                     for _ in range(length))

    def id(self, length):
        hexdigits = b"0123456789ABCDEF"
        ident = b"ZtL%02X" % (length & 0xFF)
        ident += bytes(self.random.choice(hexdigits) for _ in range(10))
        if self.pick(10) == 0:  # an identifier edited by hand
            at = 5 + self.pick(10)
            ident = ident[:at] + self.random.choice([b" ", b"g", b"\xff"]) \
                + ident[at + 1:]
        return ident

    def selection(self):
        lines = [b"[SelectionItem]\n"]
        for key, values in VALUES.items():
            if self.pick(4) == 0:
                continue
            chosen = [v.encode() for v in values if self.pick(2)]
            if self.pick(5) == 0:
                chosen.append(b"AUTO")
            lines.append(b"%s = {%s}\n" % (key.encode(), b",".join(chosen)))
        for key in RANGE_KEYS.values():
            low, high = self.pick(21) - 10, self.pick(300) - 5
            form = self.pick(6)
            if form == 0:
                continue
            if form == 1:  # malformed: no quotes
                lines.append(b"%s={%d~%d}\n" % (key.encode(), low, high))
            else:
                lines.append(b'%s={"%d~%d"}\n' % (key.encode(), high, low)
                             if form == 2 else
                             b'%s = {" %d ~ %d "}\n' % (key.encode(), low,
                                                        high))
        lines.append(b"[CustomTape]\n")
        self.random.shuffle(lines[1:-1])
        return b"".join(lines)

    def records(self):
        """Record lines, and the names written in them."""
        lines, names = [], []
        for _ in range(self.pick(9)):
            kind = self.pick(10)
            if kind == 0 and names:
                name = self.random.choice(names)  # a name twice
            elif kind == 1:
                name = self.random.choice(VALUES["MediaSize"]).encode()
            else:
                name = self.name()
            stated = len(name) + (self.pick(3) - 1 if self.pick(6) == 0 else 0)
            line = self.id(stated) + (b" " if self.pick(12) == 0 else b"/") \
                + name
            if self.pick(8) == 0:
                line = b"#" + line
            if self.pick(8) == 0:
                line = b"text " + line
            lines.append(line + (b"\r\n" if self.pick(8) == 0 else b"\n"))
            names.append(name)
        return lines, names

    def rc(self, ids):
        lines = [b"# rc file\n", b"[ %s ]\n" % self.name()[:8].replace(
            b"]", b"x").replace(b"[", b"y").replace(b"\r", b"c")
            .replace(b"#", b"h").replace(b"\t", b"t").replace(b" ", b"s")]
        for key, values in VALUES.items():
            if self.pick(3) == 0:
                continue
            value = self.random.choice(values).encode()
            if self.pick(6) == 0:
                value = b"UNLISTED"
            if key == "MediaSize" and ids and self.pick(2):
                value = self.random.choice(ids)
            lines.append(b"%s=%s\n" % (key.encode(), value))
        for key in RANGE_KEYS.values():
            if self.pick(3):
                lines.append(b"%s = %d\n" % (key.encode(),
                                             self.pick(400) - 50))
        return b"".join(lines)

    def files(self):
        records, _ = self.records()
        ids = [r[r.find(b"ZtL"):r.find(b"ZtL") + 15] for r in records]
        return self.selection() + b"".join(records), self.rc(ids)


class Tree:
    """A folder holding an install root "./" with the kv350e files."""

    def __init__(self, func, rc):
        self.path = tempfile.mkdtemp(prefix="ztstate-test-", dir=SCRATCH)
        if func is not None:
            write(self.at(FUNC), func)
        if rc is not None:
            write(self.at(RC), rc)

    def at(self, relative):
        return os.path.join(self.path, relative)

    def remove(self):
        shutil.rmtree(self.path)

    def state(self, *args):
        status, out, err = run(STATE, ["ztstate", "kv350e", "KV350E", *args],
                               self.path)
        if status != 0:
            raise AssertionError(f"ztstate ended with {status}: {err!r}")
        state = json.loads(out)
        faults = schema_faults(state, SCHEMA)
        if faults:
            raise AssertionError("not as doc/ztstate.schema.json says:\n"
                                 + "\n".join(faults))
        return state

    def settings(self, *args):
        return run(SETTINGS, [b"ztsettings_kv350e", b"-P", b"KV350E",
                              *args], self.path)

    def papertool(self, *args):
        return run(PAPERTOOL, [b"ztpapertoollpr_kv350e", b"-P", b"KV350E",
                               *args], self.path)


def rc_values(content):
    """Key and value of each key line of an rc file the settings tool
    wrote, and its section name."""
    lines = content.split(b"\n")
    assert lines[0].startswith(b"[") and lines[0].endswith(b"]"), content
    values = dict(line.split(b"=", 1) for line in lines[1:] if line)
    return lines[0][1:-1], values


def listed_formats(listing):
    """The custom formats' names that the full listing shows: the value
    lines after Collate's two values, before "-rcfile"."""
    lines = listing.split(b"\n")
    start = lines.index(b" -collate : Collate") + 3
    end = lines.index(b" -rcfile ")
    names = []
    for line in lines[start:end]:
        # "   %-9s : %s" with the name in both places
        assert line.startswith(b"   "), line
        rest = line[3:]
        half = (len(rest) - 3) // 2
        name = rest[len(rest) - half:] if len(rest) >= 21 else rest[12:]
        names.append(name)
    return names


class DifferentialTest(unittest.TestCase):

    def setUp(self):
        self.random = random.Random(1)

    def check_tree(self, tree):
        state = tree.state()
        settings = state["settings"]
        self.assertEqual(set(settings), set(LIST_KEYS) | set(RANGE_KEYS))
        self.assertEqual(state["rc_file"], "./" + RC)

        # A setting that the function file allows no value of.
        for option, setting in settings.items():
            empty = (setting["min"] > setting["max"]
                     if setting["kind"] == "range"
                     else setting["allowed"] == [])
            self.assertEqual(option in state["settings_without_values"],
                             empty, option)

        # The rc file written back unchanged holds every value. Each run
        # below works on a copy of the rc file, named with "-rcfile". For
        # one pair, ztstate's check answers as the settings tool does.
        def after(*pairs):
            copy = tree.at(INF + "/copy")
            shutil.copyfile(tree.at(RC), copy)
            try:
                status, _, err = tree.settings(b"-rcfile", copy.encode(),
                                               *pairs)
                if len(pairs) == 2:
                    check = tree.state("--", "value", *pairs)["checks"][0]
                    self.assertEqual(
                        (check["accepted"], check["status"],
                         text_bytes(check, "message")),
                        (status == 0, status, err.rstrip(b"\n")), pairs)
                return status, (read(copy) if status == 0 else err)
            finally:
                os.remove(copy)

        status, saved_rc = after()
        self.assertEqual(status, 0, saved_rc)
        section, values = rc_values(saved_rc)
        self.assertEqual(section, text_bytes(state, "section"))
        for option, key in RANGE_KEYS.items():
            self.assertEqual(values[key.encode()],
                             str(settings[option]["value"]).encode(), key)
        for option, key in LIST_KEYS.items():
            setting = settings[option]
            if option == "media" and setting["custom_id"] is not None:
                expected = text_bytes(setting, "custom_id")
            else:
                expected = setting["value"].encode()
            self.assertEqual(values[key.encode()], expected, key)

        # The listing shows the formats of the JSON, in its order.
        status, listing, err = tree.settings()
        self.assertEqual(status, 0, err)
        formats = state["formats"]
        names = [text_bytes(f, "name") for f in formats]
        shown = listed_formats(listing)
        self.assertEqual(shown, names)

        # Each value that keeps a setting as it is keeps the rc file so;
        # each selectable format is selected by its name, and no other.
        for option, setting in settings.items():
            if setting["value"] is None:
                continue
            value = (text_bytes(setting, "value") if option == "media"
                     else str(setting["value"]).encode())
            in_bounds = (setting["kind"] == "list" or
                         setting["min"] <= setting["value"] <= setting["max"])
            allowed = (setting["kind"] == "range" or
                       setting["value"] in setting["allowed"] or
                       setting.get("custom_id") is not None)
            if in_bounds and allowed:
                self.assertEqual(after(b"-" + option.encode(), value),
                                 (0, saved_rc), option)
        for entry in formats:
            status, result = after(b"-media", text_bytes(entry, "name"))
            selected = status == 0 and (
                b"\nMediaSize=" + text_bytes(entry, "id") + b"\n" in result)
            self.assertEqual(selected, entry["selectable"], entry)

        # Listed values: taken exactly when allowed; bounds: taken, and a
        # number past them refused.
        for option, key in LIST_KEYS.items():
            for value in VALUES[key]:
                if option == "media" and self.pick_few():
                    continue
                status, _ = after(b"-" + option.encode(), value.encode())
                self.assertEqual(status == 0,
                                 value in settings[option]["allowed"],
                                 (option, value, status))
        for option in RANGE_KEYS:
            low, high = settings[option]["min"], settings[option]["max"]
            self.assertEqual(after(b"-" + option.encode(),
                                   str(low).encode())[0], 0)
            self.assertEqual(after(b"-" + option.encode(),
                                   str(high).encode())[0], 0)
            self.assertEqual(after(b"-" + option.encode(),
                                   str(high + 1).encode())[0], 12)
            self.assertEqual(after(b"-" + option.encode(),
                                   str(low - 1).encode())[0], 12)

    def pick_few(self):
        return self.random.randrange(4) != 0

    def test_generated_files_agree_with_the_settings_tool(self):
        generator = Generator(20261218)
        for number in range(16):
            func, rc = generator.files()
            tree = Tree(func, rc)
            try:
                with self.subTest(file=number, func=func, rc=rc):
                    self.check_tree(tree)
            finally:
                tree.remove()

    def test_the_demo_files_and_the_formats_the_label_tool_adds(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "demo", "kv350e", "inf")
        tree = Tree(None, None)
        try:
            shutil.copytree(demo, tree.at(INF))
            os.makedirs(os.path.dirname(tree.at(TOOL)))
            shutil.copy(STANDIN, tree.at(TOOL))
            sizes = [(b"Shelf Label", 29, 70), (b"x", 1, 1),
                     (b"Wide", 255, 4095), (b"Tall", 62, 4166),
                     (b"A" * 32, 100, 1)]
            for name, width, height in sizes:
                status, out, _ = tree.papertool(
                    b"-n", name, b"-w", b"%d" % width, b"-h", b"%d" % height)
                self.assertEqual((status, out), (0, b""), name)
            self.check_tree(tree)
            formats = tree.state()["formats"]
            # The newest first, each with its size; the height as the
            # identifier keeps it, modulo 4096.
            self.assertEqual(
                [(text_bytes(f, "name"), f["width"], f["height"])
                 for f in formats],
                [(n, w, h % 4096) for n, w, h in reversed(sizes)])
        finally:
            tree.remove()

    def test_a_format_check_answers_as_the_label_tool_adds(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "demo", "kv350e", "inf")
        cases = [(b"Shelf", b"29", b"70"), (b"x" * 32, b"1", b"1"),
                 (b"x" * 33, b"29", b"70"), (b"caf\xe9", b"255", b"4095"),
                 (b"A", b"256", b"1"), (b"A", b"0", b"10"),
                 (b"A", b"29", b"-5"), (b"A", b" 7", b"1e2"),
                 (b"A", b"29", b"x"), (b"a[CustomTape]", b"29", b"70"),
                 (b"A", b"29", b"9" * 33)]
        for name, width, height in cases:
            with self.subTest(name=name, width=width, height=height):
                tree = Tree(None, None)
                try:
                    shutil.copytree(demo, tree.at(INF))
                    os.makedirs(os.path.dirname(tree.at(TOOL)))
                    shutil.copy(STANDIN, tree.at(TOOL))
                    check = tree.state("--", "format", name, width,
                                       height)["checks"][0]
                    status, _, _ = tree.papertool(b"-n", name, b"-w", width,
                                                  b"-h", height)
                    self.assertEqual(status, 0)
                    added = [text_bytes(f, "name")
                             for f in tree.state()["formats"]] == [name]
                    self.assertEqual(check["accepted"], added)
                    self.assertEqual(check["message"] == "", added)
                finally:
                    tree.remove()


class BytesTest(unittest.TestCase):

    def test_a_name_that_is_not_utf8_goes_back_byte_for_byte(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "demo", "kv350e", "inf")
        names = [b"caf\xe9 \xff", b"\xed\xa0\x80", b"\xc3", b"a\x01\x7fz",
                 b"$(touch pwn) \\"]
        tree = Tree(None, None)
        try:
            shutil.copytree(demo, tree.at(INF))
            os.makedirs(os.path.dirname(tree.at(TOOL)))
            shutil.copy(STANDIN, tree.at(TOOL))
            for name in names:
                with self.subTest(name=name):
                    status, out, _ = tree.papertool(b"-n", name, b"-w", b"29",
                                                    b"-h", b"70")
                    self.assertEqual((status, out), (0, b""))
                    entry = tree.state()["formats"][0]
                    valid = True
                    try:
                        name.decode()
                    except UnicodeDecodeError:
                        valid = False
                    self.assertEqual("name_base64" in entry, not valid)
                    passed = text_bytes(entry, "name")
                    self.assertEqual(passed, name)
                    status, _, err = tree.settings(b"-media", passed)
                    self.assertEqual(status, 0, err)
                    media = tree.state()["settings"]["media"]
                    self.assertEqual(text_bytes(media, "custom_id"),
                                     text_bytes(entry, "id"))
                    self.assertEqual(text_bytes(media, "value"), name)
                    status, out, _ = tree.papertool(b"-d", passed)
                    self.assertEqual((status, out), (0, b""))
                    self.assertEqual(tree.state()["formats"], [])
                    self.assertEqual(
                        tree.state()["settings"]["media"]["value"], "29x90")
            self.assertFalse(os.path.exists(tree.at("pwn")))
        finally:
            tree.remove()


class FailureTest(unittest.TestCase):

    def test_damaged_or_missing_files_as_the_settings_tool_reports_them(self):
        cases = [
            (None, b"[X]\n"),
            (b"", None),
            (b"", b"Copies=1\n[X]\n"),
            (b"", b"[X]\n[X]\n"),
            (b"", b"[]\n"),
            (b"", b"[" + b"n" * 32 + b"]\n"),
        ]
        for func, rc in cases:
            tree = Tree(func, rc)
            try:
                with self.subTest(func=func, rc=rc):
                    expected = tree.settings()
                    self.assertNotEqual(expected[0], 0)
                    status, out, err = run(
                        STATE, ["ztstate", "kv350e", "KV350E"], tree.path)
                    self.assertEqual((status, out, err),
                                     (expected[0], b"", expected[2]))
            finally:
                tree.remove()

    def test_a_folder_in_place_of_a_file_and_an_rc_file_given(self):
        tree = Tree(b"", b"[X]\n")
        try:
            os.mkdir(tree.at("folder"))
            for args in ([b"-rcfile", b"folder"], [b"-rcfile", b"missing"]):
                expected = tree.settings(*args)
                status, out, err = run(
                    STATE, [b"ztstate", b"kv350e", b"KV350E", args[1]],
                    tree.path)
                self.assertEqual((status, out, err),
                                 (expected[0], b"", expected[2]))
        finally:
            tree.remove()


def escaped_table():
    """The ranges of the characters that are never shown as they are, read
    from the one table in common/utf8.h."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                          "common", "utf8.h")
    with open(header) as f:
        text = f.read()
    block = text[text.index("kEscapedCharacters[] = {"):]
    block = block[:block.index("};")]
    ranges = [(int(a, 16), int(b, 16)) for a, b in
              re.findall(r"\{(0x[0-9A-F]+), (0x[0-9A-F]+)\}", block)]
    assert len(ranges) > 10, ranges
    return ranges


ESCAPED = escaped_table()


def is_escaped(c):
    return any(a <= ord(c) <= b for a, b in ESCAPED)


def strict_json(out):
    """The value of `out`, parsed as strict JSON from ASCII or UTF-8 bytes:
    no control character raw in a string, no NaN or Infinity, no repeated
    key; fails the test when any character of the escaped table stands in
    it raw."""
    text = out.decode("utf-8")
    raw = sorted({"U+%04X" % ord(c) for c in text[:-1] if is_escaped(c)})
    if raw or not text.endswith("\n"):
        raise AssertionError("characters raw in the JSON: %r" % raw)

    def no_constant(name):
        raise AssertionError("not JSON: " + name)

    def no_repeat(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            raise AssertionError("a key repeated: %r" % keys)
        return dict(pairs)
    return json.loads(text, strict=True, parse_constant=no_constant,
                      object_pairs_hook=no_repeat)


class InvisibleTest(unittest.TestCase):

    # Names that hold characters of the escaped table, each between printed
    # letters; each at most 32 bytes.
    NAMES = [
        "a\x01b\x1bc\x7fd",                     # C0, DEL
        "c1\x80\x85\x9b\x9f",                      # C1 controls
        "Shelf\u2060",                           # word joiner
        "Shelf\u00ad",                           # soft hyphen
        "line\u2028para\u2029",                  # separators
        "rlo\u202eevil\u202c",                   # bidi override, pop
        "iso\u2066x\u2069\u061c",                 # isolates, ALM
        "zw\u200bsp\u200cj\u200dn\u200el\u200f",    # zero-width, marks
        "op\u2061\u2062\u2063\u2064",               # invisible operators
        "bom\ufeff",                             # byte order mark
        "fill\u115f\u1160\u3164\uffa0",            # Hangul fillers
        "tag\U000e0001\U000e0041\U000e007f",       # tag characters
        "vs\ufe0f\u180e",                        # variation selector, MVS
        "caf\u00e9 \u00a0\u2010\U0001f3f7",        # printed: left as they are
    ]

    def test_every_invisible_character_is_escaped_in_strict_json(self):
        records = b"".join(
            b"ZtL%02X1D046A%04X/%s\n" % (len(n.encode()), i, n.encode())
            for i, n in enumerate(self.NAMES))
        tree = Tree(b"[SelectionItem]\n[CustomTape]\n" + records,
                    b"[X]\nMediaSize=ZtL%02X1D046A0002\n"
                    % len(self.NAMES[2].encode()))
        try:
            status, out, err = run(STATE, ["ztstate", "kv350e", "KV350E"],
                                   tree.path)
            self.assertEqual((status, err), (0, b""))
            state = strict_json(out)
            self.assertEqual([f["name"] for f in state["formats"]],
                             self.NAMES)
            self.assertTrue(all("name_base64" not in f
                                for f in state["formats"]))
            self.assertEqual(state["settings"]["media"]["value"],
                             self.NAMES[2])
            # The listing keeps the names' bytes.
            status, listing, _ = tree.settings()
            self.assertEqual(status, 0)
            self.assertEqual(listed_formats(listing),
                             [n.encode() for n in self.NAMES])
        finally:
            tree.remove()


class OutputTest(unittest.TestCase):
    """The object goes out only once it is whole."""

    def large_tree(self, count):
        records = b"".join(b"ZtL0B1D046A%04X/label %05d\n" % (i, i)
                           for i in range(count))
        return Tree(b"[SelectionItem]\n[CustomTape]\n" + records,
                    b"[X]\n")

    def test_a_document_larger_than_memory_holds_comes_out_whole(self):
        # About 80 bytes of JSON a format: past the 4 MiB held in memory.
        tree = self.large_tree(60000)
        try:
            status, out, err = run(STATE, ["ztstate", "kv350e", "KV350E"],
                                   tree.path)
            self.assertEqual((status, err), (0, b""))
            self.assertGreater(len(out), 4 << 20)
            formats = strict_json(out)["formats"]
            self.assertEqual(len(formats), 60000)
            self.assertEqual(formats[-1]["name"], "label 59999")
        finally:
            tree.remove()

    # Formats whose JSON memory holds, and more than it holds (staged in a
    # file).
    SIZES = (10, 60000)

    def test_a_full_device_gets_nothing_and_the_status_says_so(self):
        for count in self.SIZES:
            tree = self.large_tree(count)
            try:
                with self.subTest(count=count), \
                        open("/dev/full", "wb") as full:
                    done = subprocess.run(
                        ["ztstate", "kv350e", "KV350E"], executable=STATE,
                        cwd=tree.path, env={}, stdin=subprocess.DEVNULL,
                        stdout=full, stderr=subprocess.PIPE, timeout=HANG)
                    self.assertEqual(
                        (done.returncode, done.stderr),
                        (1, b"ztstate: cannot write to standard output: "
                            b"No space left on device\n"))
            finally:
                tree.remove()

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("mount"),
                         "mounting a small file system needs root")
    def test_a_full_file_system_is_left_as_it_was(self):
        for count in self.SIZES[1:] + (20000,):  # 5 MiB and 1.6 MiB of JSON
            with self.subTest(count=count):
                self.check_full_file_system(self.large_tree(count))

    def check_full_file_system(self, tree):
        small = tempfile.mkdtemp(prefix="ztstate-full-")
        try:
            mounted = subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", small],
                capture_output=True)
            if mounted.returncode != 0:
                self.skipTest("no tmpfs: %r" % mounted.stderr)
            try:
                for mode, before in (("wb", b""), ("ab", b"kept\n"),
                                     ("r+b", b"")):
                    with self.subTest(mode=mode):
                        path = os.path.join(small, "out.json")
                        write(path, before)
                        with open(path, mode) as out:
                            done = subprocess.run(
                                ["ztstate", "kv350e", "KV350E"],
                                executable=STATE, cwd=tree.path, env={},
                                stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.PIPE, timeout=HANG)
                        self.assertEqual(
                            (done.returncode, done.stderr),
                            (1, b"ztstate: cannot write to standard output:"
                                b" No space left on device\n"))
                        self.assertEqual(read(path), before)
            finally:
                subprocess.run(["umount", small], check=True)
        finally:
            os.rmdir(small)
            tree.remove()


class LockTest(unittest.TestCase):

    def test_reads_beside_a_listing_and_after_a_change(self):
        tree = Tree(b"", b"[X]\nCopies=2\n")
        folder = os.open(tree.at(INF), os.O_RDONLY | os.O_DIRECTORY)
        try:
            # A listing holds the lock shared: ztstate reads beside it.
            fcntl.flock(folder, fcntl.LOCK_SH)
            self.assertEqual(tree.state()["settings"]["copy"]["value"], 2)
            fcntl.flock(folder, fcntl.LOCK_UN)
            # A run that changes the files holds it alone: ztstate waits,
            # says so, and reads what the change left.
            fcntl.flock(folder, fcntl.LOCK_EX)
            waiting = subprocess.Popen(
                ["ztstate", "kv350e", "KV350E"], executable=STATE,
                cwd=tree.path, env={}, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE)
            notice = waiting.stderr.readline()
            self.assertEqual(notice, b"ztstate: waiting for another run on "
                             b"kv350e (lock on ./kv350e/inf)\n")
            write(tree.at(RC), b"[X]\nCopies=3\n")
            fcntl.flock(folder, fcntl.LOCK_UN)
            out, _ = waiting.communicate(timeout=HANG)
            self.assertEqual(waiting.returncode, 0)
            self.assertEqual(json.loads(out)["settings"]["copy"]["value"], 3)
        finally:
            os.close(folder)
            tree.remove()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
