/*
 * Builds trees by recursive descent for property paths and for VALUES data. A path runs down one
 * method per precedence level, pathLevel loops over operands where a separator joins them, and
 * parentheses lead back to the top. A VALUES block becomes a kTreeResultSet with one kTreeResult
 * per row, whether it stands in a group or after a whole query. The methods share the parser's
 * token stream and the caller's error list; failure is null, or nullopt for a list of values.
 */
#include "Brevane/BRVIRI.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"
#include "Quarvex/Trees/QVXValuesRow.h"

// Property paths and VALUES data blocks.

namespace {

using T = QVXSPARQLTokenType;

constexpr std::string_view kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

QVXTreePtr rdfTypeNode() { return QVXSPARQLParser::nodeWithTerm(BRVIRI::initWithValue(std::string(kRDFType))); }

// A left-associative path level: operands joined by `separator` into nodes of `type`.
QVXTreePtr pathLevel(QVXSPARQLParser& parser, QVXTreePtr (QVXSPARQLParser::*operand)(QVXSPARQLErrorList&),
                     T separator, const QVXTreeTypeName& type, QVXSPARQLErrorList& errors) {
  QVXTreePtr result = (parser.*operand)(errors);
  if (!errors.empty() || !result) return nullptr;
  while (parser.parseOptionalTokenOfType(separator)) {
    QVXTreePtr next = (parser.*operand)(errors);
    if (!errors.empty() || !next) return nullptr;
    // The tree so far becomes the left child: a/b/c gives (a/b) first and then ((a/b)/c). A lone
    // operand never gets here and is returned without a node of `type`.
    result = QVXTree::initWithType(type, {std::move(result), std::move(next)});
  }
  return errors.empty() ? result : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Property paths. Precedence from loosest to tightest: alternative, sequence, inverse,
// modifier, primary; parentheses make no node.

QVXTreePtr QVXSPARQLParser::parsePathWithErrors(QVXSPARQLErrorList& errors) {
  // Parentheses re-enter the grammar here, so each nested path takes the guard before it recurses
  // further.
  NestingGuard guard(*this, errors);
  if (!guard.ok()) return nullptr;
  return parsePathAlternativeWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parsePathAlternativeWithErrors(QVXSPARQLErrorList& errors) {
  return pathLevel(*this, &QVXSPARQLParser::parsePathSequenceWithErrors, T::OR, kPathOr, errors);
}

QVXTreePtr QVXSPARQLParser::parsePathSequenceWithErrors(QVXSPARQLErrorList& errors) {
  return pathLevel(*this, &QVXSPARQLParser::parsePathEltOrInverseWithErrors, T::SLASH, kPathSequence, errors);
}

// "^" applies to the element with its modifier: ^p* is the inverse of p*.
QVXTreePtr QVXSPARQLParser::parsePathEltOrInverseWithErrors(QVXSPARQLErrorList& errors) {
  // One ^ is taken here. A second needs parentheses, as in ^(^p), because the levels below read ^
  // only inside a negated set.
  bool inverse = parseOptionalTokenOfType(T::HAT) != nullptr;
  QVXTreePtr element = parsePathEltWithErrors(errors);
  if (!errors.empty() || !element) return nullptr;
  return inverse ? QVXTree::initWithType(kPathInverse, {std::move(element)}) : element;
}

// Modifiers stack only through parentheses: in (p*)+ the primary is p*, which is then wrapped as
// one-or-more.
QVXTreePtr QVXSPARQLParser::parsePathEltWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr primary = parsePathPrimaryWithErrors(errors);
  if (!errors.empty() || !primary) return nullptr;
  // At most one modifier; a second one stays for the rule that follows.
  if (parseOptionalTokenOfType(T::QUESTION)) return QVXTree::initWithType(kPathZeroOrOne, {std::move(primary)});
  if (parseOptionalTokenOfType(T::STAR)) return QVXTree::initWithType(kPathZeroOrMore, {std::move(primary)});
  if (parseOptionalTokenOfType(T::PLUS)) return QVXTree::initWithType(kPathOneOrMore, {std::move(primary)});
  return errors.empty() ? primary : nullptr;
}

QVXTreePtr QVXSPARQLParser::parsePathPrimaryWithErrors(QVXSPARQLErrorList& errors) {
  if (parseOptionalTokenOfType(T::LPAREN)) {
    QVXTreePtr path = parsePathWithErrors(errors);
    if (!errors.empty() || !path) return nullptr;
    if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
    return path;
  }
  if (parseOptionalTokenOfType(T::KEYWORD, "A")) return rdfTypeNode();
  if (parseOptionalTokenOfType(T::BANG)) {
    QVXTreePtr set = parsePathNegatedPropertySetWithErrors(errors);
    if (!errors.empty() || !set) return nullptr;
    return QVXTree::initWithType(kPathNegate, {std::move(set)});
  }
  if (!errors.empty()) return nullptr;
  return parseIRIWithErrors(errors);
}

// Reads what follows "!", either one member or several joined by | in parentheses. !(p|^q) gives
// an alternative of p and the inverse of q, which the caller wraps in kPathNegate.
QVXTreePtr QVXSPARQLParser::parsePathNegatedPropertySetWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseOptionalTokenOfType(T::LPAREN)) {
    if (!errors.empty()) return nullptr;
    return parsePathOneInPropertySetWithErrors(errors);
  }
  // A single member comes back bare, so !(p) and !p give the same tree. pathLevel returns null
  // whenever there are errors, so the null test is enough.
  QVXTreePtr members = pathLevel(*this, &QVXSPARQLParser::parsePathOneInPropertySetWithErrors, T::OR, kPathOr, errors);
  if (!members) return nullptr;
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  return members;
}

