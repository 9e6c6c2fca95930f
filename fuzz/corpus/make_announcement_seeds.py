#!/usr/bin/env python3
"""Writes the seed corpora of the announcement fuzzers: replies as the service sends
them and the shapes the client must cope with, and single entries with a key for
extractJsonStringValue. Run from anywhere; writes next to this script."""
import os

here = os.path.dirname(os.path.abspath(__file__))


def entry(i, **fields):
    base = {"id": f"a{i}", "type": "info", "title": f"Title {i}", "message": f"Message {i}",
            "linkText": "Read more", "linkUrl": f"https://tolbard-audio.invalid/news/{i}"}
    base.update(fields)
    return "{" + ",".join(f'"{k}":"{v}"' for k, v in base.items() if v is not None) + "}"


REPLIES = {
    "one": '{"announcements":[' + entry(1) + "]}",
    "two": '{"announcements":[' + entry(1) + "," + entry(2, type="sale") + "]}",
    "empty-list": '{"announcements":[]}',
    "missing-fields": '{"announcements":[' + entry(3, title=None, linkUrl=None) + "]}",
    "id-as-number": '{"announcements":[{"id":7,"title":"x"},' + entry(4) + "]}",
    "blank-after-colon": '{"announcements":[{"id": "s","title":"y"}]}',
    "brace-in-value": '{"announcements":[' + entry(5, message="a } inside") + "]}",
    "escaped-quote": '{"announcements":[' + entry(6, title='say \\"hi\\"') + "]}",
    "unicode": '{"announcements":[' + entry(7, title="Müller – ✓ 🎤", message="日本語") + "]}",
    "object-after-array": '{"announcements":[' + entry(8) + '],"meta":{"id":"x9"}}',
    "pretty-printed": '{\n  "announcements": [\n    ' + entry(9) + "\n  ]\n}",
    "error-page": "<html><body><h1>502 Bad Gateway</h1></body></html>",
    "marker-without-array": '{"announcements":null}',
    "duplicate-ids": '{"announcements":[' + entry(1) + "," + entry(1) + "]}",
}

os.makedirs(os.path.join(here, "announcement_reply"), exist_ok=True)
for name, text in REPLIES.items():
    with open(os.path.join(here, "announcement_reply", name + ".json"), "wb") as f:
        f.write(text.encode("utf-8"))
with open(os.path.join(here, "announcement_reply", "byte-order-mark.json"), "wb") as f:
    f.write(b"\xef\xbb\xbf" + REPLIES["one"].encode("utf-8"))

# extractJsonStringValue: one byte with the key's length, the key, the entry.
ENTRIES = {
    "id": ("id", entry(1)),
    "title": ("title", entry(2)),
    "link-url": ("linkUrl", entry(3)),
    "missing": ("linkText", entry(4, linkText=None)),
    "in-another-value": ("title", '{"message":"the \\"title\\":\\"no\\" one","title":"yes"}'),
    "unterminated": ("id", '{"id":"abc'),
    "unicode": ("message", entry(5, message="Grüße ✓")),
}

os.makedirs(os.path.join(here, "json_string_value"), exist_ok=True)
for name, (key, text) in ENTRIES.items():
    key_bytes = key.encode("utf-8")
    with open(os.path.join(here, "json_string_value", name + ".bin"), "wb") as f:
        f.write(bytes([len(key_bytes)]) + key_bytes + text.encode("utf-8"))
