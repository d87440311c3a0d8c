/*
 * Holds the lexical items of SPARQL text, answers questions about their kind, and turns them back
 * into source text. A token keeps its arguments in one of two stores, chosen by their count, and
 * the rest of the code reads them through args() and value(). Writing starts in
 * sparqlStringWithDefinedPrefixes, which picks a spelling by kind and passes the content to the
 * escaping helper that fits its position: short string, long string, local name or IRI. The
 * helpers walk UTF-8 byte by byte, which works because the characters they look for are ASCII and
 * never occur inside a multi-byte sequence.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"

#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Text.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

namespace {

using T = QVXSPARQLTokenType;

// Indexed by the numeric value of QVXSPARQLTokenType, so the order must follow the enum exactly:
// position 25 is "DOT" because DOT is 25.
constexpr const char* kNames[] = {
    "WS",       "COMMENT",   "NIL",      "ANON",     "DOUBLE",   "DECIMAL",   "INTEGER",
    "HATHAT",   "LANG",      "LPAREN",   "RPAREN",   "LBRACE",   "RBRACE",    "LBRACKET",
    "RBRACKET", "EQUALS",    "NOTEQUALS", "BANG",    "LE",       "GE",        "LT",
    "GT",       "ANDAND",    "OROR",     "SEMICOLON", "DOT",     "COMMA",     "PLUS",
    "MINUS",    "STAR",      "SLASH",    "VAR",      "STRING3D", "STRING3S",  "STRING1D",
    "STRING1S", "BNODE",     "HAT",      "QUESTION", "OR",       "PREFIXNAME", "BOOLEAN",
    "KEYWORD",  "IRI",
};
// This catches a missing or extra name but not two swapped ones. The same 44 is the bound in
// sparql_token_type_name, so the two change together.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 44);

constexpr std::string_view kXSD = "http://www.w3.org/2001/XMLSchema#";

// The static object lets value() return a reference that stays valid when a token has no
// arguments.
const std::string& emptyString() {
  static const std::string empty;
  return empty;
}

void appendHex4(std::string& out, unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
}

// A short string: the quote, the backslash and line breaks are escaped, so the text cannot
// end early or run onto the next line.
std::string escapeShortString(std::string_view content, char quote) {
  std::string out;
  out.reserve(content.size() + 2);
  for (char c : content) {
    // Only the delimiter in use needs a backslash: a"b becomes a\"b between double quotes but
    // stays as it is between single quotes.
    if (c == quote || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A long string keeps its line breaks; only the backslash and the quotes that would close it
// early (a quote followed by another, or one at the very end) are escaped.
std::string escapeLongString(std::string_view content, char quote) {
  std::string out;
  out.reserve(content.size() + 2);
  for (size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    // With the double quote as delimiter, a"b stays bare, while both quotes of a"" are escaped:
    // the first has a quote after it, the second is last and would merge with the closing
    // delimiter.
    if (c == '\\' || (c == quote && (i + 1 == content.size() || content[i + 1] == quote))) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The local part of a prefixed name with every character that cannot stand bare escaped.
std::string escapeLocalName(std::string_view local) {
  std::string out;
  out.reserve(local.size());
  // Ends up as the index just behind the last character that is not a dot. For "a.b.." it is 3, so
  // the dot at 1 stays bare and those at 3 and 4 are escaped, giving a.b\.\. as the result.
  size_t trailingDots = local.size();
  while (trailingDots > 0 && local[trailingDots - 1] == '.') --trailingDots;
  for (size_t i = 0; i < local.size(); ++i) {
    char c = local[i];
    bool escape = false;
    switch (c) {
      case '~': case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
      case '+': case ',': case ';': case '=': case '/': case '?': case '#': case '@':
        escape = true;
        break;
      // A hyphen may stand inside a local name but may not begin one.
      case '-':
        escape = i == 0;
        break;
      case '.':
        escape = i == 0 || i >= trailingDots;
        break;
      // A percent sign stays bare only as the start of a complete %XX triple: "%41" is kept, while
      // "%4" and "%zz" get a backslash. The length test comes first and keeps both lookups within
      // the text.
      case '%':
        escape = !(i + 2 < local.size() && isHexDigit(local[i + 1]) && isHexDigit(local[i + 2]));
        break;
      default:
        break;
    }
    if (escape) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// An IRI between angle brackets: the characters an IRI reference cannot hold bare (">" and
// the backslash included) are written as \u escapes.
std::string escapeIRI(std::string_view iri) {
  std::string out;
  out.reserve(iri.size());
  for (char c : iri) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the <= 0x20 test
    // below; the cast keeps them out of the escaping branch.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '<': case '>': case '"': case '{': case '}': case '|': case '^': case '`': case '\\':
        appendHex4(out, u);
        break;
      default:
        if (u <= 0x20) {
          appendHex4(out, u);
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// Whether an IRI reference can hold the text: none of U+0000 to U+0020 and <>"{}|^`\.
bool isWritableIRI(std::string_view iri) {
  // Must reject the same characters that escapeIRI escapes, so a change to one set belongs in the
  // other too.
  for (char c : iri) {
    if (static_cast<unsigned char>(c) <= 0x20) return false;
    switch (c) {
      case '<': case '>': case '"': case '{': case '}': case '|': case '^': case '`': case '\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool numberTestPasses(std::string_view pattern, const std::string& text) {
  return Regex::shared(pattern).matchAtStart(utf8ToUtf16(text)).has_value();
}

// The fallback for a number or boolean whose text cannot be written bare: an INTEGER token falling
// back here with the text x becomes "x"^^ followed by the bracketed IRI of the integer datatype.
// The lexical text is kept, quoted and escaped.
std::string typedLiteral(const std::string& lexical, std::string_view datatype) {
  return stringWithFormat("\"%@\"^^%@", escapeShortString(lexical, '"'),
                          "<" + std::string(kXSD) + std::string(datatype) + ">");
}

}  // namespace

const char* sparql_token_type_name(uint64_t type) {
  return type < 44 ? kNames[type] : "unknown token type";
}

QVXSPARQLToken::QVXSPARQLToken(QVXSPARQLTokenType type, std::vector<std::string> args,
                               TextRange range)
    : type_(type), range_(range) {
  setArgs(std::move(args));
}

QVXSPARQLToken::QVXSPARQLToken(QVXSPARQLTokenType type, std::string arg, TextRange range)
    : type_(type), count_(1), range_(range), inline_{std::move(arg), std::string()} {}

QVXSPARQLToken::QVXSPARQLToken(QVXSPARQLTokenType type, std::string arg0, std::string arg1,
                               TextRange range)
    : type_(type), count_(2), range_(range), inline_{std::move(arg0), std::move(arg1)} {}

// The span points into the token's own storage, so setArgs, a refill or the end of the token
// invalidates it.
std::span<const std::string> QVXSPARQLToken::args() const {
  if (count_ > inline_.size()) return more_;
  return std::span<const std::string>(inline_.data(), count_);
}

// The count is stored before the vector is moved from, and args() relies on it to choose the
// store. Three arguments all go to more_ and leave inline_ empty; they are never split between the
// two. Clearing both stores first keeps old arguments from lingering.
void QVXSPARQLToken::setArgs(std::vector<std::string> args) {
  count_ = uint32_t(args.size());
  more_.clear();
  inline_ = {};
  if (args.size() > inline_.size()) {
    more_ = std::move(args);
  } else {
    for (size_t i = 0; i < args.size(); ++i) inline_[i] = std::move(args[i]);
  }
}

const std::string& QVXSPARQLToken::value() const {
  auto list = args();
  return list.empty() ? emptyString() : list.front();
}

std::string QVXSPARQLToken::description() const {
  std::string joined;
  auto list = args();
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += list[i];
  }
  return stringWithFormat("%s\t%@", nameOfSPARQLTokenOfType(int64_t(type_)), joined);
}

// A null token answers false, so callers can pass the result of a lookahead at the end of the
// input. The KEYWORD comparison is exact: the argument has to be the uppercase "A".
bool sparql_token_begins_term(const QVXSPARQLToken* token) {
  if (!token) return false;
  switch (token->type()) {
    case T::NIL: case T::ANON: case T::DOUBLE: case T::DECIMAL: case T::INTEGER: case T::PLUS:
    case T::MINUS: case T::STRING3D: case T::STRING3S: case T::STRING1D: case T::STRING1S:
    case T::BNODE: case T::PREFIXNAME: case T::BOOLEAN: case T::IRI:
      return true;
    case T::KEYWORD:
      return token->value() == "A";
    default:
      return false;
  }
}

// Not interchangeable with sparql_token_begins_term, which also accepts NIL and the signs PLUS and
// MINUS.
bool QVXSPARQLToken::isTerm() const {
  switch (type_) {
    case T::INTEGER: case T::DECIMAL: case T::DOUBLE: case T::ANON: case T::BOOLEAN:
    case T::BNODE: case T::IRI: case T::PREFIXNAME: case T::STRING1D: case T::STRING3D:
      return true;
    case T::KEYWORD:
      return value() == "A";
    default:
      return false;
  }
}

bool QVXSPARQLToken::isTermOrVar() const { return type_ == T::VAR || isTerm(); }

bool QVXSPARQLToken::isNumber() const {
  return type_ == T::INTEGER || type_ == T::DECIMAL || type_ == T::DOUBLE;
}

bool QVXSPARQLToken::isString() const {
  return type_ == T::STRING1D || type_ == T::STRING3D || type_ == T::STRING3S ||
         type_ == T::STRING1S;
}

// Besides the comparisons this also accepts the logical && and ||.
bool QVXSPARQLToken::isRelationalOperator() const {
  switch (type_) {
    case T::LT: case T::LE: case T::GT: case T::GE: case T::EQUALS: case T::NOTEQUALS:
    case T::ANDAND: case T::OROR:
      return true;
    default:
      return false;
  }
}

// Negative numbers are caught before the cast to unsigned.
std::string QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t type) {
  return type < 0 ? "unknown token type" : sparql_token_type_name(uint64_t(type));
}

std::optional<std::string> QVXSPARQLToken::sparqlLiteralString() const {
  const std::string& content = value();
  switch (type_) {
    case T::STRING3D: return "\"\"\"" + escapeLongString(content, '"') + "\"\"\"";
    case T::STRING3S: return "'''" + escapeLongString(content, '\'') + "'''";
    case T::STRING1D: return "\"" + escapeShortString(content, '"') + "\"";
    case T::STRING1S: return "'" + escapeShortString(content, '\'') + "'";
    default: return std::nullopt;
  }
}

std::string QVXSPARQLToken::sparqlIRIStringWithResource(std::string_view iri,
                                                        const QVXSPARQLPrefixMap&) {
  return stringWithFormat("<%@>", escapeIRI(iri));
}

std::optional<std::string> QVXSPARQLToken::sparqlStringWithDefinedPrefixes(
    const QVXSPARQLPrefixMap& prefixes) const {
  const std::string& first = value();
  switch (type_) {
    case T::WS:
      return " ";
    case T::COMMENT:
      return stringWithFormat("#%@", first);
    case T::DOUBLE:
      // The number's own spelling is kept when the pattern accepts it, so 1.0 and 1.00 stay
      // distinct.
      return numberTestPasses(r_DOUBLE, first) ? first : typedLiteral(first, "double");
    case T::DECIMAL:
      return numberTestPasses(r_DECIMAL, first) ? first : typedLiteral(first, "decimal");
    case T::INTEGER:
      return numberTestPasses(r_INTEGER, first) ? first : typedLiteral(first, "integer");
    case T::LANG:
      return stringWithFormat("@%@", first);
    case T::VAR:
      return stringWithFormat("?%@", first);
    case T::STRING3D: case T::STRING3S: case T::STRING1D: case T::STRING1S:
      return sparqlLiteralString();
    case T::BNODE:
      return stringWithFormat("_:%@", first);
    case T::PREFIXNAME: {
      auto list = args();
      // The first argument is the prefix and the remaining ones form the local part, rejoined with
      // the colons between them: ex, a, b gives ex:a:b. A lone argument gives just the prefix and
      // its colon.
      std::string local = list.size() > 1 ? list[1] : std::string();
      for (size_t i = 2; i < list.size(); ++i) local += ":" + list[i];
      return stringWithFormat("%@:%@", first, escapeLocalName(local));
    }
    case T::BOOLEAN:
      // The comparison is case-sensitive, so "TRUE" is written as a typed literal.
      return first == "true" || first == "false" ? first : typedLiteral(first, "boolean");
    case T::KEYWORD: {
      // SPARQL keywords ignore case except for the lowercase a that stands for rdf:type, so that
      // one is lowered again after the uppercasing.
      std::string upper = uppercased(first);
      return upper == "A" ? std::string("a") : upper;
    }
    case T::IRI:
      // No escape lets an IRI reference hold such a character, so no text lexes back.
      if (!isWritableIRI(first)) return std::nullopt;
      return sparqlIRIStringWithResource(first, prefixes);
    // The text of these kinds comes from the argument, not from the kind, so a token built by hand
    // must carry its own symbol.
    case T::HATHAT: case T::LPAREN: case T::RPAREN: case T::LBRACE: case T::RBRACE:
    case T::LBRACKET: case T::RBRACKET: case T::EQUALS: case T::NOTEQUALS: case T::BANG:
    case T::LE: case T::GE: case T::LT: case T::GT: case T::ANDAND: case T::OROR:
    case T::SEMICOLON: case T::DOT: case T::COMMA: case T::PLUS: case T::MINUS: case T::STAR:
    case T::SLASH: case T::HAT: case T::QUESTION: case T::OR:
      return first;
    // NIL and ANON end up here as well as numbers outside the enum.
    default:
      logFormat("Unexpected token type %s seen in sparqlStringWithDefinedPrefixes:",
                nameOfSPARQLTokenOfType(int64_t(type_)));
      return std::nullopt;
  }
}
