/*
 * Reads Turtle text and hands each triple to a block as soon as it is complete, without building a
 * graph in memory. The parse loop tells directives from statements by peeking at tokens;
 * statements go down through subject, predicate and object methods, which end in one method that
 * turns tokens into terms and one that emits triples. Failures are collected in an error list
 * passed along the whole way: a null result alone can also mean end of input, so callers look at
 * the list after each step. Base IRI, prefixes, blank-node numbering and an IRI cache are state
 * shared by the whole parse, and directives change it for the text that follows.
 */
#include "Quarvex/RDFParsers/QVXTurtleParser.h"

#include <bit>
#include <cstring>
#include <functional>
#include <span>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"

namespace {

using T = QVXSPARQLTokenType;

const std::string kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const std::string kRDFFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
const std::string kRDFRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
const std::string kRDFNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";

// The comparison is exact and the callers pass upper-case names, so it relies on the lexer
// delivering keywords in upper case. A null token, which stands for the end of input, is no
// keyword.
bool isKeyword(const QVXSPARQLToken* token, std::string_view value) {
  return token && token->type() == T::KEYWORD && token->value() == value;
}

Error::UserInfo tokenInfo(const QVXSPARQLTokenPtr& token) {
  Error::UserInfo info = Error::UserInfo::object();
  info["token"] = token ? token->description() : std::string("(null)");
  return info;
}

Error::UserInfo termInfo(const BRVTermPtr& term) {
  Error::UserInfo info = Error::UserInfo::object();
  info["token"] = term->description();
  return info;
}

// Puts a prefixed name back together for messages: the parts "ex" and "a" with ":" give "ex:a".
std::string join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string describeErrors(const QVXTurtleParser::ErrorList& errors) {
  std::string out = "(";
  for (size_t i = 0; i < errors.size(); ++i) {
    out += i ? ",\n    " : "\n    ";
    out += errors[i].description();
  }
  out += "\n)";
  return out;
}

// A written label that could be taken for a fresh one: "b", then more "b"s, then a digit.
bool looksFresh(const std::string& label) {
  // "b1" and "bb7x" look fresh; "b", "a1" and "bnode1" do not.
  size_t i = 0;
  while (i < label.size() && label[i] == 'b') ++i;
  return i > 0 && i < label.size() && label[i] >= '0' && label[i] <= '9';
}

// Collections and blank-node property lists nest by recursion; past this depth a document is
// refused rather than allowed to exhaust the stack.
constexpr size_t kMaxNesting = 256;

// Counts one level for as long as the object lives, so each way out of a parse method, errors
// included, gives the level back. The count goes up before the test: 256 nested levels pass and
// the 257th is refused.
struct NestingLevel {
  explicit NestingLevel(size_t& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  bool tooDeep() const { return depth_ > kMaxNesting; }
  size_t& depth_;
};

}  // namespace

// Plug-in metadata -------------------------------------------------------------------------

const BRVProtocolSet& QVXTurtleParser::implementedProtocols() {
  static const BRVProtocolSet protocols{std::string(BRVRDFParser::kProtocolName)};
  return protocols;
}

const BRVPluginClassMap& QVXTurtleParser::classesImplementingProtocols() {
  // The class map is built by a shared template from this class, so nothing about it has to be
  // kept up to date here.
  return classesImplementingProtocolsOfItself<QVXTurtleParser>();
}

const BRVStringSet& QVXTurtleParser::handledParserMediaTypes() {
  static const BRVStringSet types{"text/turtle", "application/x-turtle"};
  return types;
}

const BRVStringSet& QVXTurtleParser::handledFileExtensions() {
  static const BRVStringSet extensions{".ttl"};
  return extensions;
}

const BRVPluginClass& QVXTurtleParser::plugin() {
  static const BRVPluginClass record = parserPluginClass<QVXTurtleParser>("QVXTurtleParser");
  return record;
}

// Creation ---------------------------------------------------------------------------------

QVXBlankNodeIDGenerator QVXTurtleParser::newBlankNodeIDGenerator() {
  // Each generator has its own counter, so two parsers number their nodes independently. Fresh
  // nodes are b1, b2 and so on. A written label that looks fresh gets one more "b": "b1" becomes
  // "bb1" and "bb1" becomes "bbb1", so written labels stay distinct from each other and from fresh
  // ones.
  return [counter = uint64_t(0)](const std::string* label) mutable {
    if (label) {
      return BRVBlank::initWithValue(looksFresh(*label) ? "b" + *label : *label);
    }
    return BRVBlank::initWithValue("b" + formatUnsigned(++counter));
  };
}

QVXTurtleParser::QVXTurtleParser() : bnodeIDGenerator_(newBlankNodeIDGenerator()) {}

// Delegates first so that the blank-node generator is in place, then installs the lexer and the
// base. A null base is allowed and leaves IRIs as they are written.
QVXTurtleParser::QVXTurtleParser(QVXSPARQLLexer lexer, std::shared_ptr<const BRVIRI> base)
    : QVXTurtleParser() {
  lexer_ = std::move(lexer);
  baseIRI_ = std::move(base);
}

QVXTurtleParser::QVXTurtleParser(std::string_view data, std::shared_ptr<const BRVIRI> base)
    : QVXTurtleParser(QVXSPARQLLexer(data), std::move(base)) {}

// The IRI cache ----------------------------------------------------------------------------

size_t QVXTurtleParser::IRICache::hashOf(std::string_view string, const BRVIRI* base) {
  // The cache needs spread over 32 sets, not strength: eight bytes a step, a multiply and a
  // rotation each, the last step over the last eight bytes.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  // The base's address and the length go into the seed, so one string under two bases gives two
  // different hashes in practice.
  uint64_t hash = (uint64_t(reinterpret_cast<uintptr_t>(base)) ^ string.size()) * kMultiplier;
  auto mix = [&hash](uint64_t word) { hash = (std::rotl(hash, 5) ^ word) * kMultiplier; };
  const char* p = string.data();
  size_t n = string.size();
  // The loop stops with one to eight bytes left. For 20 bytes it mixes bytes 0 to 7 and 8 to 15,
  // and the last step then reads bytes 12 to 19, overlapping the previous word rather than
  // handling a short tail.
  for (; n > 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    mix(word);
  }
  uint64_t last = 0;
  if (string.size() >= 8) {
    std::memcpy(&last, string.data() + string.size() - 8, sizeof last);
  } else {
    // Strings shorter than eight bytes are gathered byte by byte, because an eight-byte read would
    // run past their start. An empty string leaves the word at zero.
    for (size_t i = 0; i < n; ++i) last |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  mix(last);
  // Folds the high bits into the low ones, as the set index is taken from the remainder of the
  // hash.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  return size_t(hash ^ (hash >> 33));
}

// Looks at the two entries of one set, comparing the hash first since it rules out most candidates
// cheaply. The base is compared by address, so equal bases held in different objects do not match.
// The returned pointer leads into the cache and is good until that entry is replaced, so the
// caller copies it at once.
const std::shared_ptr<const BRVIRI>* QVXTurtleParser::IRICache::find(std::string_view string,
                                                                     const BRVIRI* base,
                                                                     size_t hash) {
  size_t index = hash % kSets;
  auto& set = sets_[index];
  for (uint8_t way = 0; way < 2; ++way) {
    const Entry& entry = set[way];
    if (entry.term && entry.hash == hash && entry.base.get() == base && entry.key == string) {
      // A hit keeps the entry: the other one goes first.
      older_[index] = uint8_t(1 - way);
      return &entry.term;
    }
  }
  return nullptr;
}

void QVXTurtleParser::IRICache::insert(std::string_view string,
                                       const std::shared_ptr<const BRVIRI>& base, size_t hash,
                                       std::shared_ptr<const BRVIRI> term) {
  size_t index = hash % kSets;
  // The entry used less recently of the two makes room.
  Entry& entry = sets_[index][older_[index]];
  // The slot just chosen becomes the recent one, so the next insertion into this set takes the
  // other unless a hit changes that.
  older_[index] ^= 1;
  entry.hash = hash;
  entry.key.assign(string);
  // Holding the base keeps its object alive. Otherwise its address could be reused by another IRI,
  // and the comparison in find() would return a term resolved against the wrong base.
  entry.base = base;
  entry.term = std::move(term);
}

std::shared_ptr<const BRVIRI> QVXTurtleParser::iriFromString(
    const std::string& string, const std::shared_ptr<const BRVIRI>& base) {
  size_t hash = IRICache::hashOf(string, base.get());
  if (const auto* hit = iriCache_.find(string, base.get(), hash)) return *hit;
  std::shared_ptr<const BRVIRI> term;
  if (!base || string.starts_with("http://")) {
    term = BRVIRI::initWithValue(string);
  } else {
    term = BRVIRI::initWithValue(string, base);
    if (!term) return nullptr;
  }
  iriCache_.insert(string, base, hash, term);
  return term;
}

// Fills the slot on first use and returns a reference to it. No base is passed, as these names are
// absolute. A filled slot is not assigned again, which lets parseCollectionWithErrors hold such
// references while nested values are parsed.
const BRVTermPtr& QVXTurtleParser::constantIRI(BRVTermPtr& slot, const std::string& iri) {
  if (!slot) slot = iriFromString(iri, nullptr);
  return slot;
}

// Tokens -----------------------------------------------------------------------------------

QVXSPARQLTokenPtr QVXTurtleParser::peekNextNonCommentTokenWithError(Error* error) {
  // Comments in front are consumed for good, while the token returned stays in the lexer for the
  // next read.
  for (;;) {
    QVXSPARQLTokenPtr token = lexer_.peekTokenWithError(error);
    if (!token || token->type() != T::COMMENT) return token;
    lexer_.getTokenWithError(error);
  }
}

QVXSPARQLTokenPtr QVXTurtleParser::nextNonCommentTokenWithError(Error* error) {
  for (;;) {
    QVXSPARQLTokenPtr token = lexer_.getTokenWithError(error);
    if (!token || token->type() != T::COMMENT) return token;
  }
}

// The raw pointer belongs to the lexer's lookahead and must not be used once that token has been
// consumed. Null has two meanings: with the error list still empty it is the end of the input,
// otherwise the lexer failed.
const QVXSPARQLToken* QVXTurtleParser::peek(ErrorList& errors) {
  // The lexer's own lookahead is read in place: most tokens are looked at several times.
  for (;;) {
    const QVXSPARQLTokenPtr& ahead = lexer_.lookahead();
    if (!ahead) {
      if (!lexer_.peekTokenWithError(&lexerError_)) {
        takeLexerError(errors);
        return nullptr;
      }
      // The lookahead is now filled, so the next round reads it in place.
      continue;
    }
    if (ahead->type() != T::COMMENT) return ahead.get();
    lexer_.getTokenWithError(nullptr);
  }
}

// Unlike peek(), this consumes the token and returns an owning pointer, so the result outlives
// further reads.
QVXSPARQLTokenPtr QVXTurtleParser::next(ErrorList& errors) {
  QVXSPARQLTokenPtr token = nextNonCommentTokenWithError(&lexerError_);
  if (!token) takeLexerError(errors);
  return token;
}

void QVXTurtleParser::takeLexerError(ErrorList& errors) {
  // The place stays empty until the lexer fills it, so no error object is made per token.
  if (lexerError_.domain().empty()) return;
  errors.push_back(std::move(lexerError_));
  // The place has to be emptied after the move, because a domain left behind would be taken for a
  // new error at the next check.
  lexerError_ = Error();
}

// Returns a null pointer constant so that callers can record an error and return in one statement,
// whether they return a term or a token. User info that is not an object is replaced by an empty
// one.
std::nullptr_t QVXTurtleParser::errorCode(long code, std::string message,
                                          Error::UserInfo userInfo, ErrorList& errors) {
  Error::UserInfo extra = userInfo.is_object() ? std::move(userInfo) : Error::UserInfo::object();
  errors.emplace_back(kQVXTurtleParserErrorDomain, code, std::move(message), std::move(extra));
  return nullptr;
}

Error::UserInfo QVXTurtleParser::positionInfo() const {
  Error::UserInfo info = Error::UserInfo::object();
  info["line"] = lexer_.line();
  info["column"] = lexer_.column();
  return info;
}

std::nullptr_t QVXTurtleParser::endOfInput(std::string_view expected, ErrorList& errors) {
  // A text cut short must not pass for a whole one, so the end says where it came.
  return errorCode(1, stringWithFormat("Expecting %@, but found end of input", expected),
                   positionInfo(), errors);
}

// The token is consumed even when it is of the wrong type, which is harmless as an error ends the
// parse. The test after reading covers the whole list, so an error recorded earlier also makes
// this return null.
QVXSPARQLTokenPtr QVXTurtleParser::parseExpectedTokenOfType(QVXSPARQLTokenType type,
                                                            ErrorList& errors) {
  QVXSPARQLTokenPtr token = next(errors);
  if (!errors.empty()) return nullptr;
  std::string name = QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(type));
  if (!token) return endOfInput(name, errors);
  if (token->type() == type) return token;
  return errorCode(1, stringWithFormat("Expecting %@, but found %@", name, *token),
                   tokenInfo(token), errors);
}

QVXSPARQLTokenPtr QVXTurtleParser::parseExpectedTokenOfType(QVXSPARQLTokenType type,
                                                            std::string_view value,
                                                            ErrorList& errors) {
  QVXSPARQLTokenPtr token = next(errors);
  if (!errors.empty()) return nullptr;
  std::string name = QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(type));
  if (!token) return endOfInput(stringWithFormat("%@['%@']", name, value), errors);
  if (token->type() != type) {
    return errorCode(1, stringWithFormat("Expecting %@['%@'] but found %@", name, value, *token),
                     tokenInfo(token), errors);
  }
  if (token->value() != value) {
    return errorCode(1,
                     stringWithFormat("Expecting %@ value '%@' but found '%@'", name, value,
                                      token->value()),
                     tokenInfo(token), errors);
  }
  return token;
}

