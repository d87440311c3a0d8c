/*
 * Checks IRI parsing and reference resolution against tables of expected answers, then checks that
 * the two parsing modes agree with one another. The tables serve twice: their own tests compare
 * them with fixed results, and identityCorpus feeds the same texts, along with texts from Turtle
 * files and generated ones, to the comparison at the end. There outcome() gathers the result,
 * error and log lines of one initWithValue call, and both modes must match in all of it. The text
 * of a row added to a table is therefore also resolved against every base in that last test.
 */
#include "Brevane/IRI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Log.h"
#include "Platform/Text.h"

namespace {

using Json = Error::UserInfo;
using Parsing = IRI::Parsing;

const Parsing kBothParsings[] = {Parsing::Automatic, Parsing::Patterns};

std::string parsingName(Parsing parsing) {
  return parsing == Parsing::Automatic ? "automatic" : "patterns";
}

// The absolute text of `reference` resolved against `base`, or "(null)".
std::string resolve(const std::string& reference, const std::string& base,
                    Parsing parsing = Parsing::Automatic) {
  // The base is read in the same mode as the reference, so a run does not mix the two. The failure
  // texts differ so that a failed comparison shows which of the two parses gave null.
  IRIPtr baseIRI = IRI::initWithValue(base, nullptr, nullptr, parsing);
  if (!baseIRI) return "(base failed)";
  IRIPtr resolved = IRI::initWithValue(reference, baseIRI, nullptr, parsing);
  return resolved ? resolved->absoluteString() : "(null)";
}

// ---------------------------------------------------------------------------------------------
// RFC 3986 section 5.4

struct Example {
  const char* reference;
  const char* expected;
};

// Section 5.4.1 (normal) and 5.4.2 (abnormal), base http://a/b/c/d;p?q. The abnormal
// "http:g" takes the strict answer of section 5.2.2.
const Example kRFC3986Examples[] = {
    // 5.4.1 normal examples
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    // 5.4.2 abnormal examples
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST(IRIResolution, RFC3986Section5_4Examples) {
  for (Parsing parsing : kBothParsings) {
    // Take "../../../g": the base path /b/c/d;p loses its last segment and merges to
    // /b/c/../../../g. Two of the ".." remove c and b, the third finds nothing left to remove, and
    // /g remains under host a. Dots after ? or # stay, because the removal works on the path
    // alone.
    for (const Example& example : kRFC3986Examples) {
      EXPECT_EQ(resolve(example.reference, "http://a/b/c/d;p?q", parsing), example.expected)
          << "reference <" << example.reference << "> " << parsingName(parsing);
    }
  }
}

// Resolution against s://a/b/c/d;p?q: references with an authority, an absolute path
// or their own scheme lose their dot segments too.
const Example kEdgeCases[] = {
    {"g", "s://a/b/c/g"},
    {"./g", "s://a/b/c/g"},
    {"g/", "s://a/b/c/g/"},
    {"g?y", "s://a/b/c/g?y"},
    {"g;x=1/../y", "s://a/b/c/y"},
    {"/g", "s://a/g"},
    {"//g", "s://g"},
    {"?y", "s://a/b/c/d;p?y"},
    {"#s", "s://a/b/c/d;p?q#s"},
    {"", "s://a/b/c/d;p?q"},
    {"..", "s://a/b/"},
    {"../..", "s://a/"},
    {"../../../g", "s://a/g"},
    {"/./g", "s://a/g"},              // the Part had s://a/./g
    {"//a/x/../y", "s://a/y"},        // the Part had s://a/x/../y
    {"t:g/./h", "t:g/h"},             // the Part returned it unchanged
    {"//u:p@h:8080/x?#", "s://u:p@h:8080/x?#"},
    // An empty port is no port, but the authority is copied as written: one absolute IRI
    // reads the same with and without a base.
    {"//h:/x", "s://h:/x"},
    {"//h:", "s://h:"},
    {"http://h:/x", "http://h:/x"},
    {"http://u@h:?q", "http://u@h:?q"},
    {"?", "s://a/b/c/d;p?"},
    {"#", "s://a/b/c/d;p?q#"},
};

TEST(IRIResolution, EdgeCasesAgainstOneBase) {
  for (Parsing parsing : kBothParsings) {
    // An empty part differs from a missing one. The empty reference keeps the base query q, "?"
    // replaces it with an empty query and so ends in d;p?, and "#" keeps q and adds an empty
    // fragment.
    for (const Example& example : kEdgeCases) {
      EXPECT_EQ(resolve(example.reference, "s://a/b/c/d;p?q", parsing), example.expected)
          << "reference <" << example.reference << "> " << parsingName(parsing);
    }
  }
}

TEST(IRIResolution, BasesWithoutAuthorityOrPath) {
  EXPECT_EQ(resolve("g", "x:/a/b/c"), "x:/a/b/g");
  EXPECT_EQ(resolve("g", "http://a"), "http://a/g");  // 5.2.3: "/" before the reference
  // The slash is added when a reference path is merged with a base that has an authority and an
  // empty path. A query alone brings nothing to merge, so the path stays empty.
  EXPECT_EQ(resolve("?q", "http://a"), "http://a?q");
  EXPECT_EQ(resolve("g", "urn:isbn"), "urn:g");       // a base path without "/"
  EXPECT_EQ(resolve("../g", "urn:a/b"), "urn:/g");   // remove_dot_segments("a/../g") is "/g"
  EXPECT_EQ(resolve("g", "a/b"), "a/g");              // a relative base stays relative
  // A path that would begin with "//" keeps "/." before it, or it would read as an authority.
  for (Parsing parsing : kBothParsings) {
    // The base path / and .//:+ merge to /.//:+, and removing the dot segment leaves //:+.
    // Straight after the scheme that would start an authority, so "/." goes back in front. The
    // next row gets there through a/..//h/x, which reduces to //h/x.
    EXPECT_EQ(resolve(".//:+", "p:/", parsing), "p:/.//:+") << parsingName(parsing);
    EXPECT_EQ(resolve("..//h/x", "urn:a/b", parsing), "urn:/.//h/x") << parsingName(parsing);
    EXPECT_EQ(resolve("/.//h", "urn:a", parsing), "urn:/.//h") << parsingName(parsing);
    EXPECT_EQ(resolve("t:/.//h", "urn:a", parsing), "t:/.//h") << parsingName(parsing);
  }
  IRIPtr kept = IRI::initWithValue(".//h", IRI::initWithValue("p:/", nullptr));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept->path(), "/.//h");
  EXPECT_EQ(kept->host(), nullptr);
  // copy() reads the text again. Without the kept "/." that text would have // after the scheme,
  // and the copy would have the host h and an empty path.
  EXPECT_EQ(kept->copy()->components(), kept->components());
}

TEST(IRIResolution, WithoutBaseTheTextStaysAsGiven) {
  // Dot segments are removed as part of resolution, so with a null base they survive. With a base
  // even a reference that has its own scheme loses them, as the t:g/./h row in kEdgeCases shows.
  IRIPtr iri = IRI::initWithValue("http://a/b/../c/./d", nullptr);
  ASSERT_TRUE(iri);
  EXPECT_EQ(iri->absoluteString(), "http://a/b/../c/./d");
  IRIPtr relative = IRI::initWithValue("../x", nullptr);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->absoluteString(), "../x");
}

