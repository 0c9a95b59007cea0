#!/bin/sh
# Records module of the one-million-row benchmark database against mdb-export's SQL INSERT
# statements for the same table: median wall time of several runs of each, their ratio, and
# the peak resident memory of velmor-cli (with its reader process).
#
#   bench/records-vs-mdb-export.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to ./build; RUNS to 5. The database is built by the bench-db target
# (rows: -DJETWRITE_BENCH_ROWS, default 1,000,000).
set -eu

build=${1:-build}
runs=${2:-5}
target_ratio=0.3
limit_kb=65536

command -v mdb-export >/dev/null || { echo "mdb-export is missing (package mdbtools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 2; }

cmake --build "$build" --target velmor-cli velmor-reader bench-db >/dev/null
cli=$(find "$build" -type f -name velmor-cli -perm -u+x | head -n 1)
[ -n "$cli" ] || { echo "velmor-cli was not built in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp "$build/bench/bench.mdb" "$work/bench.mdb"

# Wall seconds and peak kilobytes from the report of /usr/bin/time -v.
measure() {
    awk -F': ' '
        /Elapsed \(wall clock\)/ {
            n = split($2, p, ":"); s = 0
            for (i = 1; i <= n; i++) s = s * 60 + p[i]
        }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%.3f %d\n", s, kb }' "$1"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: >"$work/velmor.times"
: >"$work/export.times"
peak=0
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    /usr/bin/time -v -o "$work/t" \
        "$cli" --quiet --no-structure --no-extra --tables Bench "$work/bench.mdb"
    set -- $(measure "$work/t")
    echo "$1" >>"$work/velmor.times"
    [ "$2" -gt "$peak" ] && peak=$2
    /usr/bin/time -v -o "$work/t" mdb-export -I access "$work/bench.mdb" Bench >"$work/export.sql"
    set -- $(measure "$work/t")
    echo "$1" >>"$work/export.times"
    echo "run $i: velmor-cli $(tail -n 1 "$work/velmor.times") s, mdb-export $1 s" >&2
done

rows=$(grep -c '^  AddRecOfBench' "$work/bench.mdb.Records.bas" || true)
v=$(median <"$work/velmor.times")
m=$(median <"$work/export.times")
ratio=$(awk -v v="$v" -v m="$m" 'BEGIN { printf "%.3f", v / m }')
echo "records: $rows"
echo "velmor-cli (records module only): median $v s of $runs runs"
echo "mdb-export -I access:             median $m s of $runs runs"
echo "time ratio velmor/mdb-export:     $ratio (target <= $target_ratio)"
echo "peak resident memory of velmor-cli and its reader: $peak KB (limit $limit_kb KB)"
awk -v r="$ratio" -v t="$target_ratio" -v p="$peak" -v l="$limit_kb" \
    'BEGIN { exit !(r <= t && p <= l) }' || { echo "target missed" >&2; exit 1; }
