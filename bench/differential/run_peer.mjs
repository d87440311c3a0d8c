// Runs each case of a folder on the peer: CASES/NNNNN/data.ttl and query.rq in, peer.srj
// (SPARQL results JSON) or peer.error out.
// usage: node run_peer.mjs CASES   (the npm package is looked up in $DIFF_NPM, default /tmp/diff-npm)
import { createRequire } from "node:module";
import { readFileSync, readdirSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const npmDir = process.env.DIFF_NPM ?? "/tmp/diff-npm";
const require = createRequire(join(npmDir, "package.json"));
const peer = require("oxigraph");

function termJSON(t) {
  if (t.termType === "NamedNode") return { type: "uri", value: t.value };
  if (t.termType === "BlankNode") return { type: "bnode", value: t.value };
  const o = { type: "literal", value: t.value };
  if (t.language) o["xml:lang"] = t.language;
  else if (t.datatype && t.datatype.value !== "http://www.w3.org/2001/XMLSchema#string") o.datatype = t.datatype.value;
  return o;
}

const top = process.argv[2];
for (const name of readdirSync(top).sort()) {
  const dir = join(top, name);
  if (!existsSync(join(dir, "query.rq"))) continue;
  const base = "http://example.org/base/";
  try {
    const store = new peer.Store();
    store.load(readFileSync(join(dir, "data.ttl"), "utf8"), { format: "text/turtle", base_iri: base });
    const query = readFileSync(join(dir, "query.rq"), "utf8");
    const r = store.query(query, { base_iri: base });
    let doc;
    if (typeof r === "boolean") doc = { head: {}, boolean: r };
    else {
      const vars = new Set();
      const rows = r.map((m) => {
        const row = {};
        for (const [k, v] of m) { vars.add(k); row[k] = termJSON(v); }
        return row;
      });
      doc = { head: { vars: [...vars] }, results: { bindings: rows } };
    }
    writeFileSync(join(dir, "peer.srj"), JSON.stringify(doc));
  } catch (e) {
    writeFileSync(join(dir, "peer.error"), String(e).split("\n")[0]);
  }
}