TEST(IRIResolution, ResolvedObjectsHoldTheResolvedComponents) {
  IRIPtr base = IRI::initWithValue("http://u@a:81/b/c?q", nullptr);
  IRIPtr iri = IRI::initWithValue("../d?y#f", base);
  ASSERT_TRUE(iri);
  EXPECT_EQ(iri->absoluteString(), "http://u@a:81/d?y#f");
  EXPECT_EQ(iri->componentsDictionary(),
            Json::parse(R"({"scheme":"http","authority":{"user":"u","host":"a","port":"81"},)"
                        R"("path":"/d","query":"y","fragment":"f"})"));
  EXPECT_EQ(*iri->path(), "/d");
}

TEST(IRIResolution, BaseThatWasNeverParsed) {
  // init() gives an IRI without components, not even a path. Resolving the empty reference against
  // it finds no path to take, which logs a line but still returns an object with empty text;
  // initWithComponents logs the same line and returns null. A reference with a path of its own
  // resolves as usual.
  IRIPtr base = IRI::init();
  LogCapture capture;
  IRIPtr empty = IRI::initWithValue("", base);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->absoluteString(), "");
  EXPECT_TRUE(empty->components().empty());
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"Cannot initialize an IRI with no path component."});
  IRIPtr g = IRI::initWithValue("g", base);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->absoluteString(), "g");
}

TEST(IRIResolution, MergeAndDotSegments) {
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("/a/b/c/./../../g"), "/a/g");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("mid/content=5/../6"), "mid/6");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath(""), "");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("/.."), "/");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("/."), "/");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("."), "");
  // The leading ../ has nothing to remove and is dropped, then ".." takes b and leaves a/. In the
  // next row the two slashes enclose an empty segment, and that is what ".." removes, so a stays.
  // In the last one a goes but the slash before ".." remains, so a relative path turns into /.
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("../a/./b/.."), "a/");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("/a//../b"), "/a/b");
  EXPECT_EQ(IRI::pathByRemovingDotSegmentsFromPath("a/.."), "/");

  IRIComponents base = *IRI::parse("http://a/b/c/d;p?q", nullptr);
  IRIComponents g = *IRI::parse("g", nullptr);
  // Merging keeps the base path up to its last slash: /b/c/d;p gives /b/c/, then g is added. An
  // empty path under an authority counts as /. A path with no slash, such as abc, is dropped
  // whole.
  EXPECT_EQ(IRI::pathByMergingBase(base, g), "/b/c/g");
  IRIComponents hostOnly = *IRI::parse("http://a", nullptr);
  EXPECT_EQ(IRI::pathByMergingBase(hostOnly, g), "/g");
  IRIComponents noSlash = *IRI::parse("x:abc", nullptr);
  EXPECT_EQ(IRI::pathByMergingBase(noSlash, g), "g");
}