QVXSPARQLTokenPtr QVXTurtleParser::parseOptionalTokenOfType(QVXSPARQLTokenType type,
                                                            Error* error) {
  // The token is consumed only if it matches; otherwise it stays for the next reader. Null can
  // also mean that the lexer failed, which shows in the error argument and has to be checked by
  // the caller.
  QVXSPARQLTokenPtr token = peekNextNonCommentTokenWithError(error);
  if (!token || token->type() != type) return nullptr;
  return lexer_.getTokenWithError(error);
}

QVXSPARQLTokenPtr QVXTurtleParser::parseOptionalTokenOfType(QVXSPARQLTokenType type,
                                                            std::string_view value,
                                                            Error* error) {
  QVXSPARQLTokenPtr token = peekNextNonCommentTokenWithError(error);
  if (!token || token->type() != type || token->value() != value) return nullptr;
  return lexer_.getTokenWithError(error);
}

// The parse loop ---------------------------------------------------------------------------

bool QVXTurtleParser::enumerateTriplesWithBlock(const BRVTripleBlock& block, Error* error) {
  tripleBlock_ = block;
  return parseWithError(error);
}

// Parses to the end of the input or to the first error. Triples go out while parsing, so a false
// result does not take back those already delivered before the error.
bool QVXTurtleParser::parseWithError(Error* error) {
  ErrorList errors;
  const QVXSPARQLToken* token = peek(errors);
  while (token && errors.empty()) {
    bool prefix = isKeyword(token, "PREFIX");
    if (prefix || isKeyword(token, "BASE")) {
      if (!parseDirective(prefix, errors)) break;
      // Turtle ends @prefix and @base with a dot but PREFIX and BASE without one, so after a
      // directive the dot is optional. After triples it is required.
      if (!parseOptionalTokenOfType(T::DOT, &lexerError_)) takeLexerError(errors);
      if (!errors.empty()) break;
    } else {
      if (verbose_) logFormat("-> parsing triples: %@", *token);
      parseTriplesWithErrors(errors);
      if (!errors.empty()) break;
      parseExpectedTokenOfType(T::DOT, errors);
      if (!errors.empty()) break;
    }
    token = peek(errors);
  }
  if (errors.empty()) {
    if (verbose_) logFormat("last token: %@", token);
    return true;
  }
  // The caller gets the first error; without a place to put it, the whole list is logged.
  if (error) {
    *error = errors.front();
  } else {
    logFormat("Errors: %@", describeErrors(errors));
  }
  return false;
}

