#!/usr/bin/env python3
"""osi_fields_proto.py - writes the OSI messages of the published field table as one .proto file
(package "osi", the published names), written apart from the program's own messages: the tests'
reader builds its descriptors from it, and the tests' sensor model is generated from it.

Usage: osi_fields_proto.py <table.md> <out.proto>. The table has one "### message `Name`" or
"### enum `Name`" heading per type (nested types as Outer.Inner) followed by its rows. Message
types that fields name but the table does not define become messages without fields."""
import re
import sys

SCALARS = {"double", "float", "int32", "int64", "uint32", "uint64", "sint32", "sint64", "bool",
           "string", "bytes", "fixed32", "fixed64", "sfixed32", "sfixed64"}


def parse(text):
    types = {}   # full name -> ("message", [(no, label, type, name)]) or ("enum", [(no, name)])
    current = None
    for line in text.splitlines():
        head = re.match(r"^### (message|enum) `([A-Za-z0-9_.]+)`", line)
        if head:
            current = (head.group(1), [])
            if head.group(2) in types:
                raise SystemExit("type %s given twice" % head.group(2))
            types[head.group(2)] = current
            continue
        if current is None or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not cells[0].isdigit():
            continue   # the heading row and its rule
        if current[0] == "message":
            if len(cells) != 4:
                raise SystemExit("bad field row: " + line)
            current[1].append((int(cells[0]), cells[1], cells[2], cells[3]))
        else:
            if len(cells) != 2:
                raise SystemExit("bad enum row: " + line)
            current[1].append((int(cells[0]), cells[1]))
    return types


def main():
    types = parse(open(sys.argv[1], encoding="utf-8").read())
    # Message types named by fields but not defined: placeholders without fields.
    for kind, rows in list(types.values()):
        if kind != "message":
            continue
        for _, _, ftype, _ in rows:
            if ftype in SCALARS:
                continue
            name = ftype[len("osi."):] if ftype.startswith("osi.") else ftype
            if name not in types:
                types[name] = ("message", [])
    children = {}
    for name in types:
        parent = name.rsplit(".", 1)[0] if "." in name else ""
        children.setdefault(parent, []).append(name)

    out = ['// Generated from the published OSI 2.2.0 field table; do not edit.',
           'syntax = "proto2";', 'package osi;', '']

    def emit(name, indent):
        kind, rows = types[name]
        pad = "    " * indent
        short = name.rsplit(".", 1)[-1]
        out.append("%s%s %s {" % (pad, kind, short))
        if kind == "enum":
            for no, value in rows:
                out.append("%s    %s = %d;" % (pad, value, no))
        else:
            for no, label, ftype, fname in rows:
                t = ftype if ftype in SCALARS else "." + ftype
                out.append("%s    %s %s %s = %d;" % (pad, label, t, fname, no))
            for child in sorted(children.get(name, [])):
                emit(child, indent + 1)
        out.append("%s}" % pad)

    for top in sorted(children.get("", [])):
        emit(top, 0)
    open(sys.argv[2], "w", encoding="utf-8").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