// The dot-segment rules written the slow way (segments kept in a list), against
// the string form that the class uses.
std::string removeDotSegmentsAsListed(std::string input) {
  // Each entry keeps the slash that stood before its segment, so dropping the last entry removes
  // both, and the entries are joined at the end without separators.
  std::vector<std::string> output;
  auto dropLast = [&] {
    if (!output.empty()) output.pop_back();
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./")) {
      input.erase(0, 2);
    } else if (input.starts_with("/./")) {
      input.replace(0, 3, "/");
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.replace(0, 4, "/");
      dropLast();
    } else if (input == "/..") {
      input = "/";
      dropLast();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // No dot rule applies, so one segment moves to the output. For /b/c the slash is noted and
      // taken off, the pieces are b and c, /b goes out and /c is the new input. Each pass of the
      // outer loop shortens the input, which is why it ends; a lone / gives one empty piece and
      // leaves nothing.
      bool slash = input[0] == '/';
      if (slash) input.erase(0, 1);
      std::vector<std::string> pieces;
      size_t start = 0;
      while (true) {
        size_t end = input.find('/', start);
        pieces.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      std::string segment = pieces.front();
      input.clear();
      for (size_t i = 1; i < pieces.size(); ++i) input += "/" + pieces[i];
      output.push_back(slash ? "/" + segment : segment);
    }
  }
  std::string result;
  for (const std::string& segment : output) result += segment;
  return result;
}

TEST(IRIResolution, DotSegmentRemovalAgreesWithTheListedRules) {
  // The fixed seed makes mt19937 give the same 20000 paths on every run, so a failing path can be
  // reproduced. Zero to six pieces are joined, which covers the empty path and dots that become a
  // segment just by standing next to a slash.
  std::mt19937 random(3986);
  const char* pieces[] = {"/", ".", "..", "a", "b", "/./", "/../", "./", "../", "//", "x.y"};
  for (int n = 0; n < 20000; ++n) {
    std::string path;
    int count = int(random() % 7);
    for (int i = 0; i < count; ++i) path += pieces[random() % std::size(pieces)];
    ASSERT_EQ(IRI::pathByRemovingDotSegmentsFromPath(path), removeDotSegmentsAsListed(path))
        << "path " << path;
  }
}

// ---------------------------------------------------------------------------------------------
// Components

struct ComponentRow {
  const char* text;
  const char* components;  // JSON, keys in the dictionary's order; null: the parse fails
};