bool QVXTurtleParser::parseDirective(bool prefix, ErrorList& errors) {
  if (prefix) {
    parseExpectedTokenOfType(T::KEYWORD, "PREFIX", errors);
    if (!errors.empty()) return false;
    QVXSPARQLTokenPtr name = next(errors);
    if (!errors.empty()) return false;
    // "ex:" passes, with one part or an empty second one. "ex:a" has a second part with text and
    // is refused, because a declaration names a prefix and not a term.
    if (name && name->type() == T::PREFIXNAME &&
        (name->args().size() > 2 || (name->args().size() == 2 && !name->args()[1].empty()))) {
      errorCode(1,
                stringWithFormat("Expecting PNAME_NS in PREFIX declaration, but found PNAME_LN %@",
                                 join(name->args(), ":")),
                tokenInfo(name), errors);
      return false;
    }
    if (name && name->type() != T::PREFIXNAME) {
      errorCode(1,
                stringWithFormat("Expecting PNAME_NS in PREFIX declaration, but found %@", *name),
                tokenInfo(name), errors);
      return false;
    }
    // The IRI is read only if there was a name, so input that ends at either place gives the same
    // single error.
    QVXSPARQLTokenPtr iri = name ? next(errors) : nullptr;
    if (!errors.empty()) return false;
    if (!name || !iri) {
      errorCode(0, "Failed to parse PREFIX declaration", positionInfo(), errors);
      return false;
    }
    if (iri->type() != T::IRI) {
      errorCode(1, stringWithFormat("Expecting IRI, but found %@", *iri), tokenInfo(iri), errors);
      return false;
    }
    // A relative namespace takes the base in force here, as a later BASE must not move it.
    std::string namespaceIRI = iri->value();
    if (baseIRI_) {
      auto resolved = iriFromString(namespaceIRI, baseIRI_);
      if (!resolved) {
        errorCode(0,
                  stringWithFormat("Failed to create IRI with token %@ and base %@", *iri,
                                   baseIRI_),
                  Error::UserInfo::object(), errors);
        return false;
      }
      namespaceIRI = resolved->value();
    }
    if (verbose_) logFormat("-> prefix %@ -> %@", *name, *iri);
    // Declaring a prefix again replaces its namespace for the names that follow; terms already
    // made from the old one are unaffected.
    namespaces_.insert_or_assign(name->value(), std::move(namespaceIRI));
    return true;
  }

  parseExpectedTokenOfType(T::KEYWORD, "BASE", errors);
  if (!errors.empty()) return false;
  QVXSPARQLTokenPtr token = next(errors);
  if (!errors.empty()) return false;
  if (!token) {
    errorCode(0, "Failed to parse BASE declaration", positionInfo(), errors);
    return false;
  }
  // The new base goes through the usual term conversion, so a relative one is resolved against the
  // base in force so far.
  BRVTermPtr term = tokenAsTerm(token, errors);
  if (!errors.empty()) return false;
  // Only an IRI can serve as a base for resolution.
  auto base = std::dynamic_pointer_cast<const BRVIRI>(term);
  if (!base) {
    errorCode(0, "Failed to parse BASE declaration", tokenInfo(token), errors);
    return false;
  }
  // IRIs cached under the previous base cannot be confused with new ones, since the base is part
  // of the cache lookup.
  baseIRI_ = std::move(base);
  return true;
}

