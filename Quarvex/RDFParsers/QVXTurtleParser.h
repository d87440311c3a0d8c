#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVPluginClass.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/Serializers/BRVRDFParser.h"

inline constexpr const char* kQVXTurtleParserErrorDomain = "us.ombrel.sparql.turtle.parser";

// Makes the blank nodes of one parse. Called with a label written in the document it returns
// the node for that label; called with null it returns a fresh node.
using QVXBlankNodeIDGenerator = std::function<std::shared_ptr<const BRVBlank>(const std::string*)>;

// Reads Turtle from the tokens of a QVXSPARQLLexer by recursive descent with one token of
// lookahead and hands each triple to the callback the moment it is complete. Nothing is kept:
// a file is read incrementally when the lexer reads a file descriptor.
//
// Errors go into a list that every rule appends to; once it is non-empty every rule returns
// at once. The reader's own errors have the domain kQVXTurtleParserErrorDomain and the codes
// 0 (a directive or an IRI cannot be formed), 1 (an expected token or term is missing; input
// that ends early also carries "line" and "column"), 2 (undeclared prefix, user info
// "prefix") and 3 (a token that cannot stand where it stands). Lexer errors are kept as the
// lexer made them.
//
// One reader serves one parse on one thread.
class QVXTurtleParser final : public BRVRDFParser {
 public:
  using ErrorList = std::vector<Error>;

  // Plug-in metadata.
  static uint32_t interfaceVersion() { return 0; }
  static const BRVProtocolSet& implementedProtocols();
  static const BRVPluginClassMap& classesImplementingProtocols();
  static const BRVStringSet& handledParserMediaTypes();
  static const BRVStringSet& handledFileExtensions();
  static const BRVPluginClass& plugin();
  const BRVPluginClass& pluginClass() const override { return plugin(); }

  // No lexer (so no input) and no base; a fresh blank-node generator counting from 0.
  QVXTurtleParser();
  // Reads the lexer's tokens; IRIs are resolved against `base` (none: taken as written).
  QVXTurtleParser(QVXSPARQLLexer lexer, std::shared_ptr<const BRVIRI> base);
  // Reads UTF-8 text; bytes that are not UTF-8 make the parse fail.
  QVXTurtleParser(std::string_view data, std::shared_ptr<const BRVIRI> base);

  static std::unique_ptr<QVXTurtleParser> init() { return std::make_unique<QVXTurtleParser>(); }
  static std::unique_ptr<QVXTurtleParser> initWithLexer(QVXSPARQLLexer lexer,
                                                        std::shared_ptr<const BRVIRI> base) {
    return std::make_unique<QVXTurtleParser>(std::move(lexer), std::move(base));
  }
  static std::unique_ptr<QVXTurtleParser> initWithData(std::string_view data,
                                                       std::shared_ptr<const BRVIRI> base) {
    return std::make_unique<QVXTurtleParser>(data, std::move(base));
  }

  // BRVRDFParser: keeps the callback and parses. True when the whole input was read;
  // otherwise false with the first error in `error`. Triples completed before an error have
  // reached the callback.
  bool enumerateTriplesWithBlock(const BRVTripleBlock& block, Error* error) override;
  // The parse loop. Without an error place a failure logs "Errors: %@" with the whole list.
  bool parseWithError(Error* error);

