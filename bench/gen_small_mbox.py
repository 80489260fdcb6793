#!/usr/bin/env python3
"""Write a mailbox of many small Gmail-like messages (the million-row shape of the benchmarks).

    gen_small_mbox.py --messages N [--seed S] --out FILE [--shared DIR]

Uses the text pools, people, subjects and MIME parts of the shared generator (gen_mbox.py in DIR,
default ../shared/bench beside the repository), but keeps every message small: a short header
block (thread id, labels, one Received line, date, ids, subject, addresses), 1-6 body lines, and
for about one message in six one base64 attachment of 64-400 bytes. The same seed and count give
the same bytes. Each message is about 1 KB, so the table rows, not the message bytes, dominate.
"""
import argparse
import json
import os
import re
import sys
from datetime import timedelta


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--messages", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    ap.add_argument("--shared", default=os.path.join(here, "..", "..", "shared", "bench"))
    a = ap.parse_args()
    sys.path.insert(0, os.path.abspath(a.shared))
    import gen_mbox as g

    class Small(g.Gen):
        def headers(self, subject, frm, to, nodate=False, gmail=True):
            r, t = self.r, self.t
            h = [f"X-GM-THRID: {r.randrange(10**18, 10**19)}",
                 f"X-Gmail-Labels: {','.join(r.sample(g.LABELS, r.randint(1, 3))).replace('_', ' ')}",
                 f"Delivered-To: {self.me}",
                 g.fold("Received", f"by 10.{r.randint(1, 254)}.{r.randint(1, 254)}.{r.randint(1, 254)} "
                                    f"with SMTP id {r.getrandbits(48):x}; {self.date(t)}"),
                 "MIME-Version: 1.0"]
            if not nodate:
                h.append(f"Date: {self.date(t)}")
            h += [f"Message-ID: <{r.getrandbits(64):x}@mail.example.com>", g.fold("Subject", subject),
                  f"From: {frm}", g.fold("To", ", ".join(to))]
            return h

        def message(self):
            r = self.r
            frm, to = r.choice(self.people), [self.me] + r.sample(self.people, r.randint(0, 2))
            subject = self.subject()
            pool = r.choice([self.en, self.en, self.l1, self.u8])
            text = self.text(pool, r.randint(1, 6))
            x = r.random()
            if x < 0.60:
                kind, body = "plain", self.textpart("plain", text)
            elif x < 0.83:
                kind = "alternative"
                cte = r.choice(["quoted-printable", "base64"])
                body = self.multipart("alternative", [self.textpart("plain", text, cte=cte),
                                                      self.textpart("html", "<div dir=\"ltr\">" + text + "</div>\n",
                                                                    cte=cte)])
            else:
                kind = "mixed"
                body = self.multipart("mixed", [self.textpart("plain", text),
                                                self.attachment(size=r.randint(64, 400))])
            msg = ("\n".join(self.headers(subject, frm, to)) + "\n").encode("ascii") + body
            return re.sub(rb"(?m)^From ", b">From ", msg), kind

    s = Small(a.seed, False).write(a.out, messages=a.messages)
    with open(a.out + ".json", "w") as f:
        json.dump(s, f, indent=1)
    print(json.dumps(s))


if __name__ == "__main__":
    main()
