#!/usr/bin/env bash
# Builds the editor and photographs it under Xvfb: a query window with a highlighted query
# and a results window. The PNGs go to docs/images/.
set -euo pipefail
cd "$(dirname "$0")/.."

EXTRA_PACKAGES="xvfb xauth" scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target Fennow

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The editor's settings, state and caches live in the scratch folder, with two endpoints
# stored and a prefix list cached (so that nothing is downloaded).
mkdir -p "$work/config/fennow" "$work/cache/us.ombrel.Fennow" "$work/state"
cat >"$work/cache/us.ombrel.Fennow/Prefixes.json" <<'EOF'
{"dbo": "http://dbpedia.org/ontology/", "rdfs": "http://www.w3.org/2000/01/rdf-schema#"}
EOF
cat >"$work/config/fennow/settings.json" <<'EOF'
{"defaultEndpointURLs": ["https://dbpedia.org/sparql", "https://query.wikidata.org/sparql"]}
EOF

cat >"$work/people.rq" <<'EOF'
# People born in Paris, with their English names
PREFIX dbo: <http://dbpedia.org/ontology/>
PREFIX rdfs: <http://www.w3.org/2000/01/rdf-schema#>
PREFIX xsd: <http://www.w3.org/2001/XMLSchema#>

SELECT ?person ?name ?born WHERE {
	?person a dbo:Person ;
	        dbo:birthPlace <http://dbpedia.org/resource/Paris> ;
	        rdfs:label ?name ;
	        dbo:birthDate ?born .
	FILTER (lang(?name) = "en" && ?born > "1900-01-01"^^xsd:date)
	OPTIONAL { ?person dbo:deathDate ?died }
}
ORDER BY DESC(?born)
LIMIT 50
EOF
python3 - "$work/people.rq" <<'PY'
import os, sys
os.setxattr(sys.argv[1], "user.us.ombrel.fennow.endpoint-url", b"https://dbpedia.org/sparql")
PY

{
  echo '<?xml version="1.0"?><sparql xmlns="http://www.w3.org/2005/sparql-results#">'
  echo '<head><variable name="person"/><variable name="name"/><variable name="born"/></head><results>'
  while IFS='|' read -r id name born; do
    echo "<result><binding name=\"person\"><uri>http://dbpedia.org/resource/$id</uri></binding>"
    echo "<binding name=\"name\"><literal xml:lang=\"en\">$name</literal></binding>"
    echo "<binding name=\"born\"><literal datatype=\"http://www.w3.org/2001/XMLSchema#date\">$born</literal></binding></result>"
  done <<'EOF'
Édith_Piaf|Édith Piaf|1915-12-19
Jean-Paul_Sartre|Jean-Paul Sartre|1905-06-21
Simone_de_Beauvoir|Simone de Beauvoir|1908-01-09
Marcel_Carné|Marcel Carné|1906-08-18
Jacques_Prévert|Jacques Prévert|1900-02-04
Brigitte_Bardot|Brigitte Bardot|1934-09-28
Serge_Gainsbourg|Serge Gainsbourg|1928-04-02
Jean-Luc_Godard|Jean-Luc Godard|1930-12-03
EOF
  echo '</results></sparql>'
} >"$work/people.srx"

cat >"$work/born-in-paris.srx" <<'EOF'
<?xml version="1.0"?><sparql xmlns="http://www.w3.org/2005/sparql-results#"><head/><boolean>true</boolean></sparql>
EOF

# Converts the Xvfb frame buffer (an XWD image) to PNG, cut to the rectangle X Y W H.
to_png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
left, top, width, height = (int(n) for n in sys.argv[3:7])
fields = struct.unpack(">25I", data[:100])
header_size = fields[0]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
if bits_per_pixel != 32:
    sys.exit("unexpected frame buffer depth %d" % bits_per_pixel)
pixels = data[header_size + 12 * ncolors:]
rows = bytearray()
for y in range(top, top + height):
    line = pixels[y * bytes_per_line + 4 * left:y * bytes_per_line + 4 * (left + width)]
    rows.append(0)
    for x in range(width):
        b, g, r, a = line[4 * x:4 * x + 4] if byte_order == 0 else line[4 * x:4 * x + 4][::-1]
        rows += bytes((r, g, b))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
}

# shoot NAME WIDTH HEIGHT FILE: the window of the editor with FILE open, or its top part when
# the size is smaller than the window. The first window of the editor sits at 80,60 on the
# screen.
shoot() {
  local name=$1 width=$2 height=$3 file=$4 display=97
  mkdir -p "$work/fb-$name"
  Xvfb ":$display" -nocursor -screen 0 "$((width + 80))x$((height + 60))x24" \
    -fbdir "$work/fb-$name" -nolisten tcp &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" \
    build/default/bin/Fennow "$file" &
  local editor=$!
  pids+=("$editor")
  sleep 3
  to_png "$work/fb-$name/Xvfb_screen0" "docs/images/$name.png" 80 60 "$width" "$height"
  kill "$editor" "$xvfb"
  wait "$editor" "$xvfb" 2>/dev/null || true
  echo "wrote docs/images/$name.png"
}

mkdir -p docs/images
shoot query-window 720 520 "$work/people.rq"
shoot results-window 640 420 "$work/people.srx"
shoot ask-answer 640 120 "$work/born-in-paris.srx"
