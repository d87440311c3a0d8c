#pragma once

#include <tsl/ordered_map.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Regex.h"

// The kinds of token. The numbers are shared with the editor and never change.
enum class QVXSPARQLTokenType : int64_t {
  WS = 0,
  COMMENT = 1,
  NIL = 2,
  ANON = 3,
  DOUBLE = 4,
  DECIMAL = 5,
  INTEGER = 6,
  HATHAT = 7,
  LANG = 8,
  LPAREN = 9,
  RPAREN = 10,
  LBRACE = 11,
  RBRACE = 12,
  LBRACKET = 13,
  RBRACKET = 14,
  EQUALS = 15,
  NOTEQUALS = 16,
  BANG = 17,
  LE = 18,
  GE = 19,
  LT = 20,
  GT = 21,
  ANDAND = 22,
  OROR = 23,
  SEMICOLON = 24,
  DOT = 25,
  COMMA = 26,
  PLUS = 27,
  MINUS = 28,
  STAR = 29,
  SLASH = 30,
  VAR = 31,
  STRING3D = 32,
  STRING3S = 33,
  STRING1D = 34,
  STRING1S = 35,
  BNODE = 36,
  HAT = 37,
  QUESTION = 38,
  OR = 39,
  PREFIXNAME = 40,
  BOOLEAN = 41,
  KEYWORD = 42,
  IRI = 43,
};

// The constant name of a kind ("IRI" for 43), "unknown token type" outside 0 to 43.
const char* sparql_token_type_name(uint64_t type);


// Namespace prefixes as callers hand them around: prefix to namespace IRI.
using QVXSPARQLPrefixMap = tsl::ordered_map<std::string, std::string>;

class QVXSPARQLToken;

// Whether a token can begin a term of a triple (signs and the empty collection included),
// as the SPARQL parser and the Turtle reader read them.
bool sparql_token_begins_term(const QVXSPARQLToken* token);

using QVXSPARQLTokenPtr = std::shared_ptr<const QVXSPARQLToken>;

// One lexical item of SPARQL or Turtle text: its kind, its text arguments (UTF-8) and the
// stretch of the input it came from, in UTF-16 units from the start of the input.
class QVXSPARQLToken {
 public:
  QVXSPARQLToken(QVXSPARQLTokenType type, std::vector<std::string> args, TextRange range);
  // The lexer's constructors: one or two arguments without an extra allocation.
  QVXSPARQLToken(QVXSPARQLTokenType type, std::string arg, TextRange range);
  QVXSPARQLToken(QVXSPARQLTokenType type, std::string arg0, std::string arg1, TextRange range);

  static QVXSPARQLTokenPtr initTokenOfType(QVXSPARQLTokenType type, std::vector<std::string> args,
                                           TextRange range) {
    return std::make_shared<const QVXSPARQLToken>(type, std::move(args), range);
  }

  QVXSPARQLTokenType type() const { return type_; }
  void setType(QVXSPARQLTokenType type) { type_ = type; }
  std::span<const std::string> args() const;
  void setArgs(std::vector<std::string> args);
  TextRange range() const { return range_; }
  void setRange(TextRange range) { range_ = range; }

  // The first argument (the empty string for a token without arguments).
  const std::string& value() const;

  // "%s\t%@": the kind's name, a tab and the arguments joined with ", ".
  std::string description() const;

  bool isTerm() const;
  bool isTermOrVar() const;
  bool isNumber() const;
  bool isString() const;
  bool isRelationalOperator() const;

  static std::string nameOfSPARQLTokenOfType(int64_t type);

  // The token as SPARQL text that lexes again into the same kind and arguments; none for
  // NIL, ANON and unknown kinds (logged) and for an IRI holding a character that no IRI
  // reference may hold (U+0000 to U+0020, <>"{}|^`\). The prefixes are not consulted.
  std::optional<std::string> sparqlStringWithDefinedPrefixes(
      const QVXSPARQLPrefixMap& prefixes = {}) const;
  // The SPARQL text of a string token, none for other kinds.
  std::optional<std::string> sparqlLiteralString() const;
  static std::string sparqlIRIStringWithResource(std::string_view iri,
                                                 const QVXSPARQLPrefixMap& prefixes = {});

 private:
  friend class QVXSPARQLLexer;
  // The lexer refills a token no one else holds any more (one or two arguments).
  void refill(QVXSPARQLTokenType type, std::string&& arg0, TextRange range) {
    type_ = type;
    count_ = 1;
    range_ = range;
    inline_[0] = std::move(arg0);
    inline_[1].clear();
    more_.clear();
  }
  void refill(QVXSPARQLTokenType type, std::string&& arg0, std::string&& arg1, TextRange range) {
    refill(type, std::move(arg0), range);
    count_ = 2;
    inline_[1] = std::move(arg1);
  }

  QVXSPARQLTokenType type_;
  uint32_t count_ = 0;
  TextRange range_;
  std::array<std::string, 2> inline_;
  std::vector<std::string> more_;  // all arguments, when there are more than two
};