// The user entry holds the whole user info, as in u:p. An empty port is left out, while an empty
// user, host, query or fragment is kept as an empty text, and each row that parses has a path.
// Some rows turn on the colon: in a@b:c and 1a:b the text before it is no valid scheme, and a
// relative path may not have a colon in its first segment. In @a/b:c the colon comes after the
// slash, so the row parses.
const ComponentRow kComponentRows[] = {
    {"s://h/a/b?x#y",
     R"({"scheme":"s","authority":{"host":"h"},"path":"/a/b","query":"x","fragment":"y"})"},
    {"urn:isbn:123", R"({"scheme":"urn","path":"isbn:123"})"},
    {"http://u:p@h:8080/x", R"({"scheme":"http","authority":{"user":"u:p","host":"h","port":"8080"},"path":"/x"})"},
    {"http://h:/x", R"({"scheme":"http","authority":{"host":"h"},"path":"/x"})"},
    {"http://@h", R"({"scheme":"http","authority":{"user":"","host":"h"},"path":""})"},
    {"file:///etc/hosts", R"({"scheme":"file","authority":{"host":""},"path":"/etc/hosts"})"},
    // IP literals and dotted quads
    {"http://[::1]/", R"({"scheme":"http","authority":{"host":"[::1]"},"path":"/"})"},
    {"http://[2001:db8::7]:80/a", R"({"scheme":"http","authority":{"host":"[2001:db8::7]","port":"80"},"path":"/a"})"},
    {"ldap://[2001:db8::7]/c=GB?one", R"({"scheme":"ldap","authority":{"host":"[2001:db8::7]"},"path":"/c=GB","query":"one"})"},
    {"http://[::ffff:192.168.1.10]/", R"({"scheme":"http","authority":{"host":"[::ffff:192.168.1.10]"},"path":"/"})"},
    {"http://[1:2:3:4:5:6:7:8]/", R"({"scheme":"http","authority":{"host":"[1:2:3:4:5:6:7:8]"},"path":"/"})"},
    {"http://[v7.ab:c]/", R"({"scheme":"http","authority":{"host":"[v7.ab:c]"},"path":"/"})"},
    {"http://[V1.x]/", R"({"scheme":"http","authority":{"host":"[V1.x]"},"path":"/"})"},
    {"http://[V1.x]:8/", R"({"scheme":"http","authority":{"host":"[V1.x]","port":"8"},"path":"/"})"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
    {"http://[::1/", nullptr},
    {"http://192.168.1.10/p", R"({"scheme":"http","authority":{"host":"192.168.1.10"},"path":"/p"})"},
    {"http://192.168.1.10:8080", R"({"scheme":"http","authority":{"host":"192.168.1.10","port":"8080"},"path":""})"},
    // Left to the implementer: a registered name that begins with a dotted quad stays whole.
    {"http://1.2.3.456/", R"({"scheme":"http","authority":{"host":"1.2.3.456"},"path":"/"})"},
    {"http://1.2.3.4.x/", R"({"scheme":"http","authority":{"host":"1.2.3.4.x"},"path":"/"})"},
    // queries and fragments, present and empty
    {"http://h/p?", R"({"scheme":"http","authority":{"host":"h"},"path":"/p","query":""})"},
    {"http://h/p#", R"({"scheme":"http","authority":{"host":"h"},"path":"/p","fragment":""})"},
    {"http://h/p?#", R"({"scheme":"http","authority":{"host":"h"},"path":"/p","query":"","fragment":""})"},
    {"http://h/p?a/b?c#d/e?f", R"({"scheme":"http","authority":{"host":"h"},"path":"/p","query":"a/b?c","fragment":"d/e?f"})"},
    {"http://h/p#a#b", nullptr},
    // percent escapes
    {"http://h/a%20b?q=%7e#%C3%A9", R"({"scheme":"http","authority":{"host":"h"},"path":"/a%20b","query":"q=%7e","fragment":"%C3%A9"})"},
    {"http://h/a%2", nullptr},
    {"http://h/a%zz", nullptr},
    {"http://h%41/", R"({"scheme":"http","authority":{"host":"h%41"},"path":"/"})"},
    // non-ASCII characters: ucschar in every part, private use only in the query
    {"http://例え.jp/日本語/é?ü=ß#😀",
     R"({"scheme":"http","authority":{"host":"例え.jp"},"path":"/日本語/é","query":"ü=ß","fragment":"😀"})"},
    {"http://h/\U000EFFFD", "{\"scheme\":\"http\",\"authority\":{\"host\":\"h\"},\"path\":\"/\U000EFFFD\"}"},
    {"http://h/?\uE000\U00100000",
     "{\"scheme\":\"http\",\"authority\":{\"host\":\"h\"},\"path\":\"/\",\"query\":\"\uE000\U00100000\"}"},
    {"http://h/\uE000", nullptr},            // private use outside the query
    {"http://h/a\uFDD0", nullptr},           // U+FDD0 is in no range at all
    {"http://h/?\uFDD0", nullptr},
    {"http://h/#\uE000", nullptr},
    {"http://h/\uFFFE", nullptr},
    {"http://h/\U0001FFFE", nullptr},
    // relative references
    {"dir/", R"({"path":"dir/"})"},
    {"../", R"({"path":"../"})"},
    {"/a//b", R"({"path":"/a//b"})"},
    {"#f", R"({"path":"","fragment":"f"})"},
    {"", R"({"path":""})"},
    {"?", R"({"path":"","query":""})"},
    {"//h", R"({"authority":{"host":"h"},"path":""})"},
    {"a@b:c", nullptr},
    {"@a/b:c", R"({"path":"@a/b:c"})"},
    {"mailto:a@b", R"({"scheme":"mailto","path":"a@b"})"},
    {"s:", R"({"scheme":"s","path":""})"},
    {"a b", nullptr},
    {"1a:b", nullptr},
    {":a", nullptr},
    {"http://h/a\\b", nullptr},
    {"http://h/<a>", nullptr},
    {"http://h/a b", nullptr},
};

TEST(IRIParsing, ComponentTable) {
  for (Parsing parsing : kBothParsings) {
    for (const ComponentRow& row : kComponentRows) {
      Error error;
      auto components = IRI::parse(row.text, &error, parsing);
      if (!row.components) {
        EXPECT_FALSE(components) << row.text << " " << parsingName(parsing);
        EXPECT_EQ(error.domain(), "us.ombrel.brevane.iri") << row.text;
        EXPECT_EQ(error.code(), 2) << row.text;
        continue;
      }
      ASSERT_TRUE(components) << row.text << " " << parsingName(parsing) << ": " << error.description();
      EXPECT_EQ(components->dictionary(), Json::parse(row.components)) << row.text;
      // The same row goes through an object as well. absoluteString() must give the input back
      // unchanged, even where the components hold less: with h:/x the port entry is missing but
      // the text keeps its colon.
      IRIPtr iri = IRI::initWithValue(row.text, nullptr, nullptr, parsing);
      ASSERT_TRUE(iri) << row.text;
      EXPECT_EQ(iri->componentsDictionary(), Json::parse(row.components)) << row.text;
      EXPECT_EQ(iri->absoluteString(), row.text);
    }
  }
}

TEST(IRIParsing, ParsedObjectsKeepTheirComponents) {
  // The components of initWithComponents are not read from the text again: "a b" would fail.
  IRIComponents components;
  components.scheme = "s";
  components.path = "a b";
  IRIPtr iri = IRI::initWithComponents(components);
  ASSERT_TRUE(iri);
  EXPECT_EQ(iri->absoluteString(), "s:a b");
  Error error;
  auto again = iri->parseWithError(&error);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, components);

  IRIPtr empty = IRI::init();
  EXPECT_EQ(empty->absoluteString(), "");
  EXPECT_TRUE(empty->components().empty());
  // Before this call the object has no components; parsing its empty text gives a path that is
  // present and empty. The two states differ, as a missing path is what initWithComponents
  // rejects.
  auto parsed = empty->parseWithError(nullptr);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dictionary(), Json::parse(R"({"path":""})"));
}

