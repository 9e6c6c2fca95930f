#!/usr/bin/env python3
"""Prints what Windows shows of a program or module: its machine type and the
fields of its version resource, one "Key=Value" line each.

usage: pe_facts.py FILE

The version resource is taken from the file with wrestool (icoutils) and read
here: a VS_VERSIONINFO tree of nodes, each a length, a value length, a type, a
UTF-16 key and a value, padded to 32 bits."""
import struct
import subprocess
import sys

MACHINES = {0x8664: "x86_64", 0x14C: "x86", 0xAA64: "arm64"}


def machine_of(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a PE file")
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    return MACHINES.get(machine, hex(machine))


def align4(offset):
    return (offset + 3) & ~3


def read_node(block, offset):
    """One node: (key, value bytes or text, children, end offset)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    key_end = offset + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[offset + 6:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    if kind == 1:   # text: value_length counts UTF-16 characters, the terminator included
        raw = block[position:position + 2 * value_length]
        value = raw.decode("utf-16-le").split("\0", 1)[0]
        position += 2 * value_length
    else:
        value = block[position:position + value_length]
        position += value_length
    children = []
    position = align4(position)
    while position < end:
        child = read_node(block, position)
        children.append(child)
        position = align4(child[3])
    return key, value, children, end


def version_fields(path):
    block = subprocess.run(["wrestool", "-x", "--raw", "--type=16", path],
                           check=True, capture_output=True).stdout
    if not block:
        return {}
    key, fixed, children, _ = read_node(block, 0)
    fields = {}
    if key == "VS_VERSION_INFO" and len(fixed) >= 52:
        ms, ls, pms, pls = struct.unpack_from("<IIII", fixed, 8)
        fields["FixedFileVersion"] = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        fields["FixedProductVersion"] = f"{pms >> 16}.{pms & 0xFFFF}.{pls >> 16}.{pls & 0xFFFF}"
    for name, _, tables, _ in children:
        if name == "StringFileInfo":
            for _, _, strings, _ in tables:
                for string_key, text, _, _ in strings:
                    fields[string_key] = text
    return fields


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    print(f"Machine={machine_of(data)}")
    for key, value in version_fields(sys.argv[1]).items():
        print(f"{key}={value}")


if __name__ == "__main__":
    main()
