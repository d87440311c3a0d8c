/*
 * Tests the IRI term: building it from plain text or by resolving a reference against a base, the
 * parsed form it keeps once that has been asked for, and the log lines written when parsing fails.
 * Plain text is not validated when the term is built, so malformed text shows up only when iri()
 * is called or the term serves as a base. Failure tests compare captured log lines exactly, so the
 * wording is part of what is checked. The last test resolves the IRIs of four W3C Turtle files.
 */
#include "Brevane/BRVIRI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Brevane/IRI.h"
#include "Platform/Log.h"
#include "Platform/Text.h"

namespace {

using IRITerm = std::shared_ptr<const BRVIRI>;

TEST(BRVIRI, PlainValueIsStoredUnchanged) {
  IRITerm term = BRVIRI::initWithValue("a/b");
  EXPECT_EQ(term->value(), "a/b");
  EXPECT_EQ(term->description(), "<a/b>");
  IRITerm odd = BRVIRI::initWithValue("a b/../c");  // nothing is validated
  EXPECT_EQ(odd->value(), "a b/../c");
}

TEST(BRVIRI, ResolvesAgainstTheBase) {
  IRITerm base = BRVIRI::initWithValue("x:/a/b/c");
  IRITerm term = BRVIRI::initWithValue("g", base);
  ASSERT_TRUE(term);
  EXPECT_EQ(term->value(), "x:/a/b/g");
  EXPECT_EQ(term->description(), "<x:/a/b/g>");

  IRITerm http = BRVIRI::initWithValue("http://a/b/c/d;p?q");
  // The base's last segment and query are dropped first, leaving /b/c/; the .. then climbs to /b/,
  // which gives /b/g. The host a is not part of the path.
  EXPECT_EQ(BRVIRI::initWithValue("../g?y#s", http)->value(), "http://a/b/g?y#s");
  EXPECT_EQ(BRVIRI::initWithValue("/./g", http)->value(), "http://a/g");
  EXPECT_EQ(BRVIRI::initWithValue("", http)->value(), "http://a/b/c/d;p?q");
  // A reference with its own scheme ignores the base, yet its dot segments are still removed.
  EXPECT_EQ(BRVIRI::initWithValue("t:g/./h", http)->value(), "t:g/h");
}

TEST(BRVIRI, TheResolvedTermKeepsItsParsedIRI) {
  IRITerm base = BRVIRI::initWithValue("http://a/b/c");
  IRITerm term = BRVIRI::initWithValue("d?q", base);
  ASSERT_TRUE(term);
  std::shared_ptr<const IRI> parsed = term->iri();
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->absoluteString(), term->value());
  EXPECT_EQ(*parsed->query(), "q");
  // Compares pointers: a second call must hand back the same parsed object, not an equal one.
  EXPECT_EQ(term->iri(), parsed);
}

TEST(BRVIRI, TheBaseIsParsedOnceAndReused) {
  IRITerm base = BRVIRI::initWithValue("http://a/b/c");
  std::shared_ptr<const IRI> first = base->iri();
  ASSERT_TRUE(first);
  for (const char* reference : {"g", "../h", "#f"}) ASSERT_TRUE(BRVIRI::initWithValue(reference, base));
  // Also a pointer comparison, showing that resolving three references left the base's parsed
  // object in place.
  EXPECT_EQ(base->iri(), first);
  EXPECT_EQ(base->iri()->absoluteString(), "http://a/b/c");
}

TEST(BRVIRI, WithoutBase) {
  LogCapture capture;
  // A null base is a failed request for resolution and gives no term, unlike the one-argument
  // form, which stores the text as it is.
  EXPECT_EQ(BRVIRI::initWithValue("g", nullptr), nullptr);
  EXPECT_EQ(BRVIRI::initWithValue("g", std::shared_ptr<const BRVIRI>()), nullptr);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Undefined base URI passed to BRVIRI initWithIRI:base:",
                                                       "Undefined base URI passed to BRVIRI initWithIRI:base:"}));
}

