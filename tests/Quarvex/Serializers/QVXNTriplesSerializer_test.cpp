/*
 * Pins the exact output of the N-Triples and N-Quads writers, going up from strings to terms, to
 * whole lines and to writes on a file descriptor. Each level rests on the one before: escaped
 * strings go into terms, terms into lines, and a statement with a term that cannot be written in
 * its place is dropped with a log message. Strings and terms are tried with Unicode escaping on
 * and off, as several characters differ between the two modes.
 */
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVVariable.h"
#include "Platform/FileHandle.h"
#include "Platform/Log.h"
#include "Quarvex/Serializers/QVXNQuadsSerializer.h"

namespace {

BRVTermPtr iri(const std::string& value) { return BRVIRI::initWithValue(value); }

TEST(QVXNTriplesSerializer, StringEncoding) {
  struct Case {
    std::string text;
    std::string escaped;    // escaping Unicode
    std::string unescaped;  // not escaping
  };
  const Case cases[] = {
      {"tab\t lf\n cr\r quote\" backslash\\", "tab\\t lf\\n cr\\r quote\\\" backslash\\\\",
       "tab\\t lf\\n cr\\r quote\\\" backslash\\\\"},
      {"\x01", "\\u0001", "\x01"},
      {"\b\f", "\\u0008\\u000C", "\b\f"},
      {"\x7F", "\\u007F", "\x7F"},
      {"caf\xC3\xA9", "caf\\u00E9", "caf\xC3\xA9"},
      {"\xEF\xBF\xBF", "\\uFFFF", "\xEF\xBF\xBF"},
      {"\xF0\x9F\x98\x80!", "\\U0001F600!", "\xF0\x9F\x98\x80!"},
      {"plain ASCII ~", "plain ASCII ~", "plain ASCII ~"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Escaping is the default when the second argument is left out.
    EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfString(c.text), c.escaped) << c.text;
    EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfString(c.text, false), c.unescaped)
        << c.text;
  }
}

TEST(QVXNTriplesSerializer, BytesThatAreNotUTF8BecomeTheReplacementCharacterEscape) {
  LogCapture log;
  // E9 announces a three-byte sequence, but z cannot continue it. The lone byte is replaced and z
  // is kept.
  EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfString("a\xE9z"), "a\\uFFFDz");
  // E2 82 is a three-byte sequence cut off at the end: both bytes together give one replacement,
  // written as an escape even with escaping off.
  EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfString("a\xE2\x82", false), "a\\uFFFD");
  // One message for each replacement, so two from the two calls.
  EXPECT_EQ(log.lines(), std::vector<std::string>(2, "inserting replacement character"));
}

