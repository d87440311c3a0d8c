// Both results readers over the W3C SPARQL 1.1 test suite's results files, and the two
// formats against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Platform/Log.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one parse. Rows delivered before a failure stay in `rows`, so `ok` has to be checked
// before the contents mean anything.
struct Reading {
  bool ok = false;
  std::vector<std::string> variables;
  std::vector<BRVQueryBindings> rows;
  Error error;
};

// Works through the base class, so both formats take the same path and a difference between two
// Readings comes from the parsers alone. The block appends a copy of each row as it is delivered,
// which keeps document order.
Reading read(BRVSPARQLResultsParser& reader, std::string_view document) {
  Reading reading;
  BRVStringSet variables;
  reading.ok = reader.parseResultsFromData(
      document, variables, [&](const BRVQueryBindings& row) { reading.rows.push_back(row); },
      &reading.error);
  // Copied in the set's own iteration order. The tests compare this vector element by element, so
  // the order of the head counts: jsonres01 must give s, p, o, which a sorted set would not.
  reading.variables.assign(variables.begin(), variables.end());
  return reading;
}

// A new parser for each document, so no state can carry over from one file to the next.
Reading readXML(std::string_view document) {
  BRVSPARQLResultsXMLParser reader;
  return read(reader, document);
}

Reading readJSON(std::string_view document) {
  BRVSPARQLResultsJSONParser reader;
  return read(reader, document);
}

// Binary mode hands the parser the bytes as stored, with no newline translation. A file that
// cannot be opened gives an empty string and no error here, so it is up to the caller to check the
// outcome of the parse.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const fs::path& suite() {
  static const fs::path root = fs::path(QVX_TEST_DATA_DIR) / "rdf-tests/sparql/sparql11";
  return root;
}

// Suite-relative path (without extension) to file, per extension.
std::map<std::string, std::map<std::string, fs::path>> suiteFiles() {
  std::map<std::string, std::map<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(suite())) {
    std::string extension = entry.path().extension().string();
    if (extension != ".srx" && extension != ".srj") continue;
    // The key keeps the directory, so equal file names in different directories stay apart, while
    // the two formats of one result share an entry: json-res/jsonres01.srj is stored under
    // "json-res/jsonres01", then ".srj". The sorted maps also make the order of the tests
    // independent of the order in which the directory is listed.
    fs::path stem = fs::relative(entry.path(), suite()).replace_extension();
    files[stem.string()][extension] = entry.path();
  }
  return files;
}

// A boolean answer is one ".bool" row; otherwise rows bind head variables only.
void expectConsistent(const Reading& reading, const std::string& name) {
  // The key counts as an answer only in a single row. In a longer result it goes through the loop
  // below like a variable, and fails unless the head declares it.
  bool boolean = reading.rows.size() == 1 && reading.rows[0].contains(kBRVBooleanResultKey);
  if (boolean) {
    EXPECT_EQ(reading.rows[0].count(), 1u) << name;
    return;
  }
  // The check runs one way only: a head variable that a row leaves unbound is fine, and so is a
  // result without rows.
  for (const auto& row : reading.rows)
    for (const auto& [variable, term] : row)
      EXPECT_NE(std::find(reading.variables.begin(), reading.variables.end(), variable),
                reading.variables.end())
          << name << ": ?" << variable << " is not in the head";
}

TEST(SPARQLResultsFormats, EveryW3CResultsFileReads) {
  size_t xml = 0, json = 0, rows = 0;
  for (const auto& [name, paths] : suiteFiles()) {
    for (const auto& [extension, path] : paths) {
      SCOPED_TRACE(path.string());
      std::string document = contents(path);
      // Made anew for each file and before the read, so that the check for an empty log concerns
      // this document alone.
      LogCapture log;
      Reading reading = extension == ".srx" ? readXML(document) : readJSON(document);
      EXPECT_TRUE(reading.ok) << reading.error.domain() << " " << reading.error.code() << ": "
                              << reading.error.description();
      EXPECT_TRUE(log.lines().empty());
      expectConsistent(reading, name);
      (extension == ".srx" ? xml : json)++;
      rows += reading.rows.size();
    }
  }
  // The copy of the suite is complete.
  EXPECT_EQ(xml, 307u);
  EXPECT_EQ(json, 6u);
  // Guards against readers that report success but deliver no rows, which the checks on single
  // files would let through.
  EXPECT_GT(rows, 1000u);
}

TEST(SPARQLResultsFormats, W3CFilesOfOneNameAgree) {
  // The copy of the suite has no such pair yet (the cross-format check below covers the
  // readers); any pair it gains must agree, rows in document order.
  size_t pairs = 0;
  for (const auto& [name, paths] : suiteFiles()) {
    // Only two extensions are ever stored, so a size of 2 means one .srx and one .srj, and the
    // at() calls below cannot throw.
    if (paths.size() != 2) continue;
    SCOPED_TRACE(name);
    Reading xml = readXML(contents(paths.at(".srx")));
    Reading json = readJSON(contents(paths.at(".srj")));
    ASSERT_TRUE(xml.ok && json.ok);
    EXPECT_EQ(xml.variables, json.variables);
    EXPECT_EQ(xml.rows, json.rows);
    ++pairs;
  }
  // Puts the number of compared pairs in the test report, since the test also passes when there
  // are none.
  RecordProperty("pairs", static_cast<int>(pairs));
}