TEST(IRIParsing, Accessors) {
  IRIPtr iri = IRI::initWithValue("http://u:p@h:8080/a/b;c?q#f", nullptr);
  ASSERT_TRUE(iri);
  EXPECT_EQ(*iri->scheme(), "http");
  EXPECT_EQ(iri->resourceSpecifier(), "//u:p@h:8080/a/b;c?q#f");
  EXPECT_EQ(*iri->user(), "u:p");
  EXPECT_EQ(*iri->host(), "h");
  EXPECT_EQ(iri->port(), 8080);
  // user() gives the user info undivided, so nothing is reported as a password, and ;c stays in
  // the path instead of becoming a parameter string.
  EXPECT_EQ(iri->password(), nullptr);
  EXPECT_EQ(iri->parameterString(), nullptr);
  EXPECT_EQ(*iri->path(), "/a/b;c");
  EXPECT_EQ(*iri->relativePath(), "/a/b;c");
  EXPECT_EQ(*iri->query(), "q");
  EXPECT_EQ(*iri->fragment(), "f");
  EXPECT_EQ(iri->description(), "<http://u:p@h:8080/a/b;c?q#f>");

  IRIPtr urn = IRI::initWithValue("urn:isbn:123", nullptr);
  EXPECT_EQ(urn->resourceSpecifier(), "isbn:123");
  EXPECT_EQ(urn->user(), nullptr);
  EXPECT_EQ(urn->host(), nullptr);
  EXPECT_EQ(urn->port(), std::nullopt);
  EXPECT_EQ(urn->query(), nullptr);
  EXPECT_EQ(urn->fragment(), nullptr);

  IRIPtr relative = IRI::initWithValue("a/b?", nullptr);
  EXPECT_EQ(relative->scheme(), nullptr);
  EXPECT_EQ(relative->resourceSpecifier(), "a/b?");
  // A null pointer means there is no query, and an empty text means a ? with nothing after it, so
  // the pointer has to be checked before the content.
  ASSERT_NE(relative->query(), nullptr);
  EXPECT_EQ(*relative->query(), "");

  IRIPtr hugePort = IRI::initWithValue("http://h:99999999999999999999999/", nullptr);
  // A number too large for int64_t is held at the maximum instead of wrapping round. An empty
  // port, just below, counts as none.
  EXPECT_EQ(hugePort->port(), std::numeric_limits<int64_t>::max());
  IRIPtr noPort = IRI::initWithValue("http://h:/", nullptr);
  EXPECT_EQ(noPort->port(), std::nullopt);
  // ICU's \d takes any decimal digit; the number is read from ASCII digits only.
  IRIPtr arabicIndic = IRI::initWithValue("http://h:\u0663/", nullptr);
  ASSERT_TRUE(arabicIndic);
  EXPECT_EQ(*arabicIndic->components().authority->port, "\u0663");
  EXPECT_EQ(arabicIndic->port(), 0);
}

TEST(IRIParsing, CopyParsesAgain) {
  IRIPtr base = IRI::initWithValue("http://a/b/c", nullptr);
  IRIPtr iri = IRI::initWithValue("../d", base);
  IRIPtr copy = iri->copy();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), iri.get());
  EXPECT_EQ(copy->absoluteString(), "http://a/d");
  EXPECT_EQ(copy->components(), iri->components());
}

TEST(IRIParsing, InitWithComponents) {
  LogCapture capture;
  IRIComponents noPath;
  noPath.scheme = "s";
  EXPECT_EQ(IRI::initWithComponents(noPath), nullptr);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"Cannot initialize an IRI with no path component."});

  IRIComponents all;
  all.scheme = "s";
  all.authority = IRIAuthority{"u", std::nullopt, "1"};  // an absent host is written as empty
  all.path = "/p";
  // Present but empty, so the ? is still written and the text ends in /p?#f. The components come
  // back as they were given, with the host still absent although the text shows an empty one.
  all.query = "";
  all.fragment = "f";
  IRIPtr iri = IRI::initWithComponents(all);
  ASSERT_TRUE(iri);
  EXPECT_EQ(iri->absoluteString(), "s://u@:1/p?#f");
  EXPECT_EQ(iri->components(), all);
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(IRIErrors, UnexpectedContentAtEnd) {
  for (Parsing parsing : kBothParsings) {
    Error error;
    // The parser takes what fits from the start and reports what is left. Here the path a is read
    // and " b" remains, hence two spaces in the message. The components read so far travel in
    // userInfo.
    EXPECT_FALSE(IRI::parse("a b", &error, parsing));
    EXPECT_EQ(error.domain(), "us.ombrel.brevane.iri");
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.description(), "Unexpected content at end of IRI:  b");
    EXPECT_EQ(error.userInfo()["components"], Json::parse(R"({"path":"a"})"));

    Error scheme;
    EXPECT_FALSE(IRI::parse("1a:b", &scheme, parsing));
    EXPECT_EQ(scheme.description(), "Unexpected content at end of IRI: :b");
    EXPECT_EQ(scheme.userInfo()["components"], Json::parse(R"({"path":"1a"})"));

    Error authority;
    // The user u is read, but [x] is neither an IPv6 address nor a versioned literal, and a
    // registered name cannot hold a bracket. The host therefore ends up empty and the rest starts
    // at the bracket.
    EXPECT_FALSE(IRI::parse("http://u@[x]/", &authority, parsing));
    EXPECT_EQ(authority.description(), "Unexpected content at end of IRI: [x]/");
    EXPECT_EQ(authority.userInfo()["components"],
              Json::parse(R"({"scheme":"http","authority":{"user":"u","host":""},"path":""})"));
  }
}

