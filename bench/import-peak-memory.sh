#!/usr/bin/env bash
# Peak memory of `korvane-cli import` on mailboxes of one huge message each, against the bound of
# 100 MB + 4 x the largest message:
#   header      a 100 MB header field folded over lines of 76 characters
#   headerline  a 100 MB header field on one line
#   line        a 200 MB body line
# Each runs with --threads 0 and --threads 2, from an empty program folder, under /usr/bin/time.
#
#   bench/import-peak-memory.sh [BUILD]     (BUILD: the build folder, default build/release)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$repo/${1:-build/release}/bin/korvane-cli
work=${WORK:-/tmp/korvane-peak-memory}
mkdir -p "$work"
python3 - "$work" <<'PY'
import os, sys
d = sys.argv[1]
def make(name, write):
    path = os.path.join(d, name + ".mbox")
    if not os.path.exists(path):
        with open(path, "wb") as f:
            write(f)
def header(f):
    f.write(b"From a@x Mon\nSubject: big header\nX-Big: ")
    for _ in range(100 * 1024 * 1024 // 78):
        f.write(b"a" * 76 + b"\n ")
    f.write(b"end\n\nbody\n")
def headerline(f):
    f.write(b"From a@x Mon\nSubject: ")
    for _ in range(100):
        f.write(b"y" * (1 << 20))
    f.write(b"\n\nbody\n")
def line(f):
    f.write(b"From a@x Mon\nSubject: big line\n\n")
    for _ in range(200):
        f.write(b"x" * (1 << 20))
    f.write(b"\n")
make("header", header)
make("headerline", headerline)
make("line", line)
PY
printf '%-11s %-8s %10s %10s %8s\n' mailbox threads peak_MB bound_MB seconds
for name in header headerline line; do
    size=$(stat -c %s "$work/$name.mbox")
    bound=$(( (100 * 1048576 + 4 * size) / 1048576 ))
    for threads in 0 2; do
        rm -rf "$work/program"
        /usr/bin/time -f '%M %e' -o "$work/time" \
            "$cli" --dir "$work/program" import "$work/$name.mbox" --threads "$threads" \
            >/dev/null 2>&1
        read -r kb seconds < "$work/time"
        printf '%-11s %-8s %10d %10d %8s\n' "$name" "$threads" $(( kb / 1024 )) "$bound" "$seconds"
    done
done
