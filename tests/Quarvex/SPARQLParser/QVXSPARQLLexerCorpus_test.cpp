// The W3C SPARQL 1.1 positive syntax tests and the Turtle positive syntax and evaluation
// tests (tests/data/rdf-tests, chosen from the manifests by scripts/copy_rdf_tests.py) must
// lex without a lexical error in both modes, and survive lexing, rendering and lexing again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

namespace {

// Ends in a slash, so a name from the list can be appended to it as it stands.
const std::string kDir = std::string(QVX_TEST_DATA_DIR) + "/rdf-tests/";

// Reads in binary mode so that line breaks reach the lexer unchanged. A file that cannot be opened
// gives an empty string rather than a failure, and empty text would lex without an error;
// ChosenFilesArePresent is what notices a missing file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> positiveFiles() {
  std::vector<std::string> files;
  std::istringstream list(readFile(kDir + "lexer-positive-files.txt"));
  for (std::string path; std::getline(list, path);) {
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

struct Lexed {
  std::vector<QVXSPARQLTokenPtr> tokens;
  Error error;
  bool failed = false;
};

// A null token ends the loop at the end of input and at the first error alike; the two are told
// apart afterwards by whether the error was given a domain.
Lexed lexAll(QVXSPARQLLexer& lexer) {
  Lexed result;
  while (auto token = lexer.getTokenWithError(&result.error)) result.tokens.push_back(token);
  result.failed = !result.error.domain().empty();
  return result;
}

// Kind and arguments, without the range.
std::vector<std::string> shape(const std::vector<QVXSPARQLTokenPtr>& tokens) {
  std::vector<std::string> out;
  for (const auto& token : tokens) {
    // The prefixed name ex:a becomes PREFIXNAME|ex|a. The range is left out because rendering
    // changes the spacing and so moves the tokens.
    std::string item = QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(token->type()));
    for (const auto& arg : token->args()) item += "|" + arg;
    out.push_back(item);
  }
  return out;
}

TEST(QVXSPARQLLexerCorpus, ChosenFilesArePresent) {
  auto files = positiveFiles();
  size_t sparql = 0;
  size_t turtle = 0;
  for (const auto& file : files) {
    (file.ends_with(".ttl") ? turtle : sparql) += 1;
    EXPECT_TRUE(std::ifstream(kDir + file).good()) << file;
  }
  // A missing or empty list would leave the loops of the other tests with nothing to do and let
  // the string and file mode test pass, so minimum counts are required here.
  EXPECT_GE(sparql, 100u);
  EXPECT_GE(turtle, 200u);
}

TEST(QVXSPARQLLexerCorpus, PositiveFilesLexInStringAndFileMode) {
  for (const auto& file : positiveFiles()) {
    std::string text = readFile(kDir + file);
    QVXSPARQLLexer fromString(text);
    Lexed lexed = lexAll(fromString);
    EXPECT_FALSE(lexed.failed) << file << ": " << lexed.error.description() << " at line "
                               << lexed.error.userInfo()["line"] << " near '"
                               << lexed.error.userInfo()["buffer"] << "'";

    int fd = open((kDir + file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << file;
    // The lexer reads through this descriptor, so it stays open until lexAll has returned; the
    // test closes it.
    QVXSPARQLLexer fromFile(fd);
    Lexed lexedFile = lexAll(fromFile);
    close(fd);
    EXPECT_FALSE(lexedFile.failed) << file << ": " << lexedFile.error.description();
    // Without brackets that open across lines both modes see the same tokens.
    if (text.find("(\n") == std::string::npos && text.find("[\n") == std::string::npos &&
        text.find("( \n") == std::string::npos && text.find("[ \n") == std::string::npos) {
      EXPECT_EQ(shape(lexedFile.tokens), shape(lexed.tokens)) << file;
    }
  }
}

TEST(QVXSPARQLLexerCorpus, TokensRenderBackIntoTheSameTokens) {
  size_t tokens = 0;
  for (const auto& file : positiveFiles()) {
    QVXSPARQLLexer lexer(readFile(kDir + file));
    Lexed lexed = lexAll(lexer);
    std::string rendered;
    for (const auto& token : lexed.tokens) {
      // NIL and ANON have no rendering of their own; the reformatter writes their value.
      auto text = token->type() == QVXSPARQLTokenType::NIL || token->type() == QVXSPARQLTokenType::ANON
                      ? std::optional<std::string>(token->value())
                      : token->sparqlStringWithDefinedPrefixes({});
      ASSERT_TRUE(text) << file << ": " << token->description();
      rendered += *text;
      // A comment runs to the end of its line: followed by a blank it would swallow the tokens
      // after it, so it gets a line break. The blank keeps neighbours such as two numbers from
      // running together.
      rendered += token->type() == QVXSPARQLTokenType::COMMENT ? "\n" : " ";
    }
    QVXSPARQLLexer again(rendered);
    Lexed relexed = lexAll(again);
    EXPECT_FALSE(relexed.failed) << file << ": " << relexed.error.description() << "\n"
                                 << rendered;
    EXPECT_EQ(shape(relexed.tokens), shape(lexed.tokens)) << file << "\n" << rendered;
    tokens += lexed.tokens.size();
  }
  EXPECT_GT(tokens, 3000u);
}

}  // namespace