TEST(IRIErrors, ProductionErrors) {
  Error error;
  // Nothing can be read before the colon, so the error names the production that failed instead of
  // the end of the IRI.
  EXPECT_FALSE(IRI::parse(":a?q", &error));
  EXPECT_EQ(error.code(), 2);
  EXPECT_EQ(error.description(), "Unexpected content in parse_ipath_noscheme: :a?q");

  std::u16string text = u"//x";
  size_t offset = 0;
  Error scheme;
  // parse_IRI insists on a scheme and reports its absence with code 3, although parse accepts a
  // reference of this form, as the //h row shows.
  EXPECT_FALSE(IRI::parse_IRI(text, offset, &scheme));
  EXPECT_EQ(scheme.domain(), "us.ombrel.brevane.iri");
  EXPECT_EQ(scheme.code(), 3);
  EXPECT_EQ(scheme.description(), "Scheme not found in IRI");
  EXPECT_EQ(scheme.userInfo()["iri"], "//x");

  std::u16string path = u"a:b/c?q";
  // A production starts at offset and moves it past what it has read. From 2, just after "a:", it
  // takes b/c and stops at the ?, index 5.
  offset = 2;
  auto rootless = IRI::parse_ipath_rootless(path, offset, nullptr);
  ASSERT_TRUE(rootless);
  EXPECT_EQ(*rootless->path, "b/c");
  EXPECT_EQ(offset, 5u);
  Error absolute;
  // Back to the start: an absolute path needs a / first and finds a. On failure the offset stays
  // where it was, so another production can be tried from the same place.
  offset = 0;
  EXPECT_FALSE(IRI::parse_ipath_absolute(path, offset, &absolute));
  EXPECT_EQ(absolute.description(), "Unexpected content in parse_ipath_absolute: a:b/c?q");
  EXPECT_EQ(offset, 0u);

  std::u16string host = u"[::1]:8/x";
  offset = 0;
  EXPECT_EQ(IRI::parse_ihost(host, offset, nullptr), "[::1]");
  offset = 0;
  auto authority = IRI::parse_iauthority(host, offset, nullptr);
  ASSERT_TRUE(authority);
  EXPECT_EQ(authority->dictionary(), Json::parse(R"({"authority":{"host":"[::1]","port":"8"}})"));
  EXPECT_EQ(offset, 7u);
}

TEST(IRIErrors, WithoutAnErrorPlaceTheParseStillFails) {
  EXPECT_FALSE(IRI::parse("a b", nullptr));
  EXPECT_FALSE(IRI::parse(":a", nullptr));
  EXPECT_FALSE(IRI::parse(":a", nullptr, Parsing::Patterns));

  // A failed part does not stop the production, nor does it need an error place to count.
  std::u16string text = u":a";
  size_t offset = 0;
  EXPECT_FALSE(IRI::parse_irelative_ref(text, offset, nullptr));
  offset = 0;
  EXPECT_FALSE(IRI::parse_ipath_noscheme(text, offset, nullptr));
  EXPECT_EQ(offset, 0u);

  LogCapture capture;
  EXPECT_EQ(IRI::initWithValue("a b", nullptr), nullptr);
  // The base is good and logs nothing, so one line comes from each failed reference, and having a
  // base does not change its wording.
  EXPECT_EQ(IRI::initWithValue("a b", IRI::initWithValue("http://a/", nullptr)), nullptr);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "IRI initialization error: Unexpected content at end of IRI:  b",
                                 "IRI initialization error: Unexpected content at end of IRI:  b"}));
}

TEST(IRIErrors, InitWithValueHandsOutTheError) {
  LogCapture capture;
  Error error;
  EXPECT_EQ(IRI::initWithValue("http://h/a\uFDD0", nullptr, &error), nullptr);
  EXPECT_EQ(error.code(), 2);
  EXPECT_EQ(error.description(), "Unexpected content at end of IRI: \uFDD0");
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"IRI initialization error: Unexpected content at end of IRI: \uFDD0"});
}

// ---------------------------------------------------------------------------------------------
// Passwords in log lines