// Statements -------------------------------------------------------------------------------

bool QVXTurtleParser::parseTriplesWithErrors(ErrorList& errors) {
  // The returned flag does not report success: it is true for most failures too. The parse loop
  // therefore ignores it and looks at the error list.
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return false;
  if (verbose_) logFormat("-> parseTriplesWithErrors: %@", token);
  // "[ :p :o ] ." is a whole statement, since the list has already emitted its triples. "[ ] :p :o
  // ." has emitted nothing yet and must go on to its predicates.
  if (token && token->type() == T::LBRACKET) {
    BRVTermPtr node = parseBlankNodePropertyListWithErrors(errors);
    if (!errors.empty()) return true;
    // "[ ]" read as two tokens is a subject that needs its predicates, as "[]" does.
    if (!lastPropertyListWasEmpty_) {
      // After a list with content, a dot or the end of input closes the statement, and the parse
      // loop then asks for the dot itself. Anything else has to be a further predicate list for
      // the same node.
      const QVXSPARQLToken* after = peek(errors);
      if (!errors.empty() || !after || after->type() == T::DOT) return true;
    }
    parsePredicateObjectListForSubject(node, errors);
    return true;
  }
  BRVTermPtr subject = parseSubjectWithErrors(errors);
  if (!errors.empty()) return true;
  if (verbose_) logFormat("-> subject: %@", subject);
  parsePredicateObjectListForSubject(subject, errors);
  return true;
}

