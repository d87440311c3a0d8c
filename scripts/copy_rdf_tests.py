#!/usr/bin/env python3
"""Copies the W3C test files that the tests read into tests/data/rdf-tests/.

Whole suites are copied for the conformance tests (the RDF 1.1 Turtle, N-Triples and N-Quads
suites and the SPARQL 1.1 suites but entailment). For the lexer tests, positive tests are
chosen by their type in each manifest: the SPARQL 1.1 positive query and update syntax tests,
and the Turtle positive syntax and evaluation tests; their list goes to
tests/data/rdf-tests/lexer-positive-files.txt (one path a line, relative to rdf-tests/). The
copy keeps the suite's layout and takes the suite's licence along.

Usage: scripts/copy_rdf_tests.py [SUITE_ROOT]   (default /work/shared/external/rdf-tests)
"""
import re
import shutil
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEST = ROOT / "tests" / "data" / "rdf-tests"
SUITE = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("/work/shared/external/rdf-tests")

MANIFESTS = {
    "sparql/sparql11/syntax-query/manifest.ttl": ("mf:PositiveSyntaxTest11",),
    "sparql/sparql11/syntax-update-1/manifest.ttl": ("mf:PositiveUpdateSyntaxTest11",),
    "sparql/sparql11/syntax-update-2/manifest.ttl": ("mf:PositiveUpdateSyntaxTest11",),
    "sparql/sparql11/syntax-fed/manifest.ttl": ("mf:PositiveSyntaxTest11",),
    "rdf/rdf11/rdf-turtle/manifest.ttl": ("rdft:TestTurtlePositiveSyntax", "rdft:TestTurtleEval"),
}

SUITES = (
    "rdf/rdf11/rdf-turtle",
    "rdf/rdf11/rdf-n-triples",
    "rdf/rdf11/rdf-n-quads",
    "sparql/sparql11",
)
SKIPPED = ("sparql/sparql11/entailment",)

# A manifest entry starts with a subject at the beginning of a line followed by its type.
ENTRY = re.compile(r"^(\S+)\s+(?:rdf:type|a)\s+(\S+)", re.M)
ACTION = re.compile(r"mf:action\s+<([^>]+)>")


def positive_actions(text, types):
    starts = list(ENTRY.finditer(text))
    for i, entry in enumerate(starts):
        if entry.group(2).rstrip(";") not in types:
            continue
        end = starts[i + 1].start() if i + 1 < len(starts) else len(text)
        action = ACTION.search(text, entry.end(), end)
        if action:
            yield action.group(1)


def copy_suites():
    count = 0
    for suite in SUITES:
        for source in sorted((SUITE / suite).rglob("*")):
            rel = source.relative_to(SUITE)
            if not source.is_file() or any(str(rel).startswith(s) for s in SKIPPED):
                continue
            target = DEST / rel
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, target)
            count += 1
    return count


def main():
    suites = copy_suites()
    chosen = []
    for manifest, types in MANIFESTS.items():
        source = SUITE / manifest
        folder = Path(manifest).parent
        text = source.read_text(encoding="utf-8")
        files = sorted(set(positive_actions(text, types)))
        for name in files:
            chosen.append(str(folder / name))
        (DEST / folder).mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, DEST / manifest)
    for path in chosen:
        target = DEST / path
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SUITE / path, target)
    shutil.copyfile(SUITE / "LICENSE.md", DEST / "LICENSE")
    (DEST / "lexer-positive-files.txt").write_text("".join(p + "\n" for p in chosen))
    print(f"{suites} suite files and {len(chosen)} lexer files copied to {DEST}")


if __name__ == "__main__":
    main()
