#!/bin/sh
# Writes the jetwrite description of the scale database to standard output:
#
#   bench/scale-recipe.sh [TABLES [FIELDS [QUERIES [RELATIONS [ROWS]]]]]
#
# Defaults: 2,000 tables of 50 fields, 200 queries, 1,000 relations, 5 records per table.
# Every table has an AutoNumber key, a Long "Ref" that relations point from, a unique
# index, and fields of every common type (Text, Long, Double, Currency, DateTime, Boolean,
# Memo) with generated records. Queries are selects of one table joined to the one it
# refers to; relation i goes from table i to table i + 1 (modulo the table count), each
# pair once.
set -eu

tables=${1:-2000}
fields=${2:-50}
queries=${3:-200}
relations=${4:-1000}
rows=${5:-5}

awk -v tables="$tables" -v fields="$fields" -v queries="$queries" \
    -v relations="$relations" -v rows="$rows" '
function tname(i) { return sprintf("Table %04d", i) }
function fname(j) { return sprintf("Field %02d", j) }
BEGIN {
    split("Text Long Double Currency DateTime Boolean Memo", type, " ")
    printf "{\n  \"created\": \"2024-01-01 00:00:00\",\n  \"tables\": [\n"
    for (i = 1; i <= tables; i++) {
        printf "    {\"name\": \"%s\", \"fields\": [\n", tname(i)
        printf "      {\"name\": \"ID\", \"type\": \"AutoNumber\"},\n"
        printf "      {\"name\": \"Ref\", \"type\": \"Long\"}"
        for (j = 3; j <= fields; j++) {
            t = type[(j - 3) % 7 + 1]
            printf ",\n      {\"name\": \"%s\", \"type\": \"%s\"%s}", fname(j), t, \
                (t == "Text") ? ", \"size\": 50" : ""
        }
        printf "\n    ],\n"
        printf "    \"indexes\": [{\"name\": \"PrimaryKey\", \"primary\": true, \"fields\": [\"ID\"]},"
        printf " {\"name\": \"ByField\", \"unique\": false, \"fields\": [\"%s\"]}],\n", fname(3)
        printf "    \"generate\": {\"count\": %d, \"fields\": {", rows
        printf "\"Ref\": {\"kind\": \"sequence\"}"
        for (j = 3; j <= fields; j++) {
            t = type[(j - 3) % 7 + 1]
            if (t == "Text") g = "{\"kind\": \"pattern\", \"format\": \"row {n} \\\"q\\\"\", \"mod\": 1000}"
            else if (t == "Long") g = "{\"kind\": \"hash\", \"mod\": 100000}"
            else if (t == "Double") g = "{\"kind\": \"real\", \"mod\": 100000, \"factor\": 0.01}"
            else if (t == "Currency") g = "{\"kind\": \"decimal\", \"scale\": 4, \"mod\": 100000000}"
            else if (t == "DateTime") g = "{\"kind\": \"date\", \"start\": \"2000-01-01 00:00:00\", \"stepSeconds\": 3601}"
            else if (t == "Boolean") g = "{\"kind\": \"bool\"}"
            else g = "{\"kind\": \"cycle\", \"values\": [\"line one\\r\\nline two\", null, \"memo\"]}"
            printf ", \"%s\": %s", fname(j), g
        }
        printf "}}\n    }%s\n", (i < tables) ? "," : ""
    }
    printf "  ],\n  \"relations\": [\n"
    for (r = 1; r <= relations; r++) {
        p = (r - 1) % tables + 1
        f = p % tables + 1
        printf "    {\"name\": \"Rel%04d\", \"table\": \"%s\", \"foreignTable\": \"%s\", \"fields\": [[\"ID\", \"Ref\"]], \"enforced\": false}%s\n", \
            r, tname(p), tname(f), (r < relations) ? "," : ""
    }
    printf "  ],\n  \"queries\": [\n"
    for (q = 1; q <= queries; q++) {
        a = (q - 1) % tables + 1
        b = a % tables + 1
        printf "    {\"name\": \"Query %03d\", \"from\": [\"%s\"], \"joins\": [{\"left\": \"%s\", \"right\": \"%s\", \"kind\": \"inner\", \"on\": \"[%s].[ID] = [%s].[Ref]\"}], \"columns\": [\"[%s].[ID]\", \"[%s].[%s]\"], \"where\": \"[%s].[%s] > 10\", \"orderBy\": [\"[%s].[ID]\"]}%s\n", \
            q, tname(a), tname(a), tname(b), tname(a), tname(b), tname(a), tname(b), fname(3), tname(a), fname(4), tname(a), (q < queries) ? "," : ""
    }
    printf "  ]\n}\n"
}'