// A collection is let through as its head node, whose triples have been emitted by then. Literals
// are refused here, after conversion, as only the finished term shows what it is.
BRVTermPtr QVXTurtleParser::parseSubjectWithErrors(ErrorList& errors) {
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  if (!token) return endOfInput("subject", errors);
  if (token->type() == T::LPAREN) return parseCollectionWithErrors(errors);
  BRVTermPtr subject = parseTermWithErrors(errors);
  if (!subject) return nullptr;
  if (subject->isLiteral()) {
    return errorCode(1,
                     stringWithFormat("Expecting IRI or blank node subject, but found %@", subject),
                     termInfo(subject), errors);
  }
  return subject;
}

// Handles "verb objects" groups separated by semicolons for one subject. It stops at the first
// token that cannot continue the list and leaves it unread, so the caller can check for its own
// dot or closing bracket.
bool QVXTurtleParser::parsePredicateObjectListForSubject(const BRVTermPtr& subject,
                                                         ErrorList& errors) {
  for (;;) {
    BRVTermPtr verb = parseVerbWithErrors(errors);
    if (!errors.empty()) return false;
    if (verbose_) logFormat("-> verb: %@", verb);
    parseObjectListForSubject(subject, verb, errors);
    if (!errors.empty()) return false;
    // Any number of ";", each of which may or may not lead to another verb.
    bool anotherVerb = false;
    // In ":p :b ;; :q :c ; ." the two semicolons lead to :q, and the last one, followed by a dot,
    // ends the list. The token must be peeked again after each consumed semicolon, as the old
    // pointer is no longer good.
    const QVXSPARQLToken* token = peek(errors);
    while (!anotherVerb && errors.empty() && token && token->type() == T::SEMICOLON) {
      lexer_.getTokenWithError(nullptr);
      token = peek(errors);
      anotherVerb = token && (token->type() == T::KEYWORD || token->type() == T::IRI ||
                              token->type() == T::PREFIXNAME);
    }
    if (!anotherVerb) return errors.empty();
  }
}