// Members are narrower than path elements: an IRI or the keyword a, with at most one ^, and no
// modifier, sequence or inner parentheses.
QVXTreePtr QVXSPARQLParser::parsePathOneInPropertySetWithErrors(QVXSPARQLErrorList& errors) {
  if (parseOptionalTokenOfType(T::HAT)) {
    QVXTreePtr member = parseOptionalTokenOfType(T::KEYWORD, "A") ? rdfTypeNode() : parseIRIWithErrors(errors);
    if (!errors.empty() || !member) return nullptr;
    return QVXTree::initWithType(kPathInverse, {std::move(member)});
  }
  if (parseOptionalTokenOfType(T::KEYWORD, "A")) return rdfTypeNode();
  // "()" is one token; an empty negated set has no member to read.
  if (nextTokenIsOfType(T::NIL)) return errorMessage("Expecting IRI but found NIL", errors);
  if (!errors.empty()) return nullptr;
  return parseIRIWithErrors(errors);
}

// ---------------------------------------------------------------------------------------
// VALUES. A row is a TreeResult whose value maps each bound variable to the node of its
// term; UNDEF leaves the variable out of the row, in both forms.

QVXTreePtr QVXSPARQLParser::parseInlineDataWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::KEYWORD, "VALUES", errors)) return nullptr;
  return parseDataBlockWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parseDataBlockWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreeList rows;
  auto rowOf = [](const QVXTreeList& variables, const QVXTreeList& values) {
    std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries;
    // The lists are walked by position, so values must be at least as long as variables. The
    // one-variable form passes one of each; the other form compares the sizes first.
    for (size_t i = 0; i < variables.size(); ++i) {
      // A null value stands for UNDEF: variables (?x ?y) with values (1 UNDEF) give a row with a
      // single entry, for ?x.
      if (values[i]) entries.emplace_back(*variables[i]->value().term(), values[i]);
    }
    return QVXTree::initWithTypeValue(kTreeResult, QVXValuesRow(std::move(entries)), {});
  };

  if (nextTokenIsOfType(T::VAR)) {
    QVXTreePtr variable = parseVarWithErrors(errors);
    if (!errors.empty() || !variable) return nullptr;
    if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
    std::optional<QVXTreeList> values = parseDataBlockValuesWithErrors(errors);
    // Only nullopt means failure. An empty list is valid, so VALUES ?x {} gives a result set with
    // no rows.
    if (!values) return nullptr;
    if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
    for (const QVXTreePtr& value : *values) rows.push_back(rowOf({variable}, {value}));
    return QVXTree::initWithType(kTreeResultSet, std::move(rows));
  }

  QVXTreeList variables;
  // With "()" there are no variables and each row must be empty too: VALUES () { () () } gives two
  // rows without bindings.
  if (!parseOptionalTokenOfType(T::NIL)) {
    if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
    while (nextTokenIsOfType(T::VAR)) {
      QVXTreePtr variable = parseVarWithErrors(errors);
      if (!errors.empty() || !variable) return nullptr;
      variables.push_back(std::move(variable));
    }
    if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  }
  if (!parseExpectedTokenOfType(T::LBRACE, errors)) return nullptr;
  while (true) {
    QVXTreeList values;
    if (!parseOptionalTokenOfType(T::NIL)) {
      // A token that opens no row ends the loop unread, and the check for the closing brace then
      // judges it.
      if (!parseOptionalTokenOfType(T::LPAREN)) break;
      std::optional<QVXTreeList> written = parseDataBlockValuesWithErrors(errors);
      if (!written) return nullptr;
      if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
      values = std::move(*written);
    }
    // Every variable needs a value or UNDEF, and no value may go without a variable.
    if (values.size() != variables.size()) {
      return errorMessage(stringWithFormat("VALUES row has %lu values for %lu variables", values.size(),
                                           variables.size()),
                          errors);
    }
    rows.push_back(rowOf(variables, values));
  }
  if (!errors.empty()) return nullptr;
  if (!parseExpectedTokenOfType(T::RBRACE, errors)) return nullptr;
  return QVXTree::initWithType(kTreeResultSet, std::move(rows));
}