TEST(QVXNTriplesSerializer, TermEncoding) {
  struct Case {
    BRVTermPtr term;
    std::optional<std::string> escaped;
    std::optional<std::string> unescaped;
  };
  const std::string integer = "<http://www.w3.org/2001/XMLSchema#integer>";
  // Blank node labels keep their non-ASCII characters in both modes, because the grammar has no
  // escapes inside a label. A label may hold a dot, as in the n\xC3\xA9.1-x case, but not end with
  // one. Language tags come out in lower case; they must begin with a letter, and each hyphen
  // needs something after it, which rules out 1en and en-. A datatype IRI is held to the same rule
  // as any other IRI.
  const Case cases[] = {
      {iri("http://x/a"), "<http://x/a>", "<http://x/a>"},
      {iri("http://x/\xC3\xA9\xF0\x9F\x98\x80"), "<http://x/\\u00E9\\U0001F600>",
       "<http://x/\xC3\xA9\xF0\x9F\x98\x80>"},
      {BRVLiteral::initWithValueLanguage("chat \"x\"", "fr-BE"), "\"chat \\\"x\\\"\"@fr-be",
       "\"chat \\\"x\\\"\"@fr-be"},
      {BRVLiteral::initWithValueDatatype("5", xsd::integer), "\"5\"^^" + integer,
       "\"5\"^^" + integer},
      {BRVLiteral::initWithValueDatatype("x", "http://x/t\xC3\xA9"), "\"x\"^^<http://x/t\\u00E9>",
       "\"x\"^^<http://x/t\xC3\xA9>"},
      {BRVLiteral::initWithValue("line\nbreak"), "\"line\\nbreak\"", "\"line\\nbreak\""},
      {BRVBlank::initWithValue("b1"), "_:b1", "_:b1"},
      {BRVBlank::initWithValue("n\xC3\xA9.1-x"), "_:n\xC3\xA9.1-x", "_:n\xC3\xA9.1-x"},
      {BRVVariable::initWithValue("v"), std::nullopt, std::nullopt},
      // No form reads back as these, so they have none.
      {iri("http://x/a b"), std::nullopt, std::nullopt},
      {iri("http://x/\"q\""), std::nullopt, std::nullopt},
      {iri("http://x/{a}|^`\\<>"), std::nullopt, std::nullopt},
      {BRVLiteral::initWithValueDatatype("x", "http://x/a t"), std::nullopt, std::nullopt},
      {BRVLiteral::initWithValueLanguage("x", "en us"), std::nullopt, std::nullopt},
      {BRVLiteral::initWithValueLanguage("x", "1en"), std::nullopt, std::nullopt},
      {BRVLiteral::initWithValueLanguage("x", "en-"), std::nullopt, std::nullopt},
      {BRVBlank::initWithValue("a b"), std::nullopt, std::nullopt},
      {BRVBlank::initWithValue("trailing."), std::nullopt, std::nullopt},
      {BRVBlank::initWithValue("-lead"), std::nullopt, std::nullopt},
      {BRVBlank::initWithValue(""), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfTerm(*c.term), c.escaped)
        << c.term->description();
    EXPECT_EQ(QVXNTriplesSerializer::nTriplesEncodingOfTerm(*c.term, false), c.unescaped)
        << c.term->description();
  }
}

TEST(QVXNTriplesSerializer, LinesInOrderAndStatementsWithoutAFormLeftOut) {
  // The second triple fails on its variable, which has no form anywhere. The third and fourth fail
  // on position: a literal and a blank node can be written as terms, but not as a subject and as a
  // predicate respectively.
  std::vector<BRVTriplePtr> triples{
      BRVTriple::initWithSubject(iri("http://x/s"), iri("http://x/p"),
                                 BRVLiteral::initWithValue("\xC3\xA9")),
      BRVTriple::initWithSubject(iri("http://x/s"), iri("http://x/p"), BRVVariable::initWithValue("o")),
      BRVTriple::initWithSubject(BRVLiteral::initWithValue("s"), iri("http://x/p"), iri("http://x/o")),
      BRVTriple::initWithSubject(iri("http://x/s"), BRVBlank::initWithValue("p"), iri("http://x/o")),
      BRVTriple::initWithSubject(BRVBlank::initWithValue("b1"), iri("http://x/p"), iri("http://x/o")),
      BRVTriple::initWithSubject(BRVBlank::initWithValue("b1"), iri("http://x/p"), iri("http://x/o")),
  };
  QVXNTriplesSerializer serializer;
  EXPECT_TRUE(serializer.escapeUnicode());
  LogCapture log;
  ArrayEnumerator<BRVTriplePtr> all(triples);
  // Duplicates stay; only the three statements without a form are left out.
  EXPECT_EQ(serializer.dataFromEnumerator(all),
            "<http://x/s> <http://x/p> \"\\u00E9\" .\n"
            "_:b1 <http://x/p> <http://x/o> .\n"
            "_:b1 <http://x/p> <http://x/o> .\n");
  // Checks number and order of the messages as well as their text, one for each dropped statement
  // in input order.
  EXPECT_THAT(log.lines(),
              testing::ElementsAre(
                  "Skipping a statement that has no N-Triples form: <http://x/s> <http://x/p> ?o .",
                  "Skipping a statement that has no N-Triples form: \"s\" <http://x/p> <http://x/o> .",
                  "Skipping a statement that has no N-Triples form: <http://x/s> _:p <http://x/o> ."));

  // The setting can change between two calls on one serializer; the same first triple now keeps
  // its raw bytes.
  serializer.setEscapeUnicode(false);
  ArrayEnumerator<BRVTriplePtr> first({triples[0]});
  EXPECT_EQ(serializer.dataFromTriples(first), "<http://x/s> <http://x/p> \"\xC3\xA9\" .\n");
  // No statements give no text at all, not even a line break.
  ArrayEnumerator<BRVTriplePtr> none({});
  EXPECT_EQ(serializer.dataFromTriples(none), "");
}