TEST(IRIPasswords, MaskingPassword) {
  // The password runs from the first colon after // to the last @ before the next slash, which is
  // why one that holds an @ is masked whole. The text may be a message with words around the IRI,
  // or have an IRI inside a query. An @ after the slash, an empty password and a text without //
  // are left as they are.
  const std::pair<const char*, const char*> rows[] = {
      {"http://u:pw@h/", "http://u:***@h/"},
      {"http://u:pw@h", "http://u:***@h"},
      {"//u:pw@h/x", "//u:***@h/x"},
      {"http://u@h/", "http://u@h/"},
      {"http://u:@h/", "http://u:@h/"},
      {"http://h:80/a:b@c", "http://h:80/a:b@c"},
      {"http://u:p@ss@h/", "http://u:***@h/"},
      {"http://u:p%zz@h/ x", "http://u:***@h/ x"},
      {"x http://u:pw@h y", "x http://u:***@h y"},
      {"http://h/?q=http://a:b@c", "http://h/?q=http://a:***@c"},
      {"http://ü:pä@h/", "http://ü:***@h/"},
      {"mailto:u:p@h", "mailto:u:p@h"},
      {"", ""},
  };
  for (const auto& [text, masked] : rows) EXPECT_EQ(IRI::maskingPassword(text), masked) << text;
}

TEST(IRIPasswords, LogLinesNeverShowThePassword) {
  LogCapture capture;
  Error error;
  // The user-info pattern fails on "%zz", so the rest starts inside the password.
  EXPECT_EQ(IRI::initWithValue("http://u:p%zz@h/", nullptr, &error), nullptr);
  EXPECT_EQ(IRI::initWithValue("http://u:secret@h/a b", nullptr), nullptr);
  EXPECT_EQ(IRI::initWithValue("http://u:secret@h:x/", nullptr), nullptr);
  // How the first rest comes about: without valid user info, u is read as the host, the colon as
  // an empty port, and reading stops at p. That rest has no // and no colon of its own, so masking
  // it depends on where it began in the full text. The other two rests start after the @ and hold
  // no password.
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "IRI initialization error: Unexpected content at end of IRI: ***@h/",
                                 "IRI initialization error: Unexpected content at end of IRI:  b",
                                 "IRI initialization error: Unexpected content at end of IRI: x/"}));
  for (const std::string& line : capture.lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos);
    EXPECT_EQ(line.find("p%zz"), std::string::npos);
  }
  // The error object itself is not a log line and keeps the text as it is.
  EXPECT_EQ(error.description(), "Unexpected content at end of IRI: p%zz@h/");
}

// ---------------------------------------------------------------------------------------------
// The hand-written path gives the answers of the patterns.

std::string decodeTurtleEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      size_t digits = text[i + 1] == 'u' ? 4 : 8;
      std::string hex = text.substr(i + 2, digits);
      // substr comes back shorter near the end of the text, and stoul alone would accept fewer
      // digits, so both the count and the characters are checked first.
      if (hex.size() == digits && hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
        char32_t c = char32_t(std::stoul(hex, nullptr, 16));
        // Surrogates and values above 10FFFF have no UTF-8 form; such an escape is copied as it
        // stands, backslash first and the rest on later passes.
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
          appendUtf8(out, c);
          i += 1 + digits;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Every "<...>" of the W3C Turtle test files kept in tests/data, raw and with escapes decoded.
std::vector<std::string> turtleIRIs() {
  std::vector<std::string> found;
  std::filesystem::path dir = std::filesystem::path(QVX_TEST_DATA_DIR) / "rdf-tests/rdf/rdf11/rdf-turtle";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    auto extension = entry.path().extension();
    if (extension == ".ttl" || extension == ".nt") files.push_back(entry.path());
  }
  // directory_iterator gives no fixed order; sorting keeps the corpus in one order everywhere, so
  // a failure turns up at the same text.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      size_t open = 0;
      while ((open = line.find('<', open)) != std::string::npos) {
        size_t close = line.find('>', open + 1);
        // No closing bracket is left on this line, so go on to the next one. What stands between
        // brackets need not be a valid IRI, as the two modes must agree on rejected texts too.
        if (close == std::string::npos) break;
        std::string iri = line.substr(open + 1, close - open - 1);
        found.push_back(iri);
        std::string decoded = decodeTurtleEscapes(iri);
        if (decoded != iri) found.push_back(decoded);
        open = close + 1;
      }
    }
  }
  return found;
}

