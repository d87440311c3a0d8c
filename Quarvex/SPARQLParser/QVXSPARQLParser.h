#pragma once

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTerm.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXBlankNodeIDGenerator.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "Quarvex/SPARQLParser/QVXSPARQLToken.h"
#include "Quarvex/Trees/QVXTree.h"

// The messages of one parse, in the order they were recorded. A rule that fails appends
// one and returns null; a parse has failed as soon as the list is not empty, and the
// error object reports the first message.
using QVXSPARQLErrorList = std::vector<std::string>;

// Aggregate expression to the internal variable that stands for it above the grouping.
using QVXAggregateMapping =
    tsl::ordered_map<QVXTreePtr, std::shared_ptr<const BRVVariable>, QVXTreeHash, QVXTreeEqual>;

// SPARQL 1.1 query and update text to algebra trees: a recursive-descent parser over the
// tokens of QVXSPARQLLexer with one token of lookahead. One object holds the state of a
// parse; every grammar rule is a method named after the production it reads. Rules take
// the parse's error list and return a node, or null after recording a message.
//
// A parser serves one parse at a time; it may run several parses one after another (the
// blank-node numbering continues).
class QVXSPARQLParser {
 public:
  static constexpr std::string_view kErrorDomain = "us.ombrel.sparql.query-parser";
  // Deeper nesting of groups, brackets, collections or paths fails with
  // "Query nesting too deep" rather than running out of stack.
  static constexpr size_t kMaximumNestingDepth = 128;

  QVXSPARQLParser();
  QVXSPARQLParser(std::shared_ptr<QVXSPARQLLexer> lexer, std::shared_ptr<const BRVIRI> base);
  QVXSPARQLParser(const QVXSPARQLParser&) = delete;
  QVXSPARQLParser& operator=(const QVXSPARQLParser&) = delete;

  // ---- Entry points. The text's \uXXXX escapes are turned into characters first. The
  // prefixes declared before the parse stopped are added to `prefixes` (when given), also
  // on failure.
  // A query or an update.
  QVXTreePtr parseSPARQLOperation(std::string_view text, std::string_view baseURI,
                                  QVXSPARQLPrefixMap* prefixes, Error* error);
  // A query; update operations are refused.
  QVXTreePtr parseSPARQLQuery(std::string_view text, std::string_view baseURI,
                              QVXSPARQLPrefixMap* prefixes, Error* error);
  // An update request (query forms are accepted too).
  QVXTreePtr parseSPARQLUpdate(std::string_view text, std::string_view baseURI,
                               QVXSPARQLPrefixMap* prefixes, Error* error);
  // Over a lexer the caller keeps; without checkEOF the parse stops after the first ";"
  // and leaves the rest of the input in the lexer.
  QVXTreePtr parseSPARQLQueryFromLexer(std::shared_ptr<QVXSPARQLLexer> lexer,
                                       std::string_view baseURI, bool checkEOF, Error* error);
  QVXTreePtr parseSPARQLUpdateFromLexer(std::shared_ptr<QVXSPARQLLexer> lexer,
                                        std::string_view baseURI, bool checkEOF, Error* error);
  // The driver: prologue, operations separated by ";", trailing VALUES, shared blank nodes.
  QVXTreePtr parseCheckingEOF(bool checkEOF, bool allowUpdates, Error* error);

  // The text with every \uXXXX escape (four hexadecimal digits) replaced by its UTF-16
  // code unit, everywhere; all other text is left alone.
  static std::u16string stringByReplacingUnicodeEscapes(std::string_view text);

  // ---- State.
  const std::shared_ptr<QVXSPARQLLexer>& lexer() const { return lexer_; }
  void setLexer(std::shared_ptr<QVXSPARQLLexer> lexer);
  // Prefix to namespace IRI, as declared by PREFIX in the current parse.
  const QVXSPARQLPrefixMap& namespaces() const { return namespaces_; }
  void setNamespaces(QVXSPARQLPrefixMap namespaces) { namespaces_ = std::move(namespaces); }
  const std::shared_ptr<const BRVIRI>& baseIRI() const { return baseIRI_; }
  void setBaseIRI(std::shared_ptr<const BRVIRI> base) { baseIRI_ = std::move(base); }
  const QVXBlankNodeIDGenerator& bnodeIDGenerator() const { return bnodeIDGenerator_; }
  void setBnodeIDGenerator(QVXBlankNodeIDGenerator generator) { bnodeIDGenerator_ = std::move(generator); }
  // The aggregate scope stacks, one entry per open query scope (innermost last).
  const std::vector<bool>& seenAggregates() const { return seenAggregates_; }
  const std::vector<QVXTreeSet>& aggregateSets() const { return aggregateSets_; }