BRVTermPtr QVXTurtleParser::parseVerbWithErrors(ErrorList& errors) {
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  // The keyword "a" is short for rdf:type in the verb position.
  if (isKeyword(token, "A")) {
    lexer_.getTokenWithError(nullptr);
    return constantIRI(rdfType_, kRDFType);
  }
  return parsePredicateWithErrors(errors);
}

BRVTermPtr QVXTurtleParser::parsePredicateWithErrors(ErrorList& errors) {
  QVXSPARQLTokenPtr token = next(errors);
  if (!errors.empty()) return nullptr;
  if (!token) return endOfInput("predicate", errors);
  BRVTermPtr term = tokenAsTerm(token, errors);
  if (!term) return nullptr;
  // The token becomes a term before the check, so that prefixed names and full IRIs pass through
  // the same test.
  if (!term->isIRI()) {
    return errorCode(1, stringWithFormat("Expecting IRI predicate, but found %@", term),
                     termInfo(term), errors);
  }
  return term;
}

// Each object's triple is emitted by parseObjectForSubject, so this loop merely follows the
// commas. The token that ends the list is left for the caller.
bool QVXTurtleParser::parseObjectListForSubject(const BRVTermPtr& subject,
                                                const BRVTermPtr& predicate, ErrorList& errors) {
  BRVTermPtr object = parseObjectForSubject(subject, predicate, errors);
  if (!errors.empty()) return false;
  if (verbose_) logFormat("-> object: %@", object);
  for (;;) {
    const QVXSPARQLToken* token = peek(errors);
    if (!errors.empty()) return false;
    if (!token || token->type() != T::COMMA) return true;
    lexer_.getTokenWithError(nullptr);
    object = parseObjectForSubject(subject, predicate, errors);
    if (!errors.empty()) return false;
    if (verbose_) logFormat("-> object: %@", object);
  }
}

BRVTermPtr QVXTurtleParser::parseObjectForSubject(const BRVTermPtr& subject,
                                                  const BRVTermPtr& predicate,
                                                  ErrorList& errors) {
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  if (!token) return endOfInput("object", errors);
  BRVTermPtr object;
  if (tokenIsTerm(token)) {
    // The peek has already passed over comments, so this read returns the very token that was
    // tested.
    object = tokenAsTerm(lexer_.getTokenWithError(nullptr), errors);
  } else if (token->type() == T::LBRACKET) {
    object = parseBlankNodePropertyListWithErrors(errors);
  } else if (token->type() == T::LPAREN) {
    object = parseCollectionWithErrors(errors);
  } else {
    return errorCode(
        3, stringWithFormat("don't know how to turn token into an object in QVXTurtleParser: %@",
                            *token),
        Error::UserInfo::object(), errors);
  }
  if (!errors.empty() || !object) return nullptr;
  // The triple goes out after the object is complete, so nested ones come first: ":s :p [ :q 1 ]"
  // emits the triple of the inner node, then the one that links it to :s.
  emitSubject(subject, predicate, object);
  return object;
}

BRVTermPtr QVXTurtleParser::parseBlankNodePropertyListWithErrors(ErrorList& errors) {
  NestingLevel level(nesting_);
  if (level.tooDeep()) return errorCode(1, "Nesting too deep", positionInfo(), errors);
  // The node is numbered before its content is read, so an outer list has a lower number than the
  // lists inside it.
  BRVTermPtr node = freshBlankNode();
  if (verbose_) logMessage("-> parsing blank node property list");
  parseExpectedTokenOfType(T::LBRACKET, errors);
  if (!errors.empty()) return nullptr;
  // "[" and "]" as two tokens (blanks between them) are the empty node "[]".
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  // The flag tells parseTriplesWithErrors whether predicates still have to follow. It describes
  // the list that finished last, so it must be read right after this method returns.
  lastPropertyListWasEmpty_ = token && token->type() == T::RBRACKET;
  if (lastPropertyListWasEmpty_) {
    lexer_.getTokenWithError(nullptr);
    return node;
  }
  parsePredicateObjectListForSubject(node, errors);
  if (!errors.empty()) return nullptr;
  parseExpectedTokenOfType(T::RBRACKET, errors);
  if (!errors.empty()) return nullptr;
  lastPropertyListWasEmpty_ = false;  // nested lists may have set it
  return node;
}

