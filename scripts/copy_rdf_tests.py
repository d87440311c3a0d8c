#!/usr/bin/env python3
"""Copies the W3C test files that the lexer tests read into tests/data/rdf-tests/.

Positive tests are chosen by their type in each manifest: the SPARQL 1.1 positive query and
update syntax tests, and the Turtle positive syntax and evaluation tests. The copy keeps the
suite's layout, takes the suite's licence along, and writes the list of chosen files to
tests/data/rdf-tests/lexer-positive-files.txt (one path a line, relative to rdf-tests/).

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


def main():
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
    print(f"{len(chosen)} files copied to {DEST}")


if __name__ == "__main__":
    main()
