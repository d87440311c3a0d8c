// The peer side of the parser comparison: parses each file given, as a query or an update
// by its extension, a number of times with sparqljs (installed outside the repository and
// found through NODE_PATH).
//
//   NODE_PATH=/path/to/node_modules node bench/sparqljs_parse.js [--repeat N] FILE...
'use strict';
const fs = require('fs');
const { Parser } = require('sparqljs');

let repeat = 100;
const args = process.argv.slice(2);
if (args[0] === '--repeat') {
  repeat = Number(args[1]);
  args.splice(0, 2);
}
const texts = args.map((file) => [file, fs.readFileSync(file, 'utf8')]);
let parsed = 0;
let failed = 0;
for (let round = 0; round < repeat; ++round) {
  for (const [file, text] of texts) {
    try {
      new Parser({ baseIRI: 'http://example.org/suite/' + file }).parse(text);
      ++parsed;
    } catch (e) {
      ++failed;
    }
  }
}
console.log(`parsed ${parsed}, failed ${failed}`);
