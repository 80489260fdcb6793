#!/usr/bin/env python3
"""Writes realmail/realmail.mbox: the messages of ../mime/realmail (one per shape of real mail the
decoder once got wrong), in the order below, as a Gmail backup stores them (a "From " line before
each message, LF line ends). The attachments those messages carry are the files in
realmail/originals/. Deterministic; run it again only when a message changes, and review the diff."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "mime", "realmail")
MESSAGES = [
    "raw-utf8-addresses",
    "uuencoded-part",
    "part-header-without-empty-line",
    "base64-cut-after-one-character",
    "encoded-words-with-short-padding",
    "unknown-transfer-encoding",
    "parts-without-content-type",
    "unquoted-boundary-with-equals",
    "bare-addresses-side-by-side",
]

out = bytearray()
for number, name in enumerate(MESSAGES):
    with open(os.path.join(SOURCE, name + ".eml"), "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out += b"From 1793000000000000%02d@xxx Mon Mar 11 12:00:00 +0000 2024\n" % number
    for line in lines:
        if line.lstrip(b">").startswith(b"From "):
            line = b">" + line
        out += line + b"\n"
    out += b"\n"
with open(os.path.join(HERE, "realmail", "realmail.mbox"), "wb") as f:
    f.write(bytes(out))
