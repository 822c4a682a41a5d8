#!/usr/bin/env python3
"""Writes the seeds of the archive reader's row fuzz target (archive_fuzz.cpp
built with CV_FUZZ_ARCHIVE_ROWS) into fuzz/archive_rows_corpus/.

Each seed spells out rows in the target's encoding: a layout byte, then per
row a table byte, a column count and, per column, a column byte and a typed
value. Column numbers follow the current layout of the test kit's builder
(crates/cv-testkit/src/chat_db.cpp), read from its source.
"""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "cv-testkit", "src", "chat_db.cpp")
TABLES = ["handle", "chat", "message", "attachment", "chat_handle_join", "chat_message_join",
          "message_attachment_join", "chat_recoverable_message_join"]


def columns():
    text = open(SOURCE).read()
    out = {}
    starts = [(m.start(), m.group(1)) for m in re.finditer(r'make_table\(\s*"(\w+)"', text)]
    for i, (at, name) in enumerate(starts):
        end = starts[i + 1][0] if i + 1 < len(starts) else len(text)
        body = text[at:end]
        cols = re.findall(r'\{"(\w+)",\s*"[^"]*"\}', body)
        if "kRowid" in body:
            cols = ["ROWID"] + cols
        out.setdefault(name, cols)
    return out


COLS = columns()


def small(v):
    return bytes([1, v & 0xFF])


def i64(v):
    return bytes([2]) + struct.pack("<q", v)


def real(v):
    return bytes([3]) + struct.pack("<d", v)


def text(s):
    b = s.encode()
    return bytes([4, len(b)]) + b


def blob(b):
    return bytes([5, len(b) >> 8, len(b) & 0xFF]) + b


def null():
    return bytes([0])


def row(table, **cells):
    out = bytes([TABLES.index(table), len(cells)])
    for name, value in cells.items():
        out += bytes([COLS[table].index(name)]) + value
    return out


NS = 1_000_000_000
T0 = 700_000_000 * NS

SEEDS = {
    "one-chat": bytes([0])
    + row("handle", id=text("+15550001"), service=text("iMessage"))
    + row("chat", guid=text("iMessage;-;+15550001"), chat_identifier=text("+15550001"))
    + row("chat_handle_join", chat_id=small(1), handle_id=small(1))
    + row("message", guid=text("G1"), text=text("hello"), handle_id=small(1), date=i64(T0))
    + row("message", guid=text("G2"), text=text("hi back"), is_from_me=small(1), date=i64(T0 + NS),
          reply_to_guid=text("G1"))
    + row("chat_message_join", chat_id=small(1), message_id=small(1))
    + row("chat_message_join", chat_id=small(1), message_id=small(2)),
    "tapback-and-attachment": bytes([0])
    + row("handle", id=text("ann@example.com"), service=text("SMS"))
    + row("chat", chat_identifier=text("chat42"), display_name=text("Book club"))
    + row("message", guid=text("A1"), text=text("\ufffc"), handle_id=small(1), date=i64(T0),
          cache_has_attachments=small(1))
    + row("message", guid=text("A2"), associated_message_guid=text("p:0/A1"),
          associated_message_type=i64(2001), handle_id=small(1), date=i64(T0 + 2 * NS))
    + row("attachment", guid=text("F1"), filename=text("~/Library/Messages/Attachments/ab/01/x.jpeg"),
          mime_type=text("image/jpeg"), total_bytes=i64(1234))
    + row("message_attachment_join", message_id=small(1), attachment_id=small(1))
    + row("chat_message_join", chat_id=small(1), message_id=small(1))
    + row("chat_message_join", chat_id=small(1), message_id=small(2)),
    "old-seconds": bytes([1])
    + row("handle", id=text("+15550002"))
    + row("message", guid=text("S1"), text=text("from 2012"), handle_id=small(1), date=i64(370_000_000)),
    "untyped-odd-cells": bytes([2])
    + row("handle", id=i64(15550003), service=null())
    + row("message", guid=small(7), text=blob(b"\xff\xfe"), handle_id=text("1"), date=real(1.5e17),
          is_from_me=text("yes"))
    + row("chat_message_join", chat_id=text("x"), message_id=small(1)),
    "edited-and-unsent": bytes([0])
    + row("message", guid=text("E1"), text=text("final"), date=i64(T0), date_edited=i64(T0 + NS),
          message_summary_info=blob(b"bplist00\xd0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00"
                                    b"\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    b"\x00\x00\x00\x09"))
    + row("message", guid=text("E2"), date=i64(T0), date_retracted=i64(T0 + NS)),
}


def main():
    out_dir = os.path.join(HERE, "archive_rows_corpus")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
