#!/usr/bin/env python3
"""Writes each fuzz target's seed corpus from the W3C files in tests/data.

    fuzz/seeds.py OUT       makes OUT/<target>/ for every target (build/fuzz/seeds by default)
"""
import hashlib
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
data = root / "tests" / "data"
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "fuzz" / "seeds")


def files(*suffixes):
    return sorted(p for p in data.rglob("*") if p.is_file() and p.suffix in suffixes)


def write(target, blobs):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    for blob in blobs:
        (folder / hashlib.sha1(blob).hexdigest()).write_bytes(blob)


def contents(*suffixes):
    return [p.read_bytes() for p in files(*suffixes)]


texts = contents(".ttl", ".nt", ".nq", ".rq", ".ru", ".srx", ".srj", ".tsv", ".csv")

iris = set()
for text in texts:
    iris.update(re.findall(rb"<([^<>\s\"{}|^`\\]{0,200})>", text))
bases = [b"http://a/b/c/d;p?q", b"http://example.org/base/", b"file:///x/y"]
write("iri", [bases[i % len(bases)] + b"\n" + iri for i, iri in enumerate(sorted(iris))]
      + sorted(iris)[:100])

dates = set()
for text in texts:
    dates.update(re.findall(rb"-?\d{4,}-\d\d-\d\d(?:T[0-9:.]+(?:Z|[+-]\d\d:\d\d)?)?", text))
write("w3cdtf", sorted(dates))

write("lexer", contents(".rq", ".ru", ".ttl"))
write("sparql_query", contents(".rq"))
write("sparql_update", contents(".ru"))
write("turtle", contents(".ttl", ".nt"))
write("results_xml", contents(".srx"))
write("results_json", contents(".srj"))
write("csv_tsv", contents(".srx", ".srj", ".tsv", ".csv"))
