#!/usr/bin/env bash
# Times `korvane-cli import --yes` against the reference importer on a generated Gmail-like
# mailbox, side by side, each run from an empty output folder, and reports the median wall,
# user and system seconds and the peak memory of each, with the memory bound of the import
# (100 MB + 4 x the largest message). korvane-cli runs twice per round: with its default decoding
# threads, and with --threads 0 (everything on one thread, as the reference works).
#
#   bench/import-vs-reference.sh [SHARED_BENCH_DIR] [SIZE_MB] [RUNS]
#   bench/import-vs-reference.sh --small [SHARED_BENCH_DIR] [MESSAGES] [RUNS]
#
# --small: a mailbox of MESSAGES (default 1,000,000) small messages from bench/gen_small_mbox.py,
# about 1 KB each with attachments of at most 400 bytes, where the table rows rather than the
# message bytes make the memory. The peak memory bound is then 100 MB + 1.5 x the in-memory size
# of the resulting tables (Table::MemoryUsage of both tables loaded from the import's files, as
# bench_StoreBench's BM_LoadTableFiles reports it).
#
# SHARED_BENCH_DIR holds gen_mbox.py, gmime_import.c and build.sh (default: ../shared/bench beside
# the repository). The mailbox, the reference binary and the output folders go to $WORK (default
# /tmp/korvane-bench); an existing mailbox of the same size and seed is reused. MAILBOX, REFERENCE
# and BUILD (the build folder, default build/release) may name ones that exist already.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
small=0
if [ "${1:-}" = --small ]; then
    small=1
    shift
fi
shared=$(cd "${1:-$repo/../shared/bench}" && pwd)
runs=${3:-5}
work=${WORK:-/tmp/korvane-bench}
mkdir -p "$work"

if ((small)); then
    messages=${2:-1000000}
    mailbox=${MAILBOX:-$work/small-$messages-seed1.mbox}
    if [ ! -s "$mailbox" ]; then
        echo "Generating a mailbox of $messages small messages..." >&2
        python3 "$repo/bench/gen_small_mbox.py" --messages "$messages" --seed 1 --shared "$shared" \
            --out "$mailbox" >&2
    fi
else
    size_mb=${2:-300}
    mailbox=${MAILBOX:-$work/gmail-$size_mb-seed1.mbox}
    if [ ! -s "$mailbox" ]; then
        echo "Generating a $size_mb MB mailbox..." >&2
        python3 "$shared/gen_mbox.py" --size-mb "$size_mb" --seed 1 --out "$mailbox" >&2
    fi
fi
reference=${REFERENCE:-$work/gmime_import}
if [ ! -x "$reference" ]; then
    echo "Building the reference importer (needs libgmime-3.0-dev libsqlite3-dev pkg-config)..." >&2
    "$shared/build.sh" "$reference" >&2
fi
build=${BUILD:-$repo/build/release}
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target korvane-cli bench_StoreBench >&2
cli=$build/bin/korvane-cli
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package 'time')" >&2; exit 1; }

# One run: wall user sys peak-KiB on one line.
measure() {
    local out=$1; shift
    rm -rf "$out"
    # The previous run's files are written back now, not during this run.
    sync
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
        { cat "$work/stderr.txt" >&2; exit 1; }
    cat "$work/time.txt"
}

: >"$work/korvane.txt"
: >"$work/korvane-1.txt"
: >"$work/reference.txt"
for ((i = 1; i <= runs; i++)); do
    measure "$work/out-korvane" "$cli" --dir "$work/out-korvane" import "$mailbox" --yes >>"$work/korvane.txt"
    measure "$work/out-korvane" "$cli" --dir "$work/out-korvane" import "$mailbox" --yes --threads 0 >>"$work/korvane-1.txt"
    measure "$work/out-reference" "$reference" "$mailbox" "$work/out-reference" >>"$work/reference.txt"
done

# The in-memory size of the tables the import left (0 when not --small).
table_bytes=0
if ((small)); then
    table_bytes=$(KORVANE_BENCH_TABLES="$work/out-korvane" "$build/bench/bench_StoreBench" \
        --benchmark_filter=BM_LoadTableFiles --benchmark_format=json |
        python3 -c 'import json, sys; print(int(json.load(sys.stdin)["benchmarks"][0]["table_bytes"]))')
fi

largest=$(python3 - "$mailbox" <<'PY'
import sys
largest = size = 0
with open(sys.argv[1], "rb") as f:
    for line in f:
        if line.startswith(b"From "):
            largest, size = max(largest, size), 0
        size += len(line) + (1 if line.endswith(b"\n") and not line.endswith(b"\r\n") else 0)
print(max(largest, size))
PY
)
python3 - "$work/korvane.txt" "$work/korvane-1.txt" "$work/reference.txt" "$largest" "$mailbox" "$runs" \
    "$table_bytes" <<'PY'
import os, statistics, sys
def load(path):
    rows = [list(map(float, line.split())) for line in open(path) if line.strip()]
    return [statistics.median(col) for col in zip(*rows)]
k, k1, r = load(sys.argv[1]), load(sys.argv[2]), load(sys.argv[3])
largest = int(sys.argv[4])
size = os.path.getsize(sys.argv[5]) / 2**20
print(f"mailbox {sys.argv[5]}: {size:.0f} MB, largest message {largest / 2**20:.1f} MB; medians of {sys.argv[6]} runs")
print(f"{'':24}{'wall s':>9}{'user s':>9}{'sys s':>9}{'peak MiB':>10}{'MB/s':>8}")
for name, v in (("korvane-cli", k), ("korvane-cli --threads 0", k1), ("reference", r)):
    print(f"{name:24}{v[0]:9.2f}{v[1]:9.2f}{v[2]:9.2f}{v[3] / 1024:10.1f}{size / v[0]:8.0f}")
print(f"korvane/reference wall: {k[0] / r[0]:.2f} (--threads 0: {k1[0] / r[0]:.2f})")
table = int(sys.argv[7])
if table:
    bound = 100 + 1.5 * table / 2**20
    what = f"1.5 x tables in memory ({table / 2**20:.1f} MiB)"
else:
    bound = 100 + 4 * largest / 2**20
    what = "4 x largest message"
for name, v in (("korvane-cli", k), ("korvane-cli --threads 0", k1)):
    print(f"{name}: peak memory bound 100 MB + {what} = {bound:.1f} MiB: "
          f"{'within' if v[3] / 1024 < bound else 'EXCEEDED'}")
PY