std::vector<std::string> generatedReferences(size_t count) {
  // The order matters, because the loop below picks by index. Plain texts draw on the first 42
  // entries, from "a" to "x=1", so a token inserted among them shifts what the numbers 42, 16 and
  // 22 stand for.
  const char* tokens[] = {
      "a", "b", "g", "xyz", "0", "12", "..", ".", "/", "//", "?", "#", ":", "@", "%20", "%zz", "%4",
      "%", "[", "]", "[::1]", "[v1.x]", "1.2.3.4", "256", "http:", "s:", "1a:", "-", "_", "~", "+",
      "!", "$", "&", "'", "(", ")", "*", ",", ";", "=", "x=1", "é", "日本", "😀", "\uE000", "\uFDD0",
      " ", "\\", "<", "\"", "{", "|", "^", "`", "\t", "u:p@", "h:8080", "../", "./", "/../", "/./",
  };
  std::mt19937 random(3987);
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t n = 0; n < count; ++n) {
    std::string text;
    size_t length = random() % 9;
    // Mostly the characters of plain IRIs, so that the hand-written path has work to do.
    bool plain = random() % 4 != 0;
    for (size_t i = 0; i < length; ++i) {
      size_t pick = plain ? random() % 42 : random() % std::size(tokens);
      // Indexes 16 to 21 are %4, %, [, ], [::1] and [v1.x]; a pick of one of them becomes index 6,
      // the two dots. %20 and %zz, at 14 and 15, stay in.
      if (plain && pick >= 16 && pick < 22) pick = 6;  // leave out escapes and brackets
      text += tokens[pick];
    }
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> identityCorpus() {
  std::vector<std::string> corpus;
  for (const Example& e : kRFC3986Examples) corpus.push_back(e.reference);
  for (const Example& e : kEdgeCases) corpus.push_back(e.reference);
  for (const ComponentRow& row : kComponentRows) corpus.push_back(row.text);
  for (const char* text : {"http://a/b/c/d;p?q", "s://a/b/c/d;p?q", "x:/a/b/c", "urn:isbn:123",
                           "dir/", "../", "/a//b", "#f", "", "?", "a b", "1a:b", "http://u:p%zz@h/"}) {
    corpus.push_back(text);
  }
  for (std::string& iri : turtleIRIs()) corpus.push_back(std::move(iri));
  for (std::string& text : generatedReferences(30000)) corpus.push_back(std::move(text));
  // Long texts: far longer than any pattern's backtracking would comfortably take.
  corpus.push_back("http://h/" + std::string(5000, 'a') + "?" + std::string(5000, 'q'));
  std::string segments;
  // Each seg is undone by the ".." after it. Resolved against the base path /b/c/d;p, the 1000
  // pairs cancel out and /b/c/ remains.
  for (int i = 0; i < 1000; ++i) segments += "seg" + std::to_string(i) + "/../";
  corpus.push_back(segments);
  return corpus;
}

struct Outcome {
  // Either text and components are filled, or domain, code and userInfo are; the others keep their
  // defaults, so comparing all fields works in both cases. The defaulted == also takes in a field
  // added later.
  bool ok = false;
  std::string text;
  Json components;
  std::string domain;
  long code = 0;
  Json userInfo;
  std::vector<std::string> log;

  bool operator==(const Outcome&) const = default;
};

// GoogleTest prints a mismatch with this. Domain and code are compared but not printed, so two
// outcomes that look alike here may differ in those.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << (o.ok ? "ok <" + o.text + "> " + o.components.dump() : "failed " + o.userInfo.dump());
  for (const std::string& line : o.log) out << " | " << line;
  return out;
}

Outcome outcome(const std::string& text, const IRI* base, Parsing parsing) {
  Outcome o;
  LogCapture capture;
  Error error;
  IRIPtr iri = IRI::initWithValue(text, base, &error, parsing);
  o.ok = iri != nullptr;
  if (iri) {
    o.text = iri->absoluteString();
    o.components = iri->componentsDictionary();
  } else {
    o.domain = error.domain();
    o.code = error.code();
    o.userInfo = error.userInfo();
  }
  o.log = capture.lines();
  return o;
}

TEST(IRIFastPath, GivesTheAnswersOfThePatterns) {
  std::vector<std::string> corpus = identityCorpus();
  std::vector<IRIPtr> bases = {nullptr};
  for (const char* base : {"http://a/b/c/d;p?q", "s://u:p@a:1/b/c/d;p?q", "file:///a/bb/ccc/d;p?q",
                           "http://a", "urn:x", "a/b", "http://[::1]/b/c"}) {
    // Parsed once and shared, so both modes resolve against the same object and a difference has
    // to come from how the text is handled.
    bases.push_back(IRI::initWithValue(base, nullptr));
    ASSERT_TRUE(bases.back()) << base;
  }
  size_t fast = 0, plainAscii = 0, turtle = turtleIRIs().size();
  for (const std::string& text : corpus) {
    Error error;
    auto patterns = IRI::parse(text, &error, Parsing::Patterns);
    // An empty result does not mean that the text is wrong: IRIs with a bracketed host or
    // non-ASCII characters are outside what this path takes. What it does accept has to match the
    // patterns exactly.
    auto ascii = IRI::parseASCII(text);
    if (ascii) {
      ++fast;
      ASSERT_TRUE(patterns) << "the hand-written path accepts <" << text << ">, the patterns do not";
      ASSERT_EQ(*ascii, *patterns) << text;
    }
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    bool isAscii = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (patterns && isAscii && text.find('[') == std::string::npos) {
      ++plainAscii;
      EXPECT_TRUE(ascii) << "the hand-written path gives up on <" << text << ">";
    }
    for (const IRIPtr& base : bases) {
      ASSERT_EQ(outcome(text, base.get(), Parsing::Automatic), outcome(text, base.get(), Parsing::Patterns))
          << "text <" << text << "> base " << (base ? base->description() : "(none)");
    }
  }
  std::cout << "corpus " << corpus.size() << " texts (" << turtle << " from the Turtle files), "
            << fast << " taken by the hand-written path, " << bases.size() << " bases\n";
  // The corpus gives the hand-written path enough to do.
  EXPECT_GT(turtle, 200u);
  EXPECT_GT(fast, corpus.size() / 3);
  // The loop has checked that each valid ASCII text without a [ was taken, so equal counts mean
  // that the hand-written path took nothing else.
  EXPECT_EQ(fast, plainAscii);
}

}  // namespace