// "(1 2)" becomes b1 first 1, b1 rest b2, b2 first 2, b2 rest nil, with b1 as the result. An empty
// list is rdf:nil itself and emits nothing; the number taken for its head then goes unused.
BRVTermPtr QVXTurtleParser::parseCollectionWithErrors(ErrorList& errors) {
  NestingLevel level(nesting_);
  if (level.tooDeep()) return errorCode(1, "Nesting too deep", positionInfo(), errors);
  BRVTermPtr head = freshBlankNode();
  if (verbose_) logMessage("-> parsing collection");
  parseExpectedTokenOfType(T::LPAREN, errors);
  if (!errors.empty()) return nullptr;
  const BRVTermPtr& first = constantIRI(rdfFirst_, kRDFFirst);
  const BRVTermPtr& rest = constantIRI(rdfRest_, kRDFRest);
  const BRVTermPtr& nil = constantIRI(rdfNil_, kRDFNil);
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  if (token && token->type() == T::RPAREN) {
    lexer_.getTokenWithError(nullptr);
    return nil;
  }
  BRVTermPtr current = head;
  for (;;) {
    // Emits the rdf:first triple as an ordinary object, so items can be collections or property
    // lists themselves.
    parseObjectForSubject(current, first, errors);
    if (!errors.empty()) return nullptr;
    token = peek(errors);
    if (!errors.empty()) return nullptr;
    if (!token) return endOfInput("RPAREN", errors);
    // The parenthesis is only looked at here. It is consumed after the loop, once the chain has
    // been closed with rdf:nil.
    if (token->type() == T::RPAREN) {
      emitSubject(current, rest, nil);
      break;
    }
    BRVTermPtr node = freshBlankNode();
    emitSubject(current, rest, node);
    current = std::move(node);
  }
  parseExpectedTokenOfType(T::RPAREN, errors);
  if (!errors.empty()) return nullptr;
  return head;
}

bool QVXTurtleParser::emitSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                  const BRVTermPtr& object) {
  BRVTriplePtr triple = BRVTriple::initWithSubject(subject, predicate, object);
  // Without a block the triples are dropped and the parse merely checks the text. If no triple
  // could be made, nothing is delivered and no error is recorded.
  if (tripleBlock_ && triple) tripleBlock_(triple);
  return true;
}

// Terms ------------------------------------------------------------------------------------

BRVTermPtr QVXTurtleParser::parseTermWithErrors(ErrorList& errors) {
  QVXSPARQLTokenPtr token = next(errors);
  if (!errors.empty()) return nullptr;
  if (!token) return endOfInput("term", errors);
  BRVTermPtr term = tokenAsTerm(token, errors);
  return errors.empty() ? term : nullptr;
}

bool QVXTurtleParser::tokenIsTerm(const QVXSPARQLToken* token) { return sparql_token_begins_term(token); }

BRVTermPtr QVXTurtleParser::typedLiteral(const std::string& lexical, const std::string& datatype) {
  return BRVLiteral::initWithValueDatatype(lexical, datatype);
}

// A string may be followed by "^^" and a datatype, by a language tag, or by neither. The next
// token is peeked at, so in the last case it stays for the caller.
BRVTermPtr QVXTurtleParser::literalWithLexicalForm(std::string lexical, ErrorList& errors) {
  const QVXSPARQLToken* token = peek(errors);
  if (!errors.empty()) return nullptr;
  if (token && token->type() == T::HATHAT) {
    lexer_.getTokenWithError(nullptr);
    QVXSPARQLTokenPtr datatypeToken = next(errors);
    if (!errors.empty()) return nullptr;
    if (!datatypeToken) return endOfInput("datatype IRI", errors);
    // The type is checked before conversion, because tokenAsTerm would also accept a string or a
    // number here.
    if (datatypeToken->type() != T::IRI && datatypeToken->type() != T::PREFIXNAME) {
      return errorCode(1,
                       stringWithFormat("Expecting datatype IRI after ^^, but found %@",
                                        *datatypeToken),
                       tokenInfo(datatypeToken), errors);
    }
    BRVTermPtr datatype = tokenAsTerm(datatypeToken, errors);
    if (!errors.empty() || !datatype) return nullptr;
    return BRVLiteral::initWithValueDatatype(std::move(lexical), datatype->value());
  }
  if (token && token->type() == T::LANG) {
    QVXSPARQLTokenPtr language = lexer_.getTokenWithError(nullptr);
    return BRVLiteral::initWithValueLanguage(std::move(lexical), language->value());
  }
  return BRVLiteral::initWithValue(std::move(lexical));
}