TEST(SPARQLResultsFormats, W3CFilesHoldWhatTheyShow) {
  // Spot checks of files with every term kind, a language tag, an ASK answer and a link.
  Reading strings = readXML(contents(suite() / "functions/ucase01.srx"));
  ASSERT_TRUE(strings.ok);
  size_t tagged = 0;
  for (const auto& row : strings.rows)
    if (auto term = row.objectForKey("ustr")) tagged += term->description() == "\"BAR\"@en";
  EXPECT_EQ(tagged, 1u);

  Reading json = readJSON(contents(suite() / "json-res/jsonres01.srj"));
  ASSERT_TRUE(json.ok);
  EXPECT_EQ(json.variables, (std::vector<std::string>{"s", "p", "o"}));
  ASSERT_EQ(json.rows.size(), 6u);
  // The names come out as o, p, s although the head has s, p, o, so the expected text also fixes
  // the order in which a row describes itself.
  EXPECT_EQ(json.rows[3].description(),
            "{o: \"4\"^^<http://www.w3.org/2001/XMLSchema#integer>, p: <http://example.org/p4>, "
            "s: <http://example.org/s4>}");
  EXPECT_EQ(json.rows[5].objectForKey("o")->description(), "_:b0");

  Reading ask = readJSON(contents(suite() / "json-res/jsonres04.srj"));
  // A false answer is still one row, holding the false literal; it must not look like a result
  // without rows.
  ASSERT_EQ(ask.rows.size(), 1u);
  EXPECT_EQ(ask.rows[0].objectForKey(kBRVBooleanResultKey), BRVLiteral::falseLiteral());

  Reading linked = readXML(contents(suite() / "entailment/rdf01.srx"));
  ASSERT_TRUE(linked.ok);
  ASSERT_EQ(linked.rows.size(), 1u);
  EXPECT_EQ(linked.rows[0].objectForKey(kBRVBooleanResultKey)->value(), "true");
}

TEST(SPARQLResultsFormats, XMLAndJSONOfTheSameResultsAgree) {
  // Each entry writes one result in both formats. The first covers a URI, a blank node, tagged,
  // plain and typed literals, a real line break against JSON's \n, unbound variables and an empty
  // row. The next has a head but no rows. The two boolean entries require that space around "true"
  // is ignored, that "0" reads as false, and that JSON may leave out the head.
  const struct {
    const char* xml;
    const char* json;
  } pairs[] = {
      {R"(<sparql xmlns="http://www.w3.org/2005/sparql-results#">
            <head><variable name="s"/><variable name="o"/><variable name="n"/></head>
            <results>
              <result>
                <binding name="s"><uri>http://example.org/s1</uri></binding>
                <binding name="o"><literal xml:lang="en">one</literal></binding>
                <binding name="n"><literal datatype="http://www.w3.org/2001/XMLSchema#integer">1</literal></binding>
              </result>
              <result>
                <binding name="s"><bnode>b0</bnode></binding>
                <binding name="o"><literal>line
break "quoted"</literal></binding>
              </result>
              <result></result>
            </results>
          </sparql>)",
       R"({"head": {"vars": ["s", "o", "n"]}, "results": {"bindings": [
            {"s": {"type": "uri", "value": "http://example.org/s1"},
             "o": {"type": "literal", "xml:lang": "en", "value": "one"},
             "n": {"type": "typed-literal", "datatype": "http://www.w3.org/2001/XMLSchema#integer", "value": "1"}},
            {"s": {"type": "bnode", "value": "b0"},
             "o": {"type": "literal", "value": "line\nbreak \"quoted\""}},
            {}
          ]}})"},
      {R"(<sparql xmlns="http://www.w3.org/2005/sparql-results#"><head><variable name="x"/></head><results/></sparql>)",
       R"({"head": {"vars": ["x"]}, "results": {"bindings": []}})"},
      {R"(<sparql xmlns="http://www.w3.org/2005/sparql-results#"><head/><boolean> true </boolean></sparql>)", R"({"head": {}, "boolean": true})"},
      {R"(<sparql xmlns="http://www.w3.org/2005/sparql-results#"><head/><boolean>0</boolean></sparql>)", R"({"boolean": false})"},
      // One rule for a literal with a language tag and another datatype: the tag wins.
      {R"(<sparql xmlns="http://www.w3.org/2005/sparql-results#"><head><variable name="x"/></head><results><result><binding name="x">
            <literal xml:lang="en" datatype="http://example.org/dt">x</literal></binding></result></results></sparql>)",
       R"({"head": {"vars": ["x"]}, "results": {"bindings": [
            {"x": {"type": "literal", "value": "x", "datatype": "http://example.org/dt", "xml:lang": "en"}}]}})"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.xml);
    Reading xml = readXML(pair.xml);
    Reading json = readJSON(pair.json);
    // Both must succeed before they are compared: two failed readings could both be empty and so
    // pass as equal.
    ASSERT_TRUE(xml.ok) << xml.error.description();
    ASSERT_TRUE(json.ok) << json.error.description();
    EXPECT_EQ(xml.variables, json.variables);
    EXPECT_EQ(xml.rows, json.rows);
  }
}

}  // namespace