TEST(BRVIRI, AReferenceThatDoesNotParse) {
  IRITerm base = BRVIRI::initWithValue("x:/a/b/c");
  ASSERT_TRUE(base->iri());
  LogCapture capture;
  EXPECT_EQ(BRVIRI::initWithValue("a b", base), nullptr);
  // Two lines come from one failure: the parser reports where it stopped, then the term reports
  // which reference and base were involved.
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "IRI initialization error: Unexpected content at end of IRI:  b",
                                 "failed to create IRI: <a b> with base <x:/a/b/c>"}));
}

TEST(BRVIRI, LogLinesNeverShowThePassword) {
  IRITerm base = BRVIRI::initWithValue("http://user:pw@h/dir/");
  ASSERT_TRUE(base->iri());
  LogCapture capture;
  // Here the password is only in the base; in the next call the reference carries one too, and it
  // must be masked although that text never parsed.
  EXPECT_EQ(BRVIRI::initWithValue("x y", base), nullptr);
  EXPECT_EQ(BRVIRI::initWithValue("http://u:secret@h/a b", base), nullptr);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "IRI initialization error: Unexpected content at end of IRI:  y",
                                 "failed to create IRI: <x y> with base <http://user:***@h/dir/>",
                                 "IRI initialization error: Unexpected content at end of IRI:  b",
                                 "failed to create IRI: <http://u:***@h/a b> with base <http://user:***@h/dir/>"}));
  // Values are identities, not log lines: a resolved term keeps the user information whole.
  EXPECT_EQ(BRVIRI::initWithValue("g", base)->value(), "http://user:pw@h/dir/g");
}

TEST(BRVIRI, LongTextsAreQuotedByTheirStart) {
  // 1.5 MB after the point of failure, with a two-byte character across the cut.
  std::string tail = "x" + std::string(253, 'y') + "\xC3\xA9" + std::string(1500000, 'z');
  IRITerm base = BRVIRI::initWithValue("x:/a/" + tail);
  ASSERT_TRUE(base->iri());
  LogCapture capture;
  EXPECT_EQ(BRVIRI::initWithValue("a " + tail, base), nullptr);
  ASSERT_EQ(capture.lines().size(), 2u);
  for (const std::string& line : capture.lines()) {
    EXPECT_LT(line.size(), 1000u);
    EXPECT_TRUE(isValidUtf8(line));
  }
  // The quoted part is a space, an x and 253 y's, 255 bytes in all. The two-byte character comes
  // next and would be split by a cut at 256 bytes, so it is left out whole.
  std::string quotedRest = " " + tail.substr(0, 254) + "...";
  EXPECT_EQ(capture.lines()[0], "IRI initialization error: Unexpected content at end of IRI: " + quotedRest);
  EXPECT_TRUE(startsWith(capture.lines()[1], "failed to create IRI: <a xyyy"));
  Error error;
  EXPECT_FALSE(IRI::initWithValue("a " + tail, nullptr, &error));
  EXPECT_EQ(error.description(), "Unexpected content at end of IRI: " + quotedRest);
}

TEST(BRVIRI, AFailedParseIsNotRemembered) {
  IRITerm term = BRVIRI::initWithValue("a b");
  LogCapture capture;
  EXPECT_EQ(term->iri(), nullptr);
  EXPECT_EQ(term->iri(), nullptr);
  // Both calls parsed, so both logged.
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "IRI initialization error: Unexpected content at end of IRI:  b");
}

TEST(BRVIRI, ABaseThatDoesNotParseLeavesTheReferenceUnresolved) {
  // The base's parsed IRI is null, and an IRI made without a base keeps its text.
  IRITerm base = BRVIRI::initWithValue("a b");
  LogCapture capture;
  IRITerm term = BRVIRI::initWithValue("g", base);
  ASSERT_TRUE(term);
  EXPECT_EQ(term->value(), "g");
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"IRI initialization error: Unexpected content at end of IRI:  b"});
}

