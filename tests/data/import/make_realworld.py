#!/usr/bin/env python3
"""Writes realworld/: a mailbox of messages shaped like a Gmail backup's, the original files of
its attachments (originals/) and manifest.json (which message and stored name each original must
come back as). Deterministic; run it again only to change the fixture, and review the diff."""
import base64
import binascii
import json
import os
import quopri
import random
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "realworld")
rng = random.Random(20240305)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pdf():
    body = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    return body + bytes(rng.randrange(256) for _ in range(3000)) + b"\n%%EOF\n"


originals = {
    "invoice-2024-03.pdf": pdf(),
    "logo.png": png(16, 12),
    "photo.jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(rng.randrange(256) for _ in range(20000)) + b"\xff\xd9",
    "report.csv": b"name;amount\r\nAna;10,50\r\nJos\xc3\xa9;7,25\r\n=total;17,75\r\n",
    "data.bin": bytes(rng.randrange(256) for _ in range(4099)),
    "notes.txt": b"first line\nsecond line with a tab\there\n",
    "relat\u00f3rio final.docx": b"PK\x03\x04" + bytes(rng.randrange(256) for _ in range(1500)),
}

CRLF = "\n"  # the mailbox itself uses LF line ends, as a Gmail backup does
messages = []
attachments = []


def header(sep_date, subject, extra="", to="Bruno Lima <bruno@example.org>"):
    return (f"From 1792736489217392{len(messages)}@xxx {sep_date}\n"
            f"X-GM-THRID: 17927364892173{len(messages):02d}\n"
            "X-Gmail-Labels: Inbox,Important,Opened\n"
            "Delivered-To: bruno@example.org\n"
            "Received: by 2002:a05:6a10:8e0c:b0:4b1:1c0a:1234 with SMTP id x12csp1234567pxh;\n"
            "        Tue, 5 Mar 2024 06:07:09 -0800 (PST)\n"
            "ARC-Seal: i=1; a=rsa-sha256; t=1709647629; cv=none;\n"
            "        d=google.com; s=arc-20160816;\n"
            "        b=Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4\n"
            "Return-Path: <ana@example.com>\n"
            f"Message-ID: <CAF{len(messages)}x=abc@mail.example.com>\n"
            "MIME-Version: 1.0\n"
            "Date: Tue, 5 Mar 2024 14:07:09 +0000\n"
            "From: =?UTF-8?Q?Ana_Concei=C3=A7=C3=A3o?= <ana@example.com>\n"
            f"To: {to}\n"
            f"Subject: {subject}\n" + extra)


def b64(data):
    text = base64.b64encode(data).decode()
    return "\n".join(text[i:i + 76] for i in range(0, len(text), 76)) + "\n"


def attach(name, stored, ctype, disposition_name, encoding="base64", data=None):
    data = originals[name] if data is None else data
    if encoding == "base64":
        body = b64(data)
    else:
        body = quopri.encodestring(data).decode("ascii").replace("\r\n", "\n")
        if not body.endswith("\n"):
            body += "\n"
    attachments.append({"id": len(messages) + 2, "name": stored, "original": name})
    return (f"Content-Type: {ctype}; name=\"{disposition_name}\"\n"
            f"Content-Disposition: attachment; filename=\"{disposition_name}\"\n"
            f"Content-Transfer-Encoding: {encoding}\n\n{body}")


def add(subject, text):
    messages.append({"id": len(messages) + 2, "subject": subject})
    return text


mbox = []
# 1. Plain text, quoted-printable, with an escaped ">From" line and a line that only looks like a
#    separator in lower case.
mbox.append(add("Reuni\u00e3o de segunda", header("Mon Mar 04 09:00:00 +0000 2024",
    "=?UTF-8?Q?Reuni=C3=A3o_de_segunda?=",
    "Content-Type: text/plain; charset=\"UTF-8\"\nContent-Transfer-Encoding: quoted-printable\n\n")
    + "Ol=C3=A1 Bruno,\n\n>From now on we meet on Mondays.\nfrom the team\n\n--=20\nAna\n\n"))
# 2. Alternative text and HTML (no attachment).
mbox.append(add("Newsletter: March", header("Mon Mar 04 10:00:00 +0000 2024", "Newsletter: March",
    "Content-Type: multipart/alternative; boundary=\"000000000000a1b2c3\"\n\n")
    + "--000000000000a1b2c3\nContent-Type: text/plain; charset=\"UTF-8\"\n\nNews in plain text.\n\n"
    + "--000000000000a1b2c3\nContent-Type: text/html; charset=\"UTF-8\"\n\n"
    + "<html><body><p>News in <b>HTML</b>.</p></body></html>\n\n--000000000000a1b2c3--\n\n"))