  // ---- Token access. The lexer's own error, when it cannot read on, is recorded as the
  // parse's message and reads as the end of input from then on.
  QVXSPARQLTokenPtr peekNextNonCommentToken();
  QVXSPARQLTokenPtr nextNonCommentToken();
  // Consumes the next token and returns it when it has the kind, else null with a message (at
  // the end of input: "Expecting %@ but found end of input").
  QVXSPARQLTokenPtr parseExpectedTokenOfType(QVXSPARQLTokenType type, QVXSPARQLErrorList& errors);
  QVXSPARQLTokenPtr parseExpectedTokenOfType(QVXSPARQLTokenType type, std::string_view value,
                                             QVXSPARQLErrorList& errors);
  // Consumes the next token only when it matches.
  QVXSPARQLTokenPtr parseOptionalTokenOfType(QVXSPARQLTokenType type);
  QVXSPARQLTokenPtr parseOptionalTokenOfType(QVXSPARQLTokenType type, std::string_view value);
  // Whether the next token has the kind (and value). Nothing is consumed.
  bool nextTokenIsOfType(QVXSPARQLTokenType type);
  bool nextTokenIsOfType(QVXSPARQLTokenType type, std::string_view value);

  // ---- Errors. Appends the message and returns null.
  std::nullptr_t errorMessage(std::string message, QVXSPARQLErrorList& errors);

  // ---- Nesting. Every rule that can recurse into itself through brackets (groups,
  // expressions, paths, collections, blank-node property lists) holds a guard while it
  // runs; a guard that is not `ok()` has recorded "Query nesting too deep".
  class NestingGuard {
   public:
    NestingGuard(QVXSPARQLParser& parser, QVXSPARQLErrorList& errors);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool ok() const { return ok_; }

   private:
    QVXSPARQLParser& parser_;
    bool ok_;
  };

  // ---- Where aggregates may stand: the projection, HAVING and ORDER BY of a query allow
  // them, group patterns (WHERE, EXISTS, FILTER and BIND inside them) and GROUP BY do not.
  // The aggregate rule refuses an aggregate where none is allowed.
  bool aggregatesAllowed() const { return aggregatesAllowed_; }
  class AggregatePlacement {
   public:
    AggregatePlacement(QVXSPARQLParser& parser, bool allowed);
    ~AggregatePlacement();
    AggregatePlacement(const AggregatePlacement&) = delete;
    AggregatePlacement& operator=(const AggregatePlacement&) = delete;

   private:
    QVXSPARQLParser& parser_;
    bool saved_;
  };

  // ---- Prologue and terms.
  void parsePrologueWithErrors(QVXSPARQLErrorList& errors);
  // The term of a consumed token; reads the tokens that belong to it (datatype or language
  // after a string, the number after a sign).
  BRVTermPtr tokenAsTerm(const QVXSPARQLTokenPtr& token, QVXSPARQLErrorList& errors);

  // ---- Aggregate scopes.
  void beginQueryScope();
  void endQueryScope();
  void addSeenAggregate(QVXTreePtr aggregate);
  bool currentQuerySeenAggregates() const;
  // Marks the current scope aggregated (a GROUP BY condition was read).
  void setCurrentQuerySeenAggregates();
  // A copy of the current scope's aggregates; none without an open scope.
  std::optional<QVXTreeSet> aggregatesForCurrentQuery() const;

  // ---- Node helpers.
  // A TreeNode holding the term.
  static QVXTreePtr nodeWithTerm(BRVTermPtr term);
  // A TreeList of the nodes.
  static QVXTreePtr listWithNodes(QVXTreeList nodes);

  // =====================================================================================
  // Grammar rules, grouped by the parts of the grammar they read.

  // ---- Query forms.
  QVXTreePtr parseSelectQueryWithError(QVXSPARQLErrorList& errors);
  QVXTreePtr parseSubSelectWithError(QVXSPARQLErrorList& errors);
  QVXTreePtr parseConstructQueryWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseConstructTemplateWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseDescribeQueryWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseAskQueryWithError(QVXSPARQLErrorList& errors);
  // The dataset node [TreeSet default graphs, TreeSet named graphs]; null both when no
  // clause is present and on failure (the error list tells them apart).
  QVXTreePtr parseDatasetClausesWithErrors(QVXSPARQLErrorList& errors);
  // The algebra joined with the data block when VALUES follows, else the algebra.
  QVXTreePtr parseValuesClauseForAlgebra(QVXTreePtr algebra, QVXSPARQLErrorList& errors);

