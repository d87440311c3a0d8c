/*
 * Turns SPARQL text into an algebra tree by recursive descent over a token stream. Each entry
 * point installs a lexer and a base IRI, then calls parseCheckingEOF, which reads the prologue,
 * picks a rule by the next keyword and gathers operations separated by semicolons. Tokens come
 * through lexerToken, which stops for good at the first lexical error. Rules report problems by
 * adding to an error list, so callers test that list as well as the returned pointer; the caller
 * of a parse gets the first message. Prefixes, base, IRI cache and aggregate scopes are parser
 * members, so one parser runs one parse at a time.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

#include <string>
#include <utility>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Platform/Text.h"

using T = QVXSPARQLTokenType;

namespace {
// Ends in '#' so that a local name such as "integer" can be appended directly to give the datatype
// IRI.
const char* const kXSD = "http://www.w3.org/2001/XMLSchema#";
const char* const kRDFNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";
const char* const kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// The match is exact and upper case, as the driver compares keyword values. The driver relies on
// this list: whatever it does not name itself among these words goes to the INSERT/DELETE rule, so
// a word added here needs a branch there too.
bool isUpdateKeyword(std::string_view keyword) {
  for (std::string_view name :
       {"LOAD", "CLEAR", "DROP", "ADD", "MOVE", "COPY", "CREATE", "INSERT", "DELETE", "WITH"}) {
    if (keyword == name) return true;
  }
  return false;
}

// Used to show a prefixed name in messages: the arguments "ex" and "a" with separator ":" give
// "ex:a". No arguments give an empty string.
std::string joinedArguments(const QVXSPARQLToken& token, std::string_view separator) {
  std::string joined;
  auto args = token.args();
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += separator;
    joined += args[i];
  }
  return joined;
}

// Gives 0 to 15, or -1 for anything that is not a hexadecimal digit; 'b' gives 1 + 10 = 11.
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

// ---- Creation and state.

QVXSPARQLParser::QVXSPARQLParser() : bnodeIDGenerator_(makeBlankNodeIDGenerator()) {}

QVXSPARQLParser::QVXSPARQLParser(std::shared_ptr<QVXSPARQLLexer> lexer,
                                 std::shared_ptr<const BRVIRI> base)
    : QVXSPARQLParser() {
  setLexer(std::move(lexer));
  baseIRI_ = std::move(base);
}

// The failure flag and the stored message belong to the old lexer. If they stayed, lexerToken
// would refuse to read from the new one. A peeked token lives in the lexer itself, so there is
// none to drop here.
void QVXSPARQLParser::setLexer(std::shared_ptr<QVXSPARQLLexer> lexer) {
  lexer_ = std::move(lexer);
  lexerFailed_ = false;
  pendingLexerError_.reset();
}

// ---- Entry points.

std::u16string QVXSPARQLParser::stringByReplacingUnicodeEscapes(std::string_view text) {
  std::u16string in = utf8ToUtf16(text);
  // Only the lower-case form with four digits is replaced here; text without it is just converted
  // to UTF-16.
  if (in.find(u"\\u") == std::u16string::npos) return in;
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // An escape takes six units, so the last digit at i + 5 must still lie inside the text. A
    // shorter tail is copied as it stands.
    if (in[i] == u'\\' && i + 5 < in.size() && in[i + 1] == u'u') {
      int value = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int digit = hexDigit(in[i + k]);
        if (digit < 0) {
          ok = false;
          break;
        }
        value = value * 16 + digit;
      }
      if (ok) {
        out.push_back(static_cast<char16_t>(value));
        i += 5;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

QVXTreePtr QVXSPARQLParser::parseWithText(std::string_view text, std::string_view baseURI,
                                          QVXSPARQLPrefixMap* prefixes, bool allowUpdates,
                                          Error* error) {
  // Escapes are rare; most texts go to the lexer as they are.
  std::shared_ptr<QVXSPARQLLexer> lexer;
  // Escapes are replaced before lexing, so one can stand for any character, even a delimiter. The
  // lexer then counts positions in the replaced text, where each escape is one unit instead of
  // six.
  if (text.find("\\u") == std::string_view::npos) {
    lexer = std::make_shared<QVXSPARQLLexer>(text);
  } else {
    std::u16string unescaped = stringByReplacingUnicodeEscapes(text);
    // An escape may name half of a surrogate pair, which is no character; the text itself
    // (UTF-8) cannot hold one.
    for (size_t i = 0; i < unescaped.size(); ++i) {
      char16_t c = unescaped[i];
      // A high half directly followed by a low half is one character, such as D83D DE00, and both
      // units are passed over. Whatever surrogate reaches the next test has no partner.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < unescaped.size() && unescaped[i + 1] >= 0xDC00 &&
          unescaped[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        // This return comes before setLexer, so the parser keeps its former lexer and base, and
        // the caller's prefix map is not touched.
        Error::set(error, std::string(kErrorDomain), 1,
                   stringWithFormat("Unicode escape of a lone surrogate (U+%04lX) is no character", uint64_t(c)));
        return nullptr;
      }
    }
    lexer = std::make_shared<QVXSPARQLLexer>(std::u16string_view(unescaped));
  }
  setLexer(std::move(lexer));
  baseIRI_ = BRVIRI::initWithValue(std::string(baseURI));
  QVXTreePtr result = parseCheckingEOF(true, allowUpdates, error);
  // Runs after a failed parse too, handing over the prefixes declared up to the failure. Entries
  // are merged: a prefix declared in the text replaces the caller's entry, and the others stay.
  if (prefixes) {
    for (const auto& [prefix, iri] : namespaces_) (*prefixes)[prefix] = iri;
  }
  return result;
}

QVXTreePtr QVXSPARQLParser::parseSPARQLOperation(std::string_view text, std::string_view baseURI,
                                                 QVXSPARQLPrefixMap* prefixes, Error* error) {
  return parseWithText(text, baseURI, prefixes, true, error);
}

QVXTreePtr QVXSPARQLParser::parseSPARQLQuery(std::string_view text, std::string_view baseURI,
                                             QVXSPARQLPrefixMap* prefixes, Error* error) {
  return parseWithText(text, baseURI, prefixes, false, error);
}

// Allowing updates does not forbid queries: a SELECT text is accepted here as well, just as in
// parseSPARQLOperation.
QVXTreePtr QVXSPARQLParser::parseSPARQLUpdate(std::string_view text, std::string_view baseURI,
                                              QVXSPARQLPrefixMap* prefixes, Error* error) {
  return parseWithText(text, baseURI, prefixes, true, error);
}

// With checkEOF false the parse stops after one operation, and the caller can go on reading from
// the same lexer. The token that follows was only peeked, so it is still there; a semicolon,
// however, has been taken.
QVXTreePtr QVXSPARQLParser::parseSPARQLQueryFromLexer(std::shared_ptr<QVXSPARQLLexer> lexer,
                                                      std::string_view baseURI, bool checkEOF,
                                                      Error* error) {
  setLexer(std::move(lexer));
  baseIRI_ = BRVIRI::initWithValue(std::string(baseURI));
  return parseCheckingEOF(checkEOF, false, error);
}

QVXTreePtr QVXSPARQLParser::parseSPARQLUpdateFromLexer(std::shared_ptr<QVXSPARQLLexer> lexer,
                                                       std::string_view baseURI, bool checkEOF,
                                                       Error* error) {
  setLexer(std::move(lexer));
  baseIRI_ = BRVIRI::initWithValue(std::string(baseURI));
  return parseCheckingEOF(checkEOF, true, error);
}

// ---- The driver.

QVXTreePtr QVXSPARQLParser::parseCheckingEOF(bool checkEOF, bool allowUpdates, Error* error) {
  // Prefixes do not carry over from one parse to the next, while the base was set by the entry
  // point and must not be cleared here.
  namespaces_ = QVXSPARQLPrefixMap();
  // Remembers how many aggregate scopes were open, because a rule that leaves early on an error
  // may not close its own. The cut back to this depth at the end removes those and the scope
  // opened on the next line.
  const size_t scopeDepth = seenAggregates_.size();
  beginQueryScope();
  QVXSPARQLErrorList errors;
  // From here on lexerToken writes lexical errors straight into this local list. The pointer has
  // to be reset before the function returns, or it would dangle.
  activeErrors_ = &errors;
  // A message stored while no parse was running goes in first, so it is the one reported.
  if (pendingLexerError_) flushLexerError(errors);
  nestingDepth_ = 0;
  aggregatesAllowed_ = false;

  QVXTreeList finished;
  QVXTreePtr current;
  QVXTreePtr result;

  // Whoever returns false from here must have left a message in errors, since the failure path
  // below reads the first entry without checking.
  auto run = [&]() -> bool {
    parsePrologueWithErrors(errors);
    if (!errors.empty()) return false;
    while (true) {
      QVXSPARQLTokenPtr token = peekNextNonCommentToken();
      if (!errors.empty()) return false;
      // End of input is no error at this point: it covers an empty text, a text with only a
      // prologue, and a semicolon after the last operation.
      if (!token) break;
      if (token->type() != T::KEYWORD) {
        errorMessage(stringWithFormat("expected query method not found: %@", *token), errors);
        return false;
      }
      // The keyword is only peeked, so the chosen rule still finds it as its next token. The
      // reference stays good because token is held for the whole round.
      const std::string& keyword = token->value();
      if (keyword == "SELECT") {
        current = parseSelectQueryWithError(errors);
      } else if (keyword == "CONSTRUCT") {
        current = parseConstructQueryWithErrors(errors);
      } else if (keyword == "DESCRIBE") {
        current = parseDescribeQueryWithErrors(errors);
      } else if (keyword == "ASK") {
        current = parseAskQueryWithError(errors);
      } else {
        if (!isUpdateKeyword(keyword)) {
          errorMessage(stringWithFormat("expected query method not found: %@", *token), errors);
          return false;
        }
        if (!allowUpdates) {
          errorMessage(stringWithFormat("Update operation %@ not allowed while parsing SPARQL Query",
                                        keyword),
                       errors);
          return false;
        }
        if (keyword == "LOAD") {
          current = parseLoadWithErrors(errors);
        } else if (keyword == "CLEAR" || keyword == "DROP") {
          current = parseClearOrDropWithErrors(errors);
        } else if (keyword == "CREATE") {
          current = parseCreateWithErrors(errors);
        } else if (keyword == "ADD") {
          current = parseAddWithErrors(errors);
        } else if (keyword == "COPY" || keyword == "MOVE") {
          current = parseCopyOrMoveWithErrors(errors);
        } else {
          current = parseInsertOrDeleteWithErrors(errors);
        }
      }
      if (!errors.empty()) return false;
      if (!current) {
        // A rule that gives nothing without a message must not end the parse quietly.
        errorMessage(stringWithFormat("Failed to parse operation at %@", *token), errors);
        return false;
      }
      // Called after every kind of operation, and its result replaces the operation's tree.
      current = parseValuesClauseForAlgebra(current, errors);
      if (!errors.empty()) return false;

      QVXSPARQLTokenPtr next = peekNextNonCommentToken();
      if (!errors.empty()) return false;
      if (!next) break;
      // For "A ; B", A moves to finished here and B stays in current until the loop ends. Clearing
      // current matters: after "A ;" it must be null, or the tail would be counted as another
      // operation.
      if (next->type() == T::SEMICOLON) {
        finished.push_back(std::move(current));
        current = nullptr;
        parseExpectedTokenOfType(T::SEMICOLON, errors);
        if (!errors.empty()) return false;
        // The semicolon is already taken, so the result is a sequence holding this one operation,
        // not the bare operation.
        if (!checkEOF) break;
        // An update request may declare prefixes and a base again before each operation.
        if (allowUpdates) {
          parsePrologueWithErrors(errors);
          if (!errors.empty()) return false;
        }
        continue;
      }
      if (checkEOF) {
        errorMessage(stringWithFormat("Found extra content after parsed query: %@", *next), errors);
        return false;
      }
      break;
    }
    // One operation without a semicolon is returned bare, one or more with a semicolon as a
    // sequence, and none as an empty sequence. The check for shared blanks runs only for
    // sequences, before the list is moved into the tree.
    if (!finished.empty()) {
      if (current) finished.push_back(std::move(current));
      if (!checkForSharedBlanksInPatterns(finished, errors)) return false;
      result = QVXTree::initWithType(kAlgebraSequence, std::move(finished));
    } else if (!current) {
      result = QVXTree::initWithType(kAlgebraSequence, {});
    } else {
      result = std::move(current);
    }
    return true;
  };

  bool ok = run();
  // A message can be recorded without any rule returning failure; it still fails the parse.
  if (ok && !errors.empty()) ok = false;
  activeErrors_ = nullptr;
  // The cached terms depend on this parse's base, so they are dropped together with the base they
  // were made for.
  iriCache_.clear();
  iriCacheBase_ = nullptr;
  seenAggregates_.resize(scopeDepth);
  aggregateSets_.resize(scopeDepth);
  if (!ok) {
    Error::set(error, std::string(kErrorDomain), 1, errors.front());
    return nullptr;
  }
  return result;
}

// ---- Token access.

void QVXSPARQLParser::recordLexerError(std::string message) {
  // Outside a parse there is no list to write to, so the first message is kept until
  // flushLexerError passes it on; later ones are dropped because the first names the cause.
  if (activeErrors_) {
    activeErrors_->push_back(std::move(message));
  } else if (!pendingLexerError_) {
    pendingLexerError_ = std::move(message);
  }
}

void QVXSPARQLParser::flushLexerError(QVXSPARQLErrorList& errors) {
  if (!pendingLexerError_) return;
  errors.push_back(std::move(*pendingLexerError_));
  pendingLexerError_.reset();
}

QVXSPARQLTokenPtr QVXSPARQLParser::lexerToken(bool take) {
  // Once the lexer has failed, every call gives null until setLexer is called. The lexer could
  // continue behind the error, but tokens from there would only cause misleading follow-up
  // messages.
  if (!lexer_ || lexerFailed_) return nullptr;
  Error error;
  QVXSPARQLTokenPtr token = take ? lexer_->getTokenWithError(&error) : lexer_->peekTokenWithError(&error);
  // Null alone also means a normal end of input, which leaves the error untouched; a filled domain
  // tells the two apart.
  if (!token && !error.domain().empty()) {
    // The rest of the input cannot be read: it ends here, and the parse has failed.
    lexerFailed_ = true;
    recordLexerError(error.description());
  }
  return token;
}

// Comments in front of the token are really taken from the lexer, while the token itself stays.
// Repeated calls therefore return the same token.
QVXSPARQLTokenPtr QVXSPARQLParser::peekNextNonCommentToken() {
  while (true) {
    QVXSPARQLTokenPtr token = lexerToken(false);
    if (!token || token->type() != T::COMMENT) return token;
    lexerToken(true);
  }
}

QVXSPARQLTokenPtr QVXSPARQLParser::nextNonCommentToken() {
  while (true) {
    QVXSPARQLTokenPtr token = lexerToken(true);
    if (!token || token->type() != T::COMMENT) return token;
  }
}

QVXSPARQLTokenPtr QVXSPARQLParser::expectedToken(const std::string& expected, QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = nextNonCommentToken();
  // Needed for calls made outside a parse, where a lexical error was stored rather than put in a
  // list. With the lexer failed, the "end of input" message below is skipped, since that error
  // already explains the missing token.
  flushLexerError(errors);
  // A token missing at the end is an error: cut-off text must not read as complete.
  if (!token && !lexerFailed_) {
    errorMessage(stringWithFormat("Expecting %@ but found end of input", expected), errors);
  }
  return token;
}

// The token is taken even when its type is wrong, so this cannot be used to try an alternative;
// parseOptionalTokenOfType leaves a mismatch unread.
QVXSPARQLTokenPtr QVXSPARQLParser::parseExpectedTokenOfType(QVXSPARQLTokenType type,
                                                            QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = expectedToken(QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(type)), errors);
  if (!token) return nullptr;
  if (token->type() != type) {
    return errorMessage(stringWithFormat("Expecting %@ but found %@",
                                         QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(type)), *token),
                        errors);
  }
  return token;
}

QVXSPARQLTokenPtr QVXSPARQLParser::parseExpectedTokenOfType(QVXSPARQLTokenType type,
                                                            std::string_view value,
                                                            QVXSPARQLErrorList& errors) {
  std::string name = QVXSPARQLToken::nameOfSPARQLTokenOfType(int64_t(type));
  QVXSPARQLTokenPtr token = expectedToken(stringWithFormat("%@['%@']", name, value), errors);
  if (!token) return nullptr;
  if (token->type() != type) {
    return errorMessage(stringWithFormat("Expecting %@['%@'] but found %@", name, value, *token), errors);
  }
  // The type is tested first, so this message appears only for the right kind of token with
  // another value. The comparison is exact, including case.
  if (token->value() != value) {
    return errorMessage(
        stringWithFormat("Expecting %@ value '%@' but found '%@'", name, value, token->value()), errors);
  }
  return token;
}

// Null means that the token is absent, the input has ended or the lexer has failed. The last case
// shows only in the recorded error, so a caller that must tell them apart checks the errors.
QVXSPARQLTokenPtr QVXSPARQLParser::parseOptionalTokenOfType(QVXSPARQLTokenType type) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!token || token->type() != type) return nullptr;
  return nextNonCommentToken();
}

QVXSPARQLTokenPtr QVXSPARQLParser::parseOptionalTokenOfType(QVXSPARQLTokenType type,
                                                            std::string_view value) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!token || token->type() != type || token->value() != value) return nullptr;
  return nextNonCommentToken();
}

bool QVXSPARQLParser::nextTokenIsOfType(QVXSPARQLTokenType type) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  return token && token->type() == type;
}

bool QVXSPARQLParser::nextTokenIsOfType(QVXSPARQLTokenType type, std::string_view value) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  return token && token->type() == type && token->value() == value;
}

// Returning a null pointer constant lets a rule report and leave in one statement, whatever
// pointer type it returns.
std::nullptr_t QVXSPARQLParser::errorMessage(std::string message, QVXSPARQLErrorList& errors) {
  // A lexer message recorded earlier came first.
  flushLexerError(errors);
  errors.push_back(std::move(message));
  return nullptr;
}

// ---- Nesting and aggregate placement.

QVXSPARQLParser::NestingGuard::NestingGuard(QVXSPARQLParser& parser, QVXSPARQLErrorList& errors)
    : parser_(parser), ok_(parser.nestingDepth_ < kMaximumNestingDepth) {
  // Counted even when the limit is reached, because the destructor always subtracts one. The test
  // above uses the depth before this step, so kMaximumNestingDepth guards may be alive at once and
  // the next one is refused. An error already in the list suppresses the message.
  ++parser_.nestingDepth_;
  if (!ok_ && errors.empty()) parser_.errorMessage("Query nesting too deep", errors);
}

QVXSPARQLParser::NestingGuard::~NestingGuard() { --parser_.nestingDepth_; }

// Saves the surrounding setting and restores it on destruction, so nested placements undo each
// other in reverse order, also when a rule returns early.
QVXSPARQLParser::AggregatePlacement::AggregatePlacement(QVXSPARQLParser& parser, bool allowed)
    : parser_(parser), saved_(parser.aggregatesAllowed_) {
  parser_.aggregatesAllowed_ = allowed;
}

QVXSPARQLParser::AggregatePlacement::~AggregatePlacement() { parser_.aggregatesAllowed_ = saved_; }

// ---- Prologue.

void QVXSPARQLParser::parsePrologueWithErrors(QVXSPARQLErrorList& errors) {
  // PREFIX and BASE may come in any order and number. The first other token is only peeked and
  // stays for the caller.
  while (true) {
    QVXSPARQLTokenPtr token = peekNextNonCommentToken();
    if (!token || token->type() != T::KEYWORD) return;
    if (token->value() == "PREFIX") {
      nextNonCommentToken();
      QVXSPARQLTokenPtr name = nextNonCommentToken();
      if (name) {
        auto args = name->args();
        // A declaration names a prefix with nothing after the colon. For ex:a the arguments are
        // "ex" and "a", and the non-empty second one is refused; an empty second one passes.
        if (args.size() > 2 || (args.size() == 2 && !args[1].empty())) {
          errorMessage(stringWithFormat("Expecting PNAME_NS in PREFIX declaration, but found PNAME_LN %@",
                                        joinedArguments(*name, ":")),
                       errors);
          return;
        }
      }
      // Nothing more is read when the name is missing, since the input has then ended or failed.
      QVXSPARQLTokenPtr iri = name ? nextNonCommentToken() : nullptr;
      if (!name || !iri) {
        errorMessage(stringWithFormat("Failed to parse PREFIX declaration (name: %@; iri: %@)", name, iri),
                     errors);
        return;
      }
      if (name->type() != T::PREFIXNAME || iri->type() != T::IRI) {
        errorMessage(stringWithFormat("Failed to parse PREFIX declaration (name: %@; iri: %@)", name, iri),
                     errors);
        return;
      }
      // A relative namespace is resolved against the base in force here.
      std::string namespaceIRI = iri->value();
      // If resolving fails, the text is kept as written. Because resolving happens now, a later
      // BASE does not change this prefix.
      if (auto resolved = BRVIRI::initWithValue(namespaceIRI, baseIRI_.get())) {
        namespaceIRI = resolved->value();
      }
      // Declaring a prefix again replaces its earlier namespace for the names that follow.
      namespaces_[name->value()] = std::move(namespaceIRI);
      continue;
    }
    if (token->value() == "BASE") {
      nextNonCommentToken();
      QVXSPARQLTokenPtr iri = nextNonCommentToken();
      flushLexerError(errors);
      if (!errors.empty()) return;
      if (!iri) {
        errorMessage("Failed to parse BASE declaration", errors);
        return;
      }
      if (iri->type() != T::IRI) {
        errorMessage(stringWithFormat("Expecting IRI in BASE declaration but found %@", *iri), errors);
        return;
      }
      // The old base is still in force during this call, so a relative IRI in BASE is resolved
      // against the previous one.
      BRVTermPtr term = tokenAsTerm(iri, errors);
      baseIRI_ = std::dynamic_pointer_cast<const BRVIRI>(term);
      if (!errors.empty()) return;
      continue;
    }
    return;
  }
}

// ---- Terms.

BRVTermPtr QVXSPARQLParser::tokenAsTerm(const QVXSPARQLTokenPtr& token, QVXSPARQLErrorList& errors) {
  // The caller has already taken the token. Strings and signs may read further tokens that belong
  // to the same term, so the lexer can stand behind more than this one token afterwards.
  flushLexerError(errors);
  if (!token) {
    errorMessage(stringWithFormat("unexpected token as term: %@ (near '%@')", nullptr,
                                  lexer_ ? lexer_->buffer() : std::string()),
                 errors);
    return nullptr;
  }
  auto iriFromText = [&](const std::string& text) -> BRVTermPtr {
    // Texts name the same IRIs again and again (predicates, prefixes); each is resolved once
    // per base.
    if (iriCacheBase_ != baseIRI_) {
      // A relative text means another IRI under a new base, so old entries would be wrong. The
      // test compares the base objects, not their text, and holding the old base keeps its address
      // from being reused.
      iriCache_.clear();
      iriCacheBase_ = baseIRI_;
    }
    if (auto found = iriCache_.find(text); found != iriCache_.end()) return found->second;
    BRVTermPtr iri = BRVIRI::initWithValue(text, baseIRI_.get());
    // A full cache takes no new entries and drops none; further IRIs are still created, just not
    // remembered. Failures are not stored.
    if (iri && iriCache_.size() < kIRICacheSize) iriCache_.emplace(text, iri);
    if (!iri) {
      errorMessage(stringWithFormat("Failed to create IRI with token %@ and base %@", *token, baseIRI_), errors);
    }
    return iri;
  };
  switch (token->type()) {
    case T::NIL:
      return BRVIRI::initWithValue(kRDFNil);
    case T::VAR:
      return BRVVariable::initWithValue(token->value());
    case T::IRI:
      return iriFromText(token->value());
    case T::ANON:
      return bnodeIDGenerator_(nullptr);
    case T::PREFIXNAME: {
      auto args = token->args();
      auto found = namespaces_.find(token->value());
      if (found == namespaces_.end()) {
        errorMessage(stringWithFormat("Use of undeclared prefix '%@' in PrefixName %@", token->value(),
                                      joinedArguments(*token, ":")),
                     errors);
        return nullptr;
      }
      // The name is expanded by plain joining: with ex bound to "urn:x:", ex:a gives "urn:x:a". A
      // name with an empty or absent local part is the namespace itself.
      std::string text = found->second;
      if (args.size() >= 2) text += args[1];
      return iriFromText(text);
    }
    case T::BNODE: {
      const std::string& label = token->value();
      return bnodeIDGenerator_(&label);
    }
    case T::STRING1D:
    case T::STRING1S:
    case T::STRING3D:
    case T::STRING3S: {
      // Only a peek, because a plain string ends here and the next token then belongs to the rule
      // that called.
      QVXSPARQLTokenPtr next = peekNextNonCommentToken();
      if (next && next->type() == T::HATHAT) {
        nextNonCommentToken();
        QVXSPARQLTokenPtr datatypeToken = nextNonCommentToken();
        flushLexerError(errors);
        if (!errors.empty()) return nullptr;
        // Only an IRI names a datatype.
        if (!datatypeToken || (datatypeToken->type() != T::IRI && datatypeToken->type() != T::PREFIXNAME)) {
          errorMessage(stringWithFormat("Expecting IRI or PNAME after ^^ but found %@", datatypeToken), errors);
          return nullptr;
        }
        // This nested call goes no deeper: the types let through above, IRI and PREFIXNAME, read
        // no further tokens.
        BRVTermPtr datatype = tokenAsTerm(datatypeToken, errors);
        if (!errors.empty() || !datatype) return nullptr;
        return BRVLiteral::initWithValueDatatype(token->value(), datatype->value());
      }
      if (next && next->type() == T::LANG) {
        nextNonCommentToken();
        return BRVLiteral::initWithValueLanguage(token->value(), next->value());
      }
      return BRVLiteral::initWithValue(token->value());
    }
    case T::KEYWORD:
      // The keyword "a" stands for rdf:type and arrives in upper case. Other keywords fall through
      // to the error at the end.
      if (token->value() == "A") return BRVIRI::initWithValue(kRDFType);
      break;
    case T::BOOLEAN:
      return BRVLiteral::initWithValueDatatype(token->value(), std::string(kXSD) + "boolean");
    case T::DECIMAL:
      return BRVLiteral::initWithValueDatatype(token->value(), std::string(kXSD) + "decimal");
    case T::DOUBLE:
      return BRVLiteral::initWithValueDatatype(token->value(), std::string(kXSD) + "double");
    case T::INTEGER:
      return BRVLiteral::initWithValueDatatype(token->value(), std::string(kXSD) + "integer");
    case T::PLUS:
    case T::MINUS: {
      const bool plus = token->type() == T::PLUS;
      // The number is a token of its own, so it is taken before its type is known and is gone even
      // if it turns out not to be a number.
      QVXSPARQLTokenPtr number = nextNonCommentToken();
      flushLexerError(errors);
      if (!errors.empty()) return nullptr;
      const char* datatype = nullptr;
      if (number) {
        switch (number->type()) {
          case T::INTEGER: datatype = "integer"; break;
          case T::DECIMAL: datatype = "decimal"; break;
          case T::DOUBLE: datatype = "double"; break;
          default: break;
        }
      }
      if (!datatype) {
        errorMessage(stringWithFormat(plus ? "Expecting numeric value after PLUS but found: %@"
                                           : "Expecting numeric value after MINUS but found: %@",
                                      number),
                     errors);
        return nullptr;
      }
      // The sign becomes part of the literal's text: MINUS followed by INTEGER 5 gives "-5" as an
      // integer, and a plus is kept as well.
      return BRVLiteral::initWithValueDatatype((plus ? "+" : "-") + number->value(),
                                               std::string(kXSD) + datatype);
    }
    default:
      break;
  }
  errorMessage(stringWithFormat("unexpected token as term: %@ (near '%@')", *token,
                                lexer_ ? lexer_->buffer() : std::string()),
               errors);
  return nullptr;
}

// ---- Aggregate scopes.

void QVXSPARQLParser::beginQueryScope() {
  // The flag stack and the set stack grow and shrink together, so the top of each describes the
  // same query.
  seenAggregates_.push_back(false);
  aggregateSets_.emplace_back();
}

void QVXSPARQLParser::endQueryScope() {
  if (seenAggregates_.empty()) return;
  seenAggregates_.pop_back();
  aggregateSets_.pop_back();
}

void QVXSPARQLParser::addSeenAggregate(QVXTreePtr aggregate) {
  if (seenAggregates_.empty()) return;
  // Goes to the innermost scope only, so an aggregate in a subquery does not mark the query around
  // it.
  aggregateSets_.back().insert(std::move(aggregate));
  seenAggregates_.back() = true;
}

bool QVXSPARQLParser::currentQuerySeenAggregates() const {
  return !seenAggregates_.empty() && seenAggregates_.back();
}

// Sets the flag without storing an aggregate, so a true flag does not mean that the set has
// entries.
void QVXSPARQLParser::setCurrentQuerySeenAggregates() {
  if (!seenAggregates_.empty()) seenAggregates_.back() = true;
}

// Gives a copy, which stays usable after endQueryScope. No value means that no scope is open,
// while an empty set means an open scope with no stored aggregates.
std::optional<QVXTreeSet> QVXSPARQLParser::aggregatesForCurrentQuery() const {
  if (aggregateSets_.empty()) return std::nullopt;
  return aggregateSets_.back();
}

// ---- Node helpers.

QVXTreePtr QVXSPARQLParser::nodeWithTerm(BRVTermPtr term) {
  // The term is carried as the node's value, and the node has no children.
  return QVXTree::initWithTypeValue(kTreeNode, std::move(term), {});
}

QVXTreePtr QVXSPARQLParser::listWithNodes(QVXTreeList nodes) {
  return QVXTree::initWithType(kTreeList, std::move(nodes));
}