TEST(QVXNTriplesSerializer, NQuadsLinesEndWithTheGraph) {
  QVXNQuadsSerializer serializer;
  // A literal cannot name a graph. That quad is dropped whole and not written without its graph,
  // which would move the statement into the default graph.
  ArrayEnumerator<BRVQuadPtr> quads({
      BRVQuad::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o"),
                               iri("http://x/g")),
      BRVQuad::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o"),
                               BRVLiteral::initWithValue("no graph")),
      BRVQuad::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o"),
                               BRVBlank::initWithValue("g")),
  });
  LogCapture log;
  EXPECT_EQ(serializer.dataFromQuads(quads),
            "<http://x/s> <http://x/p> <http://x/o> <http://x/g> .\n"
            "<http://x/s> <http://x/p> <http://x/o> _:g .\n");
  EXPECT_EQ(log.lines().size(), 1u);

  // A mixed sequence gives each statement its own kind of line.
  ArrayEnumerator<BRVStatementPtr> mixed({
      BRVTriple::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o")),
      BRVQuad::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o"),
                               iri("http://x/g")),
  });
  // The form is chosen for each statement by its kind, so a triple among quads gets a line of
  // three terms.
  EXPECT_EQ(serializer.dataFromTriplesAndQuads(mixed),
            "<http://x/s> <http://x/p> <http://x/o> .\n"
            "<http://x/s> <http://x/p> <http://x/o> <http://x/g> .\n");
}

TEST(QVXNTriplesSerializer, WritesToAHandleAndReportsAFailedWrite) {
  auto triple = BRVTriple::initWithSubject(iri("http://x/s"), iri("http://x/p"), iri("http://x/o"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  QVXNTriplesSerializer serializer;
  ArrayEnumerator<BRVTriplePtr> two({triple, triple});
  // The two lines take 41 bytes each and fit in the pipe's buffer; a much larger output would
  // block here, because nothing reads until the write is over.
  EXPECT_TRUE(serializer.serializeTriples(two, fds[1]));
  // The read below runs to the end of the data, which a pipe reports once its write end is closed.
  // With this end left open it would wait forever.
  close(fds[1]);
  std::string written;
  ASSERT_TRUE(readAllFromFileDescriptor(fds[0], written));
  EXPECT_EQ(written, "<http://x/s> <http://x/p> <http://x/o> .\n"
                     "<http://x/s> <http://x/p> <http://x/o> .\n");

  close(fds[0]);
  // A pipe whose reader is gone: false, and the process is not stopped by the signal.
  ASSERT_EQ(pipe(fds), 0);
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default, so merely
  // getting past the next call is part of the check.
  close(fds[0]);
  ArrayEnumerator<BRVTriplePtr> again({triple});
  EXPECT_FALSE(serializer.serializeTriples(again, fds[1]));
  close(fds[1]);

  // A full disk.
  int full = open("/dev/full", O_WRONLY);
  // The device accepts being opened but fails every write for lack of space. Not every platform
  // has it, so the check is skipped where it cannot be opened. The quad writer is used so that its
  // failure result is covered too.
  if (full >= 0) {
    QVXNQuadsSerializer quads;
    ArrayEnumerator<BRVQuadPtr> quad({BRVQuad::quadFromTriple(*triple, iri("http://x/g"))});
    EXPECT_FALSE(quads.serializeQuads(quad, full));
    close(full);
  }
}

}  // namespace