  // Grammar rules. Each appends to `errors` when it fails.
  bool parseTriplesWithErrors(ErrorList& errors);
  BRVTermPtr parseSubjectWithErrors(ErrorList& errors);
  bool parsePredicateObjectListForSubject(const BRVTermPtr& subject, ErrorList& errors);
  BRVTermPtr parseVerbWithErrors(ErrorList& errors);
  BRVTermPtr parsePredicateWithErrors(ErrorList& errors);
  bool parseObjectListForSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                 ErrorList& errors);
  BRVTermPtr parseObjectForSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                   ErrorList& errors);
  BRVTermPtr parseBlankNodePropertyListWithErrors(ErrorList& errors);
  BRVTermPtr parseCollectionWithErrors(ErrorList& errors);
  BRVTermPtr parseTermWithErrors(ErrorList& errors);
  bool emitSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                   const BRVTermPtr& object);

  // Term rules.
  // Whether the token can start a term in object position.
  static bool tokenIsTerm(const QVXSPARQLToken* token);
  // The term of one token; may take further tokens (a datatype, a language tag, the number
  // after a sign).
  BRVTermPtr tokenAsTerm(const QVXSPARQLTokenPtr& token, ErrorList& errors);
  // Through the IRI cache: with a base, the string resolved against it (IRIs that begin with
  // "http://" are taken as written); without one, the string as written. Null when
  // resolution fails.
  std::shared_ptr<const BRVIRI> iriFromString(const std::string& string,
                                              const std::shared_ptr<const BRVIRI>& base);

  // Token operations; comment tokens are skipped.
  QVXSPARQLTokenPtr peekNextNonCommentTokenWithError(Error* error);
  QVXSPARQLTokenPtr nextNonCommentTokenWithError(Error* error);
  QVXSPARQLTokenPtr parseExpectedTokenOfType(QVXSPARQLTokenType type, ErrorList& errors);
  QVXSPARQLTokenPtr parseExpectedTokenOfType(QVXSPARQLTokenType type, std::string_view value,
                                             ErrorList& errors);
  QVXSPARQLTokenPtr parseOptionalTokenOfType(QVXSPARQLTokenType type, Error* error);
  QVXSPARQLTokenPtr parseOptionalTokenOfType(QVXSPARQLTokenType type, std::string_view value,
                                             Error* error);
  // Appends an error of the reader's domain; user info is `userInfo` plus "description".
  std::nullptr_t errorCode(long code, std::string message, Error::UserInfo userInfo,
                           ErrorList& errors);

  // Fields.
  bool verbose() const { return verbose_; }
  void setVerbose(bool verbose) { verbose_ = verbose; }
  std::shared_ptr<const BRVIRI> baseURI() const override { return baseURI_; }
  void setBaseURI(std::shared_ptr<const BRVIRI> baseURI) override { baseURI_ = std::move(baseURI); }
  QVXSPARQLLexer& lexer() { return lexer_; }
  void setLexer(QVXSPARQLLexer lexer) { lexer_ = std::move(lexer); }
  std::vector<BRVObjectPtr>& stack() { return stack_; }
  // Prefix (without ":") to namespace IRI, as resolved where the prefix was declared.
  QVXSPARQLPrefixMap& namespaces() { return namespaces_; }
  const std::shared_ptr<const BRVIRI>& baseIRI() const { return baseIRI_; }
  void setBaseIRI(std::shared_ptr<const BRVIRI> baseIRI) { baseIRI_ = std::move(baseIRI); }
  const QVXBlankNodeIDGenerator& bnodeIDGenerator() const { return bnodeIDGenerator_; }
  void setBnodeIDGenerator(QVXBlankNodeIDGenerator generator) {
    bnodeIDGenerator_ = std::move(generator);
  }
  const BRVTripleBlock& tripleBlock() const { return tripleBlock_; }
  void setTripleBlock(BRVTripleBlock block) { tripleBlock_ = std::move(block); }

  // The generator a new reader starts with: fresh nodes are b1, b2, ...; a written label
  // keeps its text, except that labels of the form "b…b<digit>…" get one more "b" in front,
  // so that no written label can name a fresh node.
  static QVXBlankNodeIDGenerator newBlankNodeIDGenerator();

 private:
  // 32 sets of two IRI terms, keyed by the string and the base it was resolved against;
  // the entry used less recently of a set makes room.
  class IRICache {
   public:
    const std::shared_ptr<const BRVIRI>* find(std::string_view string, const BRVIRI* base,
                                              size_t hash);
    void insert(std::string_view string, const std::shared_ptr<const BRVIRI>& base, size_t hash,
                std::shared_ptr<const BRVIRI> term);
    static size_t hashOf(std::string_view string, const BRVIRI* base);

   private:
    struct Entry {
      size_t hash = 0;
      std::string key;
      std::shared_ptr<const BRVIRI> base;  // kept, so that its address names it
      std::shared_ptr<const BRVIRI> term;
    };
    static constexpr size_t kSets = 32;
    std::array<std::array<Entry, 2>, kSets> sets_;
    std::array<uint8_t, kSets> older_{};
  };

  // PREFIX (true) or BASE, the keyword not yet taken.
  bool parseDirective(bool prefix, ErrorList& errors);
  BRVTermPtr literalWithLexicalForm(std::string lexical, ErrorList& errors);
  BRVTermPtr typedLiteral(const std::string& lexical, const std::string& datatype);
  std::shared_ptr<const BRVBlank> freshBlankNode() { return bnodeIDGenerator_(nullptr); }
  // The error for input that ends where `expected` must come.
  std::nullptr_t endOfInput(std::string_view expected, ErrorList& errors);
  // "line" and "column" of where the lexer stands.
  Error::UserInfo positionInfo() const;
  // The next token, the lexer's error appended to `errors`; peek's token stays valid until
  // the lexer moves on.
  const QVXSPARQLToken* peek(ErrorList& errors);
  QVXSPARQLTokenPtr next(ErrorList& errors);
  void takeLexerError(ErrorList& errors);
  const BRVTermPtr& constantIRI(BRVTermPtr& slot, const std::string& iri);

  IRICache iriCache_;
  bool verbose_ = false;
  std::shared_ptr<const BRVIRI> baseURI_;
  QVXSPARQLLexer lexer_;
  std::vector<BRVObjectPtr> stack_;
  QVXSPARQLPrefixMap namespaces_;
  std::shared_ptr<const BRVIRI> baseIRI_;
  QVXBlankNodeIDGenerator bnodeIDGenerator_;
  BRVTripleBlock tripleBlock_;
  // rdf:type, rdf:first, rdf:rest and rdf:nil, looked up once per reader.
  BRVTermPtr rdfType_, rdfFirst_, rdfRest_, rdfNil_;
  // Whether the latest "[" was closed at once: the split form of "[]".
  bool lastPropertyListWasEmpty_ = false;
  // Open collections and blank-node property lists: each is a level of recursion.
  size_t nesting_ = 0;
  Error lexerError_;
  std::string iriScratch_;
};