TEST(BRVIRI, ThreadsAskingAtOnceGetTheSameParsedIRI) {
  // Each round needs a new term, because only the first requests on a term can race to parse it.
  for (int round = 0; round < 50; ++round) {
    IRITerm term = BRVIRI::initWithValue("http://example.org/a/b?round=" + std::to_string(round));
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<const IRI>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // A starting gate: each thread counts itself in and then yields until all eight have
        // arrived, so the calls to iri() overlap as closely as possible.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        // Each thread writes its own element, and the results are read only after the joins, so
        // the vector needs no lock.
        seen[t] = term->iri();
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(seen[0]);
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t], seen[0]) << "round " << round;
  }
}

TEST(BRVIRI, CopiesParseAgain) {
  IRITerm base = BRVIRI::initWithValue("http://a/b/c");
  IRITerm term = BRVIRI::initWithValue("../d", base);
  BRVTermPtr copy = term->copy();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEqual(*term));
  EXPECT_EQ(copy->description(), "<http://a/d>");
  auto copiedIRI = std::dynamic_pointer_cast<const BRVIRI>(copy);
  ASSERT_TRUE(copiedIRI);
  std::shared_ptr<const IRI> parsed = copiedIRI->iri();
  ASSERT_TRUE(parsed);
  // The copy equals the original in value but parses for itself, so the two parsed objects are
  // separate.
  EXPECT_NE(parsed, term->iri());
  EXPECT_EQ(parsed->absoluteString(), "http://a/d");
}

// The W3C Turtle tests IRI-resolution-01, -02, -07 and -08: every object of the Turtle file,
// resolved against the @base in force, equals the object of the same subject in the N-Triples.
std::vector<std::string> iris(const std::string& line) {
  // Returns the text between each < and the next >, in line order; an unclosed < ends the scan. A
  // triple made of IRIs gives three entries and an @base line gives one.
  std::vector<std::string> out;
  size_t open = 0;
  while ((open = line.find('<', open)) != std::string::npos) {
    size_t close = line.find('>', open + 1);
    if (close == std::string::npos) break;
    out.push_back(line.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return out;
}

TEST(BRVIRI, W3CTurtleIRIResolutionTests) {
  std::filesystem::path dir = std::filesystem::path(QVX_TEST_DATA_DIR) / "rdf-tests/rdf/rdf11/rdf-turtle";
  size_t compared = 0, triples = 0;
  for (const char* name : {"IRI-resolution-01", "IRI-resolution-02", "IRI-resolution-07", "IRI-resolution-08"}) {
    std::map<std::string, std::string> expected;
    std::ifstream nt(dir / (std::string(name) + ".nt"));
    ASSERT_TRUE(nt) << name;
    std::string line;
    while (std::getline(nt, line)) {
      auto terms = iris(line);
      // Keyed by subject, which works only while each subject occurs once per file; a repeat would
      // overwrite the earlier object and upset the final count.
      if (terms.size() == 3) expected[terms[0]] = terms[2];
    }
    triples += expected.size();
    std::ifstream ttl(dir / (std::string(name) + ".ttl"));
    ASSERT_TRUE(ttl) << name;
    IRITerm base;
    while (std::getline(ttl, line)) {
      if (line.starts_with("#") || line.empty()) continue;
      auto terms = iris(line);
      if (line.starts_with("@base")) {
        ASSERT_EQ(terms.size(), 1u) << line;
        // The first @base is taken as it stands, and a later one is resolved against the base in
        // force, so a relative @base works.
        base = base ? BRVIRI::initWithValue(terms[0], base) : BRVIRI::initWithValue(terms[0]);
        ASSERT_TRUE(base) << line;
        continue;
      }
      ASSERT_EQ(terms.size(), 3u) << line;
      ASSERT_TRUE(expected.count(terms[0])) << name << ": " << line;
      IRITerm object = BRVIRI::initWithValue(terms[2], base);
      ASSERT_TRUE(object) << line;
      EXPECT_EQ(object->value(), expected[terms[0]]) << name << ": <" << terms[2] << "> against " << base->description();
      ++compared;
    }
  }
  // Every triple of the N-Triples files was compared (136 of them).
  EXPECT_EQ(compared, triples);
  // The fixed total guards the comparison above, which would also hold if nothing had been read
  // and both counts were zero.
  EXPECT_EQ(triples, 136u);
}

}  // namespace
