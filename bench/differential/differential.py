#!/usr/bin/env python3
"""Differential test of the engine against a peer: random but valid SPARQL queries over small
random datasets, each run on both, the answers compared as the W3C runner compares them.

  differential.py --seed N --minutes M [--batch B] [--work DIR]

Each batch writes B cases (data.ttl, query.rq) under DIR/batch-SEED-K, runs them on the peer
(run_peer.mjs) and on the engine (differential_compare, from the default build), and prints
the disagreements. A case is the same for the same seed, so a disagreement can be
regenerated. The generator stays within what SPARQL 1.1 fixes: no RAND/NOW/BNODE/UUID, no
LIMIT without an ORDER BY that decides the order fully, no GROUP_CONCAT, SAMPLE, AVG or
division (decimal precision), no doubles.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ENTITIES = [":e%d" % i for i in range(6)]
LINKS = [":p0", ":p1", ":p2"]
STRINGS = ['"a"', '"b"', '"ab"', '"B"', '"abc"', '""']
LANG_STRINGS = ['"x"@en', '"y"@fr', '"a"@en']


def make_data(rng, blanks):
    nodes = list(ENTITIES) + (["_:b0", "_:b1"] if blanks else [])
    lines = ["@prefix : <http://example.org/> ."]
    for _ in range(rng.randint(10, 30)):
        lines.append("%s %s %s ." % (rng.choice(nodes), rng.choice(LINKS), rng.choice(nodes)))
    for _ in range(rng.randint(3, 9)):
        lines.append("%s :n %d ." % (rng.choice(nodes), rng.randint(-3, 9)))
    for _ in range(rng.randint(2, 7)):
        lit = rng.choice(STRINGS + (LANG_STRINGS if blanks else []))
        lines.append("%s :s %s ." % (rng.choice(nodes), lit))
    return "\n".join(sorted(set(lines), key=lambda l: (not l.startswith("@"), l))) + "\n"


class Gen:
    """Variables have kinds: 'e' (IRIs or blank nodes), 'n' (integers), 's' (strings), 'o'
    (anything). Ordered queries only order by 'e' and 'n' variables over data without
    blank nodes, so that the order is total."""

    def __init__(self, rng, ordered_ok):
        self.rng = rng
        self.count = 0
        self.ordered_ok = ordered_ok

    def fresh(self, kind):
        self.count += 1
        return "?%s%d" % (kind, self.count)

    def pick(self, scope, kind):
        vs = [v for v, k in scope.items() if k == kind]
        if vs and self.rng.random() < 0.6:
            return self.rng.choice(vs)
        return self.fresh(kind)

    def node(self, scope, allow_const=True):
        if allow_const and self.rng.random() < 0.12:
            return self.rng.choice(ENTITIES)
        return self.pick(scope, "e")

    def path(self):
        r = self.rng
        p = r.choice(LINKS)
        form = r.randint(0, 8)
        if form == 0: return p + "/" + r.choice(LINKS)
        if form == 1: return "^" + p
        # Alternatives and negated sets only under +: on their own, the two engines count
        # duplicate paths apart (see README.md).
        if form == 2: return "(%s|%s)+" % (p, r.choice(LINKS))
        if form == 3: return p + "+"
        if form == 4: return "(!(%s|:n|:s))+" % p
        if form == 5: return "(%s/%s)+" % (p, r.choice(LINKS))
        if form == 6: return "(!(^%s|^:n|^:s))+" % p
        return p

    def triple(self, scope, out):
        r = self.rng
        k = r.randint(0, 9)
        s = self.node(scope)
        if k <= 3:
            o = self.node(scope)
            text = "%s %s %s ." % (s, r.choice(LINKS), o)
            objkind = "e"
        elif k <= 5:
            # Zero-length paths need a fixed end, else they bind every term of the graph.
            if r.random() < 0.5:
                s = self.rng.choice(ENTITIES)
                text = "%s %s%s %s ." % (s, r.choice(LINKS), r.choice("*?"), self.pick(scope, "e"))
            else:
                o = self.node(scope)
                text = "%s %s %s ." % (s, self.path(), o)
            objkind = "e"
        elif k == 6:
            o = self.pick(scope, "n")
            text = "%s :n %s ." % (s, o); objkind = "n"
        elif k == 7:
            o = self.pick(scope, "s")
            text = "%s :s %s ." % (s, o); objkind = "s"
        elif k == 8:
            p = self.pick(scope, "e")
            o = self.pick(scope, "o")
            text = "%s %s %s ." % (s, p, o); objkind = "o"
        else:
            o = self.node(scope)
            text = "%s %s %s ." % (s, r.choice(LINKS), o); objkind = "e"
        for tok in text.split():
            if tok.startswith("?"):
                if tok.startswith("?e"): scope.setdefault(tok, "e")
                elif tok.startswith("?n"): scope.setdefault(tok, "n")
                elif tok.startswith("?s"): scope.setdefault(tok, "s")
                else: scope.setdefault(tok, "o")
        out.append(text)

    def expr(self, scope, depth=0):
        r = self.rng
        vs = list(scope)
        if depth > 2 or not vs:
            return self.atom(scope)
        k = r.randint(0, 24)
        a = lambda: self.expr(scope, depth + 1)
        v = lambda kind=None: r.choice([x for x in vs if kind is None or scope[x] == kind] or vs)
        if k == 0: return "(%s && %s)" % (a(), a())
        if k == 1: return "(%s || %s)" % (a(), a())
        if k == 2: return "!(%s)" % a()
        if k == 3: return "(%s %s %s)" % (self.num(scope), r.choice(["=", "!=", "<", ">", "<=", ">="]), self.num(scope))
        if k == 4: return "(%s %s %s)" % (v(), r.choice(["=", "!="]), v())
        if k == 5: return "BOUND(%s)" % v()
        if k == 6: return "%s(%s)" % (r.choice(["isIRI", "isLiteral", "isBlank", "isNumeric"]), v())
        if k == 7: return "(STRLEN(STR(%s)) %s %d)" % (v(), r.choice(["<", ">", "="]), r.randint(0, 3))
        if k == 8: return "%s(STR(%s), %s)" % (r.choice(["CONTAINS", "STRSTARTS", "STRENDS"]), v(), r.choice(STRINGS))
        if k == 9: return 'REGEX(STR(%s), "%s"%s)' % (v(), r.choice(["^a", "b$", "e[0-3]", "A"]), r.choice(["", ', "i"']))
        if k == 10: return '(LANG(%s) = "%s")' % (v(), r.choice(["", "en", "fr"]))
        if k == 11: return "(DATATYPE(%s) = <http://www.w3.org/2001/XMLSchema#%s>)" % (v(), r.choice(["integer", "string"]))
        if k == 12: return "(%s %sIN (%s))" % (v(), r.choice(["", "NOT "]), ", ".join(self.atom(scope) for _ in range(r.randint(1, 3))))
        if k == 13: return "sameTerm(%s, %s)" % (v(), self.atom(scope))
        if k == 14: return "%sEXISTS { %s }" % (r.choice(["", "NOT "]), self.bgp(dict(scope), 1))
        if k == 15: return "(%s = %s)" % (self.str_expr(scope), r.choice(STRINGS))
        if k == 16: return "(COALESCE(%s, %s) > %d)" % (v("n"), self.num(scope), r.randint(0, 4))
        if k == 17: return "IF(%s, %s, %s)" % (a(), a(), a())
        if k == 18: return "(%s < %s)" % (self.str_expr(scope), self.str_expr(scope))
        return "(%s %s %s)" % (self.num(scope), r.choice(["=", "<", ">", "!="]), self.num(scope))

    def atom(self, scope):
        r = self.rng
        k = r.randint(0, 4)
        if scope and k <= 1: return r.choice(list(scope))
        if k == 2: return r.choice(ENTITIES)
        if k == 3: return str(r.randint(-2, 6))
        return r.choice(STRINGS)

    def num(self, scope):
        r = self.rng
        ns = [v for v, k in scope.items() if k == "n"]
        k = r.randint(0, 5)
        if ns and k <= 2: return r.choice(ns)
        if ns and k == 3: return "(%s %s %s)" % (r.choice(ns), r.choice("+-*"), r.choice(ns + [str(r.randint(0, 3))]))
        if ns and k == 4: return "ABS(%s)" % r.choice(ns)
        if k == 5: return "STRLEN(%s)" % self.str_expr(scope)
        return str(r.randint(-2, 6))

    def str_expr(self, scope):
        r = self.rng
        vs = list(scope) or ['"q"']
        k = r.randint(0, 5)
        x = "STR(%s)" % r.choice(vs)
        if k == 0: return "UCASE(%s)" % x
        if k == 1: return "LCASE(%s)" % x
        if k == 2: return "CONCAT(%s, %s)" % (x, r.choice(STRINGS))
        if k == 3: return "SUBSTR(%s, %d, %d)" % (x, r.randint(1, 3), r.randint(0, 3))
        if k == 4: return "STRAFTER(%s, \"e\")" % x
        return x

    def bgp(self, scope, n):
        out = []
        for _ in range(n):
            self.triple(scope, out)
        return " ".join(out)

    def group(self, scope, depth):
        r = self.rng
        parts = [self.bgp(scope, 1 if depth else r.randint(0, 1))]
        for _ in range(r.randint(0, 2) if depth < 2 else 0):
            k = r.randint(0, 9)
            if k == 0:
                inner = dict(scope)
                parts.append("OPTIONAL { %s }" % self.group(inner, depth + 1))
                for v, kind in inner.items(): scope.setdefault(v, kind)
            elif k == 1:
                left, right = dict(scope), dict(scope)
                parts.append("{ %s } UNION { %s }" % (self.group(left, depth + 1), self.group(right, depth + 1)))
                for v, kind in list(left.items()) + list(right.items()): scope.setdefault(v, kind)
            elif k == 2:
                parts.append("MINUS { %s }" % self.group(dict(scope), depth + 1))
            elif k in (3, 4):
                parts.append("FILTER %s" % self.paren(self.expr(scope)))
            elif k == 5:
                v = self.fresh("n" if r.random() < 0.6 else "o")
                parts.append("BIND(%s AS %s)" % (self.num(scope) if v.startswith("?n") else self.str_expr(scope), v))
                scope[v] = "n" if v.startswith("?n") else "o"
            elif k == 6:
                es = [v for v, kk in scope.items() if kk == "e"][:2] or [self.fresh("e")]
                rows = []
                for _ in range(r.randint(1, 3)):
                    rows.append("(%s)" % " ".join(r.choice(ENTITIES + ["UNDEF"]) for _ in es))
                parts.append("VALUES (%s) { %s }" % (" ".join(es), " ".join(rows)))
                for v in es: scope.setdefault(v, "e")
            elif k == 7:
                inner = {}
                parts.append("{ %s }" % self.subquery(inner, depth + 1))
                for v, kind in inner.items(): scope.setdefault(v, kind)
            else:
                parts.append(self.bgp(scope, 1))
        return " ".join(parts)

    def paren(self, e):
        return e if e.startswith("(") else "(%s)" % e

    def subquery(self, scope, depth):
        r = self.rng
        inner = {}
        where = self.group(inner, depth)
        if r.random() < 0.4:
            return self.grouped(inner, where, scope, ordered=False)[0]
        keys = [v for v, k in inner.items() if k in "en"]
        if keys and self.ordered_ok and r.random() < 0.4:
            proj = r.sample(keys, r.randint(1, len(keys)))
            for v in proj: scope[v] = inner[v]
            return "SELECT %s WHERE { %s } ORDER BY %s LIMIT %d" % (" ".join(proj), where, self.order_keys(proj), r.randint(1, 4))
        proj = r.sample(sorted(inner), r.randint(1, len(inner))) if inner else []
        for v in proj: scope[v] = inner[v]
        return "SELECT %s%s WHERE { %s }" % (r.choice(["", "DISTINCT "]), " ".join(proj) or "*", where)

    def order_keys(self, vs):
        return " ".join(self.rng.choice(["%s", "DESC(%s)", "ASC(%s)"]) % v for v in vs)

    def grouped(self, inner, where, scope, ordered):
        r = self.rng
        keys = [v for v, k in inner.items() if k in "en"] if ordered else sorted(inner)
        by = r.sample(keys, min(len(keys), r.randint(0, 2)))
        nums = [v for v, k in self.certain.items() if k == "n" and v in inner]
        aggs = ["(COUNT(*) AS %s)" % self.fresh("n")]
        if r.random() < 0.5 and inner:
            aggs.append("(COUNT(DISTINCT %s) AS %s)" % (r.choice(sorted(inner)), self.fresh("n")))
        if nums:
            n = r.choice(nums)
            aggs.append("(%s(%s) AS %s)" % (r.choice(["SUM", "MIN", "MAX"]), n, self.fresh("n")))
        text = "SELECT %s %s WHERE { %s }" % (" ".join(by), " ".join(aggs), where)
        if by: text += " GROUP BY " + " ".join(by)
        if r.random() < 0.3: text += " HAVING (COUNT(*) > %d)" % r.randint(0, 2)
        for v in by: scope[v] = inner[v]
        for a in aggs: scope[a.split(" AS ")[1].rstrip(")")] = "n"
        return text, by + [a.split(" AS ")[1].rstrip(")") for a in aggs]

    def query(self):
        r = self.rng
        scope = {}
        first = []
        self.triple(scope, first)
        self.certain = dict(scope)
        where = first[0] + " " + self.group(scope, 0)
        ordered = self.ordered_ok and r.random() < 0.35
        kind = r.randint(0, 9)
        if kind <= 1:
            text, proj = self.grouped(scope, where, {}, ordered)
        elif kind == 2 and not ordered:
            return "PREFIX : <http://example.org/>\nASK { %s }\n" % where
        else:
            pool = [v for v, k in scope.items() if k in "en"] if ordered else sorted(scope)
            proj = r.sample(pool, r.randint(1, len(pool))) if pool else []
            if not proj:
                ordered = False
            text = "SELECT %s%s WHERE { %s }" % (r.choice(["", "", "DISTINCT "]), " ".join(proj) or "*", where)
        head = "PREFIX : <http://example.org/>\n"
        if ordered and proj:
            text += " ORDER BY " + self.order_keys(proj)
            if r.random() < 0.6: text += " LIMIT %d" % r.randint(1, 5)
            if r.random() < 0.2: text += " OFFSET %d" % r.randint(1, 3)
            head = "# ordered\n" + head
        return head + text + "\n"


def write_case(seed, index, folder):
    rng = random.Random("%d-%d" % (seed, index))
    ordered_ok = rng.random() < 0.5
    data = make_data(rng, blanks=not ordered_ok)
    query = Gen(rng, ordered_ok).query()
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "data.ttl"), "w") as f: f.write(data)
    with open(os.path.join(folder, "query.rq"), "w") as f: f.write(query)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--minutes", type=float, default=1)
    ap.add_argument("--batch", type=int, default=500)
    ap.add_argument("--work", default="/tmp/differential")
    ap.add_argument("--keep-all", action="store_true", help="keep the cases that agree too")
    ap.add_argument("--compare", default=os.path.join(ROOT, "build/default/bin/differential_compare"))
    args = ap.parse_args()
    end = time.time() + args.minutes * 60
    total = differ = 0
    k = 0
    while time.time() < end:
        batch = os.path.join(args.work, "batch-%d-%d" % (args.seed, k))
        for i in range(args.batch):
            write_case(args.seed, k * args.batch + i, os.path.join(batch, "%05d" % i))
        subprocess.run(["node", os.path.join(HERE, "run_peer.mjs"), batch], check=True)
        out = subprocess.run([args.compare, batch], capture_output=True, text=True).stdout
        differing = set()
        for line in out.splitlines():
            if line.startswith("DIFFER"):
                differ += 1
                differing.add(line.split("\t", 2)[1])
                print(batch + "/" + line.split("\t", 2)[1], line.split("\t", 2)[2], flush=True)
        # An hour makes over a million cases: only the disagreements are kept.
        if not args.keep_all:
            for name in os.listdir(batch):
                if name not in differing:
                    shutil.rmtree(os.path.join(batch, name))
            if not differing:
                os.rmdir(batch)
        total += args.batch
        k += 1
    print("queries %d, disagreements %d" % (total, differ))


if __name__ == "__main__":
    sys.exit(main())