  // ---- Solution modifiers, constraints and aggregate rewriting. `projection` is null
  // for SELECT *, CONSTRUCT and DESCRIBE.
  QVXTreePtr parseSolutionModifierForAlgebra(QVXTreePtr algebra, const QVXTreeList* projection,
                                             bool distinct, QVXSPARQLErrorList& errors);
  QVXTreePtr parseGroupConditionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseOrderConditionAscending(bool& ascending, QVXSPARQLErrorList& errors);
  QVXTreePtr parseConstraintWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseFunctionCallWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr rewriteTree(const QVXTreePtr& tree, const QVXAggregateMapping& mapping,
                         QVXSPARQLErrorList& errors);
  QVXTreePtr rewriteAlgebra(QVXTreePtr algebra, const QVXTreeList& projection,
                            const QVXAggregateMapping& mapping, QVXSPARQLErrorList& errors);

  // ---- Projection, grouping and BIND checks; each gives its argument back or null.
  QVXTreePtr algebraVerifyingProjectionAndGroupingInAlgebra(QVXTreePtr project,
                                                           QVXSPARQLErrorList& errors);
  QVXTreePtr algebraVerifyingExtend(QVXTreePtr algebra, QVXSPARQLErrorList& errors);

  // ---- Graph management updates.
  QVXTreePtr parseLoadWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseClearOrDropWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseCreateWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseAddWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseCopyOrMoveWithErrors(QVXSPARQLErrorList& errors);

  // ---- Data and pattern updates.
  // INSERT DATA, DELETE DATA, DELETE WHERE and the modify forms that begin with a verb.
  QVXTreePtr parseInsertOrDeleteWithErrors(QVXSPARQLErrorList& errors);
  // `verb` is null, "INSERT" or "DELETE" (already read).
  QVXTreePtr parseModifyWithParsedVerb(const std::string* verb, QVXSPARQLErrorList& errors);
  // Called after DELETE WHERE has been read.
  QVXTreePtr parseDeleteWhereWithErrors(QVXSPARQLErrorList& errors);
  // The USING list; null when there is no USING clause or on failure.
  QVXTreePtr parseUsingClausesWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseQuadPatternWithDefaultGraph(const BRVTermPtr& graph, QVXSPARQLErrorList& errors);
  QVXTreePtr parseQuadDataWithErrors(QVXSPARQLErrorList& errors);
  std::optional<QVXTreeList> parseQuadsWithErrors(QVXSPARQLErrorList& errors);

  // ---- Group graph patterns.
  QVXTreePtr parseGroupGraphPatternWithError(QVXSPARQLErrorList& errors);
  QVXTreePtr parseGroupGraphPatternSubWithError(QVXSPARQLErrorList& errors);
  QVXTreePtr treeByParsingGraphPatternNotTriplesWithError(QVXSPARQLErrorList& errors);
  QVXTreePtr parseBindWithErrors(QVXSPARQLErrorList& errors);
  // The elements of a group, in text order, folded into one tree.
  QVXTreePtr reorderTrees(const QVXTreeList& trees, QVXSPARQLErrorList& errors);
  // False after recording a message when a blank node occurs in two of the trees.
  bool checkForSharedBlanksInPatterns(const QVXTreeList& patterns, QVXSPARQLErrorList& errors);