// Expects a token that has already been consumed. Strings and signs read further tokens from the
// lexer, so the order of calls matters and the same token must not be converted twice.
BRVTermPtr QVXTurtleParser::tokenAsTerm(const QVXSPARQLTokenPtr& token, ErrorList& errors) {
  if (!token) return endOfInput("term", errors);
  switch (token->type()) {
    // "()" can arrive as one token, in which case it does not pass through
    // parseCollectionWithErrors.
    case T::NIL:
      return constantIRI(rdfNil_, kRDFNil);
    case T::VAR:
      return BRVVariable::initWithValue(token->value());
    case T::IRI: {
      auto iri = iriFromString(token->value(), baseIRI_);
      if (!iri) {
        return errorCode(
            0, stringWithFormat("Failed to create IRI with token %@ and base %@", *token, baseIRI_),
            Error::UserInfo::object(), errors);
      }
      return iri;
    }
    case T::ANON:
      return freshBlankNode();
    case T::PREFIXNAME: {
      std::span<const std::string> args = token->args();
      const std::string& prefix = token->value();
      // Documents declare a handful of prefixes: comparing beats hashing.
      auto found = namespaces_.end();
      if (namespaces_.size() <= 16) {
        for (auto it = namespaces_.begin(); it != namespaces_.end(); ++it) {
          if (it->first == prefix) {
            found = it;
            break;
          }
        }
      } else {
        found = namespaces_.find(prefix);
      }
      if (found == namespaces_.end()) {
        Error::UserInfo info = Error::UserInfo::object();
        info["prefix"] = prefix;
        return errorCode(2,
                         stringWithFormat("Use of undeclared prefix '%@' in PrefixName %@", prefix,
                                          join(args, ":")),
                         std::move(info), errors);
      }
      // The namespace was resolved where it was declared; the name joins it as written.
      if (args.size() < 2) return iriFromString(found->second, nullptr);
      // Built in a buffer kept across names, as most names are found in the cache.
      iriScratch_.assign(found->second);
      // The namespace "urn:x:" and the name "a" give "urn:x:a". No base is passed, since plain
      // joining is all a prefixed name asks for.
      iriScratch_ += args[1];
      return iriFromString(iriScratch_, nullptr);
    }
    case T::BNODE:
      // The same label gives a node with the same value each time, and that is what links its uses
      // across the document.
      return bnodeIDGenerator_(&token->value());
    case T::STRING1D: case T::STRING1S: case T::STRING3D: case T::STRING3S:
      return literalWithLexicalForm(token->value(), errors);
    case T::KEYWORD:
      if (token->value() == "A") return constantIRI(rdfType_, kRDFType);
      break;
    case T::BOOLEAN:
      return typedLiteral(token->value(), xsd::boolean);
    case T::DECIMAL:
      return typedLiteral(token->value(), xsd::decimal);
    case T::DOUBLE:
      return typedLiteral(token->value(), xsd::double_);
    case T::INTEGER:
      return typedLiteral(token->value(), xsd::integer);
    case T::PLUS: {
      // A run of signs is taken here, not by recursion, which a long run would overflow.
      QVXSPARQLTokenPtr number;
      // The signs are dropped, so "+ 5" has the lexical form "5". The token left is not a plus, so
      // the call below goes one level deep at most.
      do {
        number = next(errors);
        if (!errors.empty()) return nullptr;
        if (!number) return endOfInput("term", errors);
      } while (number->type() == T::PLUS);
      return tokenAsTerm(number, errors);
    }
    case T::MINUS: {
      QVXSPARQLTokenPtr number = next(errors);
      if (!errors.empty()) return nullptr;
      if (!number) return endOfInput("number", errors);
      // The sign becomes part of the lexical form: minus and 5 give "-5" with the datatype of the
      // number. Anything but a number is refused, a second minus included.
      const std::string* datatype = nullptr;
      switch (number->type()) {
        case T::INTEGER: datatype = &xsd::integer; break;
        case T::DECIMAL: datatype = &xsd::decimal; break;
        case T::DOUBLE: datatype = &xsd::double_; break;
        default:
          return errorCode(
              1, stringWithFormat("Expecting numeric value after MINUS but found: %@", *number),
              tokenInfo(number), errors);
      }
      return typedLiteral("-" + number->value(), *datatype);
    }
    default:
      break;
  }
  // Reached by token types that form no term and by keywords other than "A". The lexer's buffer is
  // added to the message to show where in the text it happened.
  return errorCode(3,
                   stringWithFormat("Unexpected token as term: %@ (near '%@')", *token,
                                    lexer_.buffer()),
                   tokenInfo(token), errors);
}
