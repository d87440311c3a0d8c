#!/usr/bin/env python3
"""Sorts the disagreements that differential.py printed into the known differences.

  triage.py DISAGREEMENTS [--recheck DIR]

DISAGREEMENTS is differential.py's output (one "CASE why" line per disagreement). Each case
gets the classes its query shows (see README.md, "Differences kept"); cases of no class are
listed for a look by hand. With --recheck, the cases of the zero-length class without a
negated property set are run again on both engines with every fixed term of the query added
to the data (as `:eN :p9 :eN`), where the two must agree; the ones that still differ are
listed too.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def read(case, name):
    with open(os.path.join(case, name)) as f:
        return f.read()


def peer_rows(case):
    try:
        return len(json.loads(read(case, "peer.srj"))["results"]["bindings"])
    except (KeyError, ValueError):
        return None


def classes_of(case):
    query = read(case, "query.rq")
    in_data = set(re.findall(r"(?<!\w)(:e\d+)", read(case, "data.ttl")))
    found = set()
    for m in re.finditer(r"(:e\d+)\s+\(?\S*[?*]\)?\s+(?:\?\w+|:e\d+)", query):
        if m.group(1) not in in_data:
            found.add("zero-length path from a term not in the graph")
    for m in re.finditer(r"(?:\?\w+|:e\d+)\s+\S*[?*]\)?\s+(:e\d+)", query):
        if m.group(1) not in in_data:
            found.add("zero-length path to a term not in the graph")
    aggregate = re.search(r"\((COUNT|SUM|MIN|MAX)\(", query)
    if aggregate and "GROUP BY" not in query and peer_rows(case) == 0:
        found.add("peer: no row for an aggregate over no rows")
    if not found:
        if re.search(r"OPTIONAL \{[^}]*(MINUS|BIND|OPTIONAL|EXISTS)", query) or (
                "UNION" in query and "EXISTS" in query):
            found.add("peer: an inner group sees outside bindings")
        elif re.search(r"SELECT\s+\((COUNT|SUM|MIN|MAX)\(", query):
            found.add("peer: no row for an aggregate over no rows, in a sub-select")
        elif re.search(r"(\(|\|\||&&|!)\s*\?\w+\s*(\|\||&&|\))", query) and \
                re.search(r'"@[a-z]', read(case, "data.ttl")):
            found.add("boolean value of a variable that may hold a language-tagged literal")
    return sorted(found)


def recheck(cases, work, compare):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    origin = {}
    for n, case in enumerate(cases):
        query = read(case, "query.rq")
        if "!(" in query:  # the added predicate would match a negated set
            continue
        terms = sorted(set(re.findall(r"(?<!\w)(:e\d+)", query)))
        folder = os.path.join(work, "%05d" % n)
        os.makedirs(folder)
        with open(os.path.join(folder, "data.ttl"), "w") as f:
            f.write(read(case, "data.ttl") + "".join("%s :p9 %s .\n" % (t, t) for t in terms))
        with open(os.path.join(folder, "query.rq"), "w") as f:
            f.write(query)
        origin["%05d" % n] = case
    subprocess.run(["node", os.path.join(HERE, "run_peer.mjs"), work], check=True)
    out = subprocess.run([compare, work], capture_output=True, text=True).stdout
    still = [origin[line.split("\t")[1]] for line in out.splitlines() if line.startswith("DIFFER")]
    return len(origin), still


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("disagreements")
    ap.add_argument("--recheck", metavar="DIR")
    ap.add_argument("--compare", default=os.path.join(ROOT, "build/default/bin/differential_compare"))
    args = ap.parse_args()
    counts, unknown, zero_length = {}, [], []
    with open(args.disagreements) as f:
        for line in f:
            if " " not in line or not os.path.isdir(line.split(" ", 1)[0]):
                continue
            case, why = line.rstrip("\n").split(" ", 1)
            found = classes_of(case)
            for name in found:
                counts[name] = counts.get(name, 0) + 1
            if not found:
                unknown.append("%s %s" % (case, why))
            if any(name.startswith("zero-length") for name in found):
                zero_length.append(case)
    for name, count in sorted(counts.items(), key=lambda item: -item[1]):
        print("%6d  %s" % (count, name))
    print("%6d  of no known class:" % len(unknown))
    for line in unknown:
        print("        " + line)
    if args.recheck and zero_length:
        checked, still = recheck(zero_length, args.recheck, args.compare)
        print("zero-length cases rechecked with their terms in the graph: %d, still differing: %d"
              % (checked, len(still)))
        for case in still:
            print("        " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