  // ---- Triples, property lists, collections and nodes. The path variant reads group
  // patterns and CONSTRUCT templates, the plain variant update templates. Rules with an
  // out-parameter hand back the node standing for the term and return the triples they
  // generated.
  static bool tokenIsTerm(const QVXSPARQLToken* token);
  static bool tokenIsVarOrTerm(const QVXSPARQLToken* token);
  static bool tokenIsVerb(const QVXSPARQLToken* token);
  QVXTreePtr parseVarOrTermWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseVarOrIRIWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseVarWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseVerbWithErrors(QVXSPARQLErrorList& errors);
  std::optional<QVXTreeList> triplesByParsingTriplesTemplateWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr triplesByParsingTriplesBlockWithErrors(QVXSPARQLErrorList& errors);
  std::optional<QVXTreeList> triplesArrayByParsingTriplesSameSubjectWithErrors(QVXSPARQLErrorList& errors);
  std::optional<QVXTreeList> triplesArrayByParsingTriplesSameSubjectPathWithErrors(
      QVXSPARQLErrorList& errors);
  QVXTreePtr parsePropertyListForSubject(const QVXTreePtr& subject, QVXSPARQLErrorList& errors);
  QVXTreePtr parsePropertyListPathForSubject(const QVXTreePtr& subject, QVXSPARQLErrorList& errors);
  QVXTreePtr parsePropertyListNotEmptyForSubject(const QVXTreePtr& subject, QVXSPARQLErrorList& errors);
  QVXTreePtr parsePropertyListPathNotEmptyForSubject(const QVXTreePtr& subject,
                                                     QVXSPARQLErrorList& errors);
  QVXTreePtr parseVerbPathWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseVerbSimpleWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseObjectListAsNodes(std::vector<BRVTermPtr>& objects, QVXSPARQLErrorList& errors);
  QVXTreePtr parseObjectListPathAsNodes(QVXTreeList& objects, QVXSPARQLErrorList& errors);
  QVXTreePtr parseObjectAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseObjectPathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseGraphNodeAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseGraphNodePathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseTriplesNodeAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseTriplesNodePathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseBlankNodePropertyListAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr parseBlankNodePropertyListPathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr triplesByParsingCollectionAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  QVXTreePtr triplesByParsingCollectionPathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors);
  // TreeList of triple nodes and triple items to an AlgebraBGP of TreeTriple and TreePath.
  static QVXTreePtr reduceTriplePaths(const QVXTreePtr& triples);

  // ---- Property paths.
  QVXTreePtr parsePathWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathAlternativeWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathSequenceWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathEltOrInverseWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathEltWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathPrimaryWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathNegatedPropertySetWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePathOneInPropertySetWithErrors(QVXSPARQLErrorList& errors);

  // ---- Inline data and expression lists.
  QVXTreePtr parseInlineDataWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseDataBlockWithErrors(QVXSPARQLErrorList& errors);
  // The values of one row in order; a null entry stands for UNDEF.
  std::optional<QVXTreeList> parseDataBlockValuesWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseExpressionListWithErrors(QVXSPARQLErrorList& errors);

  // ---- Expressions.
  QVXTreePtr parseExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseConditionalOrExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseConditionalAndExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseValueLogicalWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseRelationalExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseNumericExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseAdditiveExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseMultiplicativeExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseUnaryExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parsePrimaryExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseBrackettedExpressionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseIRIOrFunctionWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseIRIWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseBuiltInCallWithErrors(QVXSPARQLErrorList& errors);
  QVXTreePtr parseAggregateWithErrors(QVXSPARQLErrorList& errors);

 private:
  QVXTreePtr parseWithText(std::string_view text, std::string_view baseURI,
                           QVXSPARQLPrefixMap* prefixes, bool allowUpdates, Error* error);
  QVXSPARQLTokenPtr lexerToken(bool take);
  // The next token; at the end of input null after recording that `expected` is missing.
  QVXSPARQLTokenPtr expectedToken(const std::string& expected, QVXSPARQLErrorList& errors);
  void recordLexerError(std::string message);
  void flushLexerError(QVXSPARQLErrorList& errors);
  QVXTreePtr triplesBlockWithErrors(bool path, QVXSPARQLErrorList& errors);
  QVXTreePtr parseSelectWithErrors(bool topLevel, QVXSPARQLErrorList& errors);
  // The projection items of a SELECT clause; none for "*". `checked`: the top-level checks
  // (no variable twice, not empty).
  bool parseProjectionWithErrors(bool checked, std::optional<QVXTreeList>& projection, QVXSPARQLErrorList& errors);
  // FROM or USING clauses: the dataset node, or null.
  QVXTreePtr parseGraphClausesWithKeyword(std::string_view keyword, QVXSPARQLErrorList& errors);
  // False after recording the message when a statement of the items holds a blank node.
  bool checkNoBlankNodesInItems(const QVXTreeList& items, const char* message, QVXSPARQLErrorList& errors);

  std::shared_ptr<QVXSPARQLLexer> lexer_;
  QVXSPARQLPrefixMap namespaces_;
  std::shared_ptr<const BRVIRI> baseIRI_;
  QVXBlankNodeIDGenerator bnodeIDGenerator_;
  std::vector<bool> seenAggregates_;
  std::vector<QVXTreeSet> aggregateSets_;

  // The error list of the running driver, where the lexer's messages go.
  QVXSPARQLErrorList* activeErrors_ = nullptr;
  // A lexer message recorded while no list was at hand.
  std::optional<std::string> pendingLexerError_;
  // Set once the lexer failed: the input ends there.
  bool lexerFailed_ = false;
  size_t nestingDepth_ = 0;
  // IRI text to its term, resolved against iriCacheBase_; emptied when the base changes and
  // after each parse.
  static constexpr size_t kIRICacheSize = 4096;
  std::unordered_map<std::string, BRVTermPtr> iriCache_;
  std::shared_ptr<const BRVIRI> iriCacheBase_;
  bool aggregatesAllowed_ = false;
};
