#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer: valid state blocks as hosts store them
(JUCE's binary XML wrapper: magic, length, UTF-8 text, a zero byte), plus the shapes
that a restore must cope with. Run from anywhere; writes next to this script."""
import os
import struct

HEADER = '<?xml version="1.0" encoding="UTF-8"?> '


def block(xml_text, declared_length=None, trailer=b""):
    text = (HEADER + xml_text).encode("utf-8")
    length = len(text) if declared_length is None else declared_length
    return struct.pack("<Ii", 0x21324356, length) + text + b"\0" + trailer


def params(push="4.0", width="4.0"):
    return f'<PARAM id="push" value="{push}"/><PARAM id="bigBracketWidth" value="{width}"/>'


ROOT = 'transientThresholdDb="6.0" upwardCompThresholdDb="-36.0" referenceDb="{ref}"'

SEEDS = {
    "default": block(f'<PARAMETERS {ROOT.format(ref="-31.0")}>{params()}</PARAMETERS>'),
    "edited": block(f'<PARAMETERS {ROOT.format(ref="-18.5")}>{params("12.0", "30.0")}</PARAMETERS>'),
    "lowest": block(f'<PARAMETERS {ROOT.format(ref="-60.0")}>{params("-6.0", "2.0")}</PARAMETERS>'),
    "lower-case-root": block(f'<parameters {ROOT.format(ref="-24.0")}>{params("1.3", "7.7")}</parameters>'),
    "target-out-of-wheel": block(f'<PARAMETERS {ROOT.format(ref="-90.0")}>{params()}</PARAMETERS>'),
    "other-attribute-order": block(
        '<PARAMETERS referenceDb="-22.25" upwardCompThresholdDb="-40.0" transientThresholdDb="9.5">'
        + params("0.0", "12.0") + '</PARAMETERS>'),
    "no-attributes": block(f'<PARAMETERS>{params("2.0", "6.0")}</PARAMETERS>'),
    "missing-push-child": block(f'<PARAMETERS {ROOT.format(ref="-31.0")}><PARAM id="bigBracketWidth" value="10.0"/></PARAMETERS>'),
    "child-without-value": block(f'<PARAMETERS {ROOT.format(ref="-31.0")}><PARAM id="push"/><PARAM id="bigBracketWidth" value="5.0"/></PARAMETERS>'),
    "unknown-children": block(
        f'<PARAMETERS {ROOT.format(ref="-28.0")}>{params("3.0", "8.0")}'
        '<PARAM id="laterParameter" value="0.75"/><EXTRA note="kept &amp; saved"/></PARAMETERS>'),
    "text-values": block(f'<PARAMETERS {ROOT.format(ref="abc")}>{params("loud", "5.5dB")}</PARAMETERS>'),
    "length-beyond-data": block(f'<PARAMETERS {ROOT.format(ref="-30.0")}>{params()}</PARAMETERS>', declared_length=4096),
    "bypass-record-after": block(f'<PARAMETERS {ROOT.format(ref="-31.0")}>{params()}</PARAMETERS>',
                                 trailer=b"VC2!\x08\x00\x00\x00bypass=0"),
    "foreign-root": block('<OTHER_PLUGIN gain="1.0"/>'),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "state")
os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name + ".bin"), "wb") as f:
        f.write(data)