# 3. Mixed: alternative body plus a PDF and a CSV in quoted-printable.
mbox.append(add("Fatura de mar\u00e7o", header("Tue Mar 05 14:07:09 +0000 2024",
    "=?UTF-8?B?RmF0dXJhIGRlIG1hcsOnbw==?=",
    "Content-Type: multipart/mixed; boundary=\"000000000000mixed01\"\n\n")
    + "--000000000000mixed01\nContent-Type: multipart/alternative; boundary=\"000000000000alt01\"\n\n"
    + "--000000000000alt01\nContent-Type: text/plain; charset=\"UTF-8\"\n\nSegue a fatura.\n\n"
    + "--000000000000alt01\nContent-Type: text/html; charset=\"UTF-8\"\n\n<div dir=\"ltr\">Segue a fatura.</div>\n\n"
    + "--000000000000alt01--\n"
    + "--000000000000mixed01\n" + attach("invoice-2024-03.pdf", "invoice-2024-03.pdf", "application/pdf", "invoice-2024-03.pdf")
    + "--000000000000mixed01\n" + attach("report.csv", "report.csv", "text/csv; charset=\"UTF-8\"", "report.csv", "quoted-printable")
    + "--000000000000mixed01--\n\n"))
# 4. Related: HTML with an inline image, and a photo attached.
mbox.append(add("Fotos", header("Wed Mar 06 08:30:00 +0000 2024", "Fotos",
    "Content-Type: multipart/mixed; boundary=\"mixed02\"\n\n")
    + "--mixed02\nContent-Type: multipart/related; boundary=\"rel02\"\n\n"
    + "--rel02\nContent-Type: text/html; charset=\"UTF-8\"\n\n<html><body><img src=\"cid:logo@x\"></body></html>\n\n"
    + "--rel02\nContent-ID: <logo@x>\n" + attach("logo.png", "logo.png", "image/png", "logo.png")
    + "--rel02--\n"
    + "--mixed02\n" + attach("photo.jpg", "photo.jpg", "image/jpeg", "photo.jpg")
    + "--mixed02--\n\n"))
# 5. An attachment whose name is an encoded word with a character outside ASCII, and binary data.
encoded_name = "=?UTF-8?B?" + base64.b64encode("relat\u00f3rio final.docx".encode()).decode() + "?="
mbox.append(add("Relat\u00f3rio", header("Thu Mar 07 17:45:00 +0000 2024", "=?ISO-8859-1?Q?Relat=F3rio?=",
    "Content-Type: multipart/mixed; boundary=\"mixed03\"\n\n")
    + "--mixed03\nContent-Type: text/plain; charset=\"ISO-8859-1\"\nContent-Transfer-Encoding: 8bit\n\nVai em anexo.\n\n"
    + "--mixed03\n" + attach("relat\u00f3rio final.docx", "relat\u00f3rio final.docx",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", encoded_name)
    + "--mixed03\n" + attach("data.bin", "data.bin", "application/octet-stream", "data.bin")
    + "--mixed03--\n\n"))
# 6. Old-style plain message with a uuencoded file in its body, and no Date header.
uu = "".join(binascii.b2a_uu(originals["notes.txt"][i:i + 45]).decode() for i in range(0, len(originals["notes.txt"]), 45))
messages.append({"id": len(messages) + 2, "subject": "notes (uuencoded)"})
attachments.append({"id": len(messages) + 1, "name": "notes.txt", "original": "notes.txt"})
mbox.append(header("Fri Mar 08 12:00:00 +0000 2024", "notes (uuencoded)", "\n")
    .replace("Date: Tue, 5 Mar 2024 14:07:09 +0000\n", "").replace("MIME-Version: 1.0\n", "")
    + "Here are the notes.\n\nbegin 644 notes.txt\n" + uu + "`\nend\n\n")
# 7. Two attachments with the same name in one message.
messages.append({"id": len(messages) + 2, "subject": "two versions"})
mbox.append(header("Sat Mar 09 09:09:09 +0000 2024", "two versions",
    "Content-Type: multipart/mixed; boundary=\"mixed04\"\n\n")
    + "--mixed04\nContent-Type: text/plain\n\nBoth versions.\n"
    + "--mixed04\n" + attach("data.bin", "data.bin", "application/octet-stream", "data.bin")
    + "--mixed04\n" + attach("photo.jpg", "data (2).bin", "application/octet-stream", "data.bin")
    + "--mixed04--\n")
# The two attachments of message 7 belong to it (attach() counted them before the message).
for entry in attachments[-2:]:
    entry["id"] = messages[-1]["id"]

os.makedirs(os.path.join(HERE, "originals"), exist_ok=True)
for name, data in originals.items():
    with open(os.path.join(HERE, "originals", name), "wb") as f:
        f.write(data)
with open(os.path.join(HERE, "realworld.mbox"), "wb") as f:
    f.write("".join(mbox).encode("utf-8"))
with open(os.path.join(HERE, "manifest.json"), "w", encoding="utf-8") as f:
    json.dump({"messages": messages, "attachments": attachments}, f, ensure_ascii=False, indent=1)
    f.write("\n")