// Through the term conversion a sign reads the number after it, "()" is rdf:nil, "[]" a new
// blank node and a is rdf:type. A variable ends the values.
std::optional<QVXTreeList> QVXSPARQLParser::parseDataBlockValuesWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreeList values;
  while (true) {
    // Tokens are peeked at first and consumed only if they belong to the list, which leaves the
    // closing ) or } to the caller.
    QVXSPARQLTokenPtr token = peekNextNonCommentToken();
    if (!errors.empty()) return std::nullopt;
    if (!token) return values;
    if (token->type() == T::KEYWORD && token->value() == "UNDEF") {
      nextNonCommentToken();
      // The null keeps the place: in (UNDEF 5) the 5 still lines up with the second variable and
      // the count is two.
      values.push_back(nullptr);
      continue;
    }
    if (!tokenIsTerm(token.get())) return values;
    // The token is consumed before its conversion, because the conversion may read on from the
    // stream, as a sign does for its number.
    nextNonCommentToken();
    BRVTermPtr term = tokenAsTerm(token, errors);
    if (!errors.empty() || !term) return std::nullopt;
    values.push_back(nodeWithTerm(std::move(term)));
  }
}

// ---------------------------------------------------------------------------------------
// The VALUES clause after a whole query or update.

QVXTreePtr QVXSPARQLParser::parseValuesClauseForAlgebra(QVXTreePtr algebra, QVXSPARQLErrorList& errors) {
  // Without the keyword the algebra passes through unchanged. With it, VALUES is already consumed,
  // so the block is read directly; parseInlineDataWithErrors would expect the keyword again.
  if (!parseOptionalTokenOfType(T::KEYWORD, "VALUES")) return errors.empty() ? algebra : nullptr;
  QVXTreePtr data = parseDataBlockWithErrors(errors);
  if (!errors.empty() || !data) return nullptr;
  return QVXTree::initWithType(kAlgebraJoin, {std::move(algebra), std::move(data)});
}
