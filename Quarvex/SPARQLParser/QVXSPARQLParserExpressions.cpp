/*
 * Expression text becomes a tree by recursive descent, one method per precedence level: each level
 * reads its operands with the next tighter one, so an operator that binds more tightly ends up
 * deeper in the tree. The levels run from "||" down to primary expressions, and brackets and
 * argument lists climb back to the top through parseExpressionWithErrors. Rules decide by peeking
 * at one token. Null with an empty error list means that no expression begins here; whoever needs
 * an operand turns that into a message, which is why callers test the list as well as the pointer.
 * Aggregates are also recorded in the current query scope while the tree is built.
 */
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

#include <string_view>
#include <unordered_map>

#include "Brevane/BRVIRI.h"
#include "Platform/Format.h"
#include "Quarvex/Trees/QVXTreeTypeName.h"

// Expressions, built-in calls, aggregates, constraints and calls of functions named by an
// IRI. A rule that needs an operand and gets none (the end of input, or a token that begins
// no expression) fails with "Expected expression but found %@" instead of building a node
// with a missing argument.

namespace {

using T = QVXSPARQLTokenType;

// A null token, the end of input, matches no kind, so callers can test a peeked token without
// checking for the end first.
bool isKind(const QVXSPARQLTokenPtr& token, T kind) { return token && token->type() == kind; }

// The comparison is exact, case included: a keyword token matches only when its value has the
// upper-case spelling passed in.
bool isKeyword(const QVXSPARQLTokenPtr& token, std::string_view text) {
  return token && token->type() == T::KEYWORD && token->value() == text;
}

// Built-in keywords to their node types. Keys are whole keyword values, so no keyword is
// taken for another that merely begins with it.
const std::unordered_map<std::string_view, QVXTreeTypeName>& builtInTypes() {
  // Filled on first use and kept for the whole run, so pointers into it stay valid. IRI and URI
  // share a node type, as do ISIRI and ISURI, so the tree does not show which spelling was
  // written. EXISTS, NOT and the aggregates are absent because parseBuiltInCallWithErrors handles
  // their different syntax before it looks here.
  static const std::unordered_map<std::string_view, QVXTreeTypeName> table = {
      {"STR", kExprStr}, {"LANG", kExprLang}, {"LANGMATCHES", kExprLangMatches},
      {"DATATYPE", kExprDatatype}, {"BOUND", kExprBound}, {"IRI", kExprIRI}, {"URI", kExprIRI},
      {"BNODE", kExprBNode}, {"RAND", kExprRand}, {"ABS", kExprAbs}, {"CEIL", kExprCeil},
      {"FLOOR", kExprFloor}, {"ROUND", kExprRound}, {"CONCAT", kExprConcat},
      {"STRLEN", kExprStrLen}, {"UCASE", kExprUCase}, {"LCASE", kExprLCase},
      {"ENCODE_FOR_URI", kExprEncodeForURI}, {"CONTAINS", kExprContains},
      {"STRSTARTS", kExprStrStarts}, {"STRENDS", kExprStrEnds}, {"STRBEFORE", kExprStrBefore},
      {"STRAFTER", kExprStrAfter}, {"YEAR", kExprYear}, {"MONTH", kExprMonth}, {"DAY", kExprDay},
      {"HOURS", kExprHours}, {"MINUTES", kExprMinutes}, {"SECONDS", kExprSeconds},
      {"TIMEZONE", kExprTimeZone}, {"TZ", kExprTZ}, {"NOW", kExprNow}, {"UUID", kExprUUID},
      {"STRUUID", kExprStrUUID}, {"MD5", kExprMD5}, {"SHA1", kExprSHA1},
      {"SHA256", kExprSHA256}, {"SHA384", kExprSHA384}, {"SHA512", kExprSHA512},
      {"COALESCE", kExprCoalesce}, {"IF", kExprIf}, {"STRLANG", kExprStrLang},
      {"STRDT", kExprStrDT}, {"SAMETERM", kExprSameTerm}, {"SUBSTR", kExprSubStr},
      {"REPLACE", kExprReplace}, {"ISIRI", kExprIsURI}, {"ISURI", kExprIsURI},
      {"ISBLANK", kExprIsBlank}, {"ISLITERAL", kExprIsLiteral}, {"ISNUMERIC", kExprIsNumeric},
      {"REGEX", kExprRegex},
  };
  return table;
}

// Kept apart from the built-ins because an aggregate has its own argument syntax, may be refused
// by position and must be recorded in the query scope.
const std::unordered_map<std::string_view, QVXTreeTypeName>& aggregateTypes() {
  static const std::unordered_map<std::string_view, QVXTreeTypeName> table = {
      {"COUNT", kExprCount}, {"SUM", kExprSum}, {"MIN", kExprMin}, {"MAX", kExprMax},
      {"AVG", kExprAvg}, {"SAMPLE", kExprSample}, {"GROUP_CONCAT", kExprGroupConcat},
  };
  return table;
}

// Null covers the end of input, a token that is no keyword and a keyword the table lacks.
// Otherwise the result points into the static table and needs no owner.
const QVXTreeTypeName* lookup(const std::unordered_map<std::string_view, QVXTreeTypeName>& table,
                              const QVXSPARQLTokenPtr& token) {
  if (!isKind(token, T::KEYWORD)) return nullptr;
  auto it = table.find(token->value());
  return it == table.end() ? nullptr : &it->second;
}

// Whether the rule may go on with `operand`: false when the list already holds a message, or
// after recording one for a missing operand; `found` stood where the operand was expected.
bool requireOperand(QVXSPARQLParser& parser, const QVXTreePtr& operand,
                    const QVXSPARQLTokenPtr& found, QVXSPARQLErrorList& errors) {
  // An earlier message is more precise than "Expected expression", and the error object reports
  // the first one, so nothing is added to it.
  if (!errors.empty()) return false;
  if (operand) return true;
  if (found) {
    parser.errorMessage(stringWithFormat("Expected expression but found %@", found), errors);
  } else {
    parser.errorMessage("Expected expression but found end of input", errors);
  }
  return false;
}

// One expression where an expression must stand.
QVXTreePtr requiredExpression(QVXSPARQLParser& parser, QVXSPARQLErrorList& errors) {
  // Peeked before parsing so that the message can name the token standing where the expression
  // should begin. In "()" split into two tokens, that is the closing bracket.
  QVXSPARQLTokenPtr found = parser.peekNextNonCommentToken();
  QVXTreePtr expression = parser.parseExpressionWithErrors(errors);
  return requireOperand(parser, expression, found, errors) ? expression : nullptr;
}

// A comma-separated list of expressions up to the first token that is no comma; the
// opening bracket has been read.
std::optional<QVXTreeList> expressionsUpToBracket(QVXSPARQLParser& parser, QVXSPARQLErrorList& errors) {
  QVXTreeList arguments;
  // The body runs before the comma test, so at least one expression is required and a trailing
  // comma fails: in "(1, )" the second round finds ")" where an operand must stand. The closing
  // bracket is left for the caller to read.
  do {
    QVXTreePtr argument = requiredExpression(parser, errors);
    if (!argument) return std::nullopt;
    arguments.push_back(std::move(argument));
  } while (parser.parseOptionalTokenOfType(T::COMMA));
  return arguments;
}

struct BinaryOperator {
  T kind;
  const QVXTreeTypeName* type;
};

// A left-associative level: operands read by `operand`, joined by the operators.
template <size_t N>
QVXTreePtr leftAssociative(QVXSPARQLParser& parser, QVXTreePtr (QVXSPARQLParser::*operand)(QVXSPARQLErrorList&),
                           const BinaryOperator (&operators)[N], QVXSPARQLErrorList& errors) {
  // Remembered for the case where an operator follows but nothing stood before it: in "|| ?x" the
  // message then names "||".
  QVXSPARQLTokenPtr found = parser.peekNextNonCommentToken();
  QVXTreePtr left = (parser.*operand)(errors);
  if (!errors.empty()) return nullptr;
  while (true) {
    QVXSPARQLTokenPtr token = parser.peekNextNonCommentToken();
    if (!errors.empty()) return nullptr;
    const BinaryOperator* match = nullptr;
    for (const auto& op : operators) {
      if (isKind(token, op.kind)) match = &op;
    }
    // Left may be null here without a message. With no operator following, that just means no
    // expression begins at this point, and the caller judges whether that is an error.
    if (!match) return left;
    if (!requireOperand(parser, left, found, errors)) return nullptr;
    parser.nextNonCommentToken();
    found = parser.peekNextNonCommentToken();
    QVXTreePtr right = (parser.*operand)(errors);
    if (!requireOperand(parser, right, found, errors)) return nullptr;
    // Folding into left on each round gives left associativity: "1 - 2 - 3" first makes (1 - 2),
    // then ((1 - 2) - 3). Left is moved into the new node before the result is assigned back to
    // it.
    left = QVXTree::initWithType(*match->type, {std::move(left), std::move(right)});
  }
}

}  // namespace

// Nested brackets and argument lists re-enter here, so one guard per level bounds the recursion.
// Started from this rule, "((1))" holds three guards while the 1 is read. The guard is a local so
// that its level is given back on every return path.
QVXTreePtr QVXSPARQLParser::parseExpressionWithErrors(QVXSPARQLErrorList& errors) {
  NestingGuard guard(*this, errors);
  if (!guard.ok()) return nullptr;
  return parseConditionalOrExpressionWithErrors(errors);
}

// The loosest level: "?a || ?b && ?c" becomes Or(?a, And(?b, ?c)), because the operand rule has
// consumed the "&&" before it returns.
QVXTreePtr QVXSPARQLParser::parseConditionalOrExpressionWithErrors(QVXSPARQLErrorList& errors) {
  static const BinaryOperator operators[] = {{T::OROR, &kExprOr}};
  return leftAssociative(*this, &QVXSPARQLParser::parseConditionalAndExpressionWithErrors, operators, errors);
}

// Operands are whole comparisons, so "?a = 1 && ?b = 2" needs no brackets and gives And(Eq(?a, 1),
// Eq(?b, 2)).
QVXTreePtr QVXSPARQLParser::parseConditionalAndExpressionWithErrors(QVXSPARQLErrorList& errors) {
  static const BinaryOperator operators[] = {{T::ANDAND, &kExprAnd}};
  return leftAssociative(*this, &QVXSPARQLParser::parseValueLogicalWithErrors, operators, errors);
}

QVXTreePtr QVXSPARQLParser::parseValueLogicalWithErrors(QVXSPARQLErrorList& errors) {
  return parseRelationalExpressionWithErrors(errors);
}

// Unlike the other binary levels this one does not loop, so comparisons do not chain: in "(1 < 2 <
// 3)" the second "<" is still unread when the closing bracket is expected, and the parse fails
// there.
QVXTreePtr QVXSPARQLParser::parseRelationalExpressionWithErrors(QVXSPARQLErrorList& errors) {
  static const BinaryOperator operators[] = {
      {T::EQUALS, &kExprEq}, {T::NOTEQUALS, &kExprNeq}, {T::LT, &kExprLt},
      {T::GT, &kExprGt},     {T::LE, &kExprLe},         {T::GE, &kExprGe},
  };
  QVXSPARQLTokenPtr found = peekNextNonCommentToken();
  QVXTreePtr left = parseNumericExpressionWithErrors(errors);
  if (!errors.empty()) return nullptr;
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty()) return nullptr;
  for (const auto& op : operators) {
    if (!isKind(token, op.kind)) continue;
    nextNonCommentToken();
    QVXTreePtr right = parseNumericExpressionWithErrors(errors);
    if (!errors.empty()) return nullptr;
    // Tested after both sides have been read, so one message serves a missing left operand ("= 3")
    // and a missing right one ("?a =").
    if (!left || !right) return errorMessage("Failed to parse relational expression", errors);
    // At most one relational operator: a second one is left for the caller.
    return QVXTree::initWithType(*op.type, {std::move(left), std::move(right)});
  }
  bool in = isKeyword(token, "IN");
  // A NOT that begins an operand, as in NOT EXISTS, was already consumed by the operand rule. One
  // that is still unread here follows an operand and has to open NOT IN.
  if (!in && !isKeyword(token, "NOT")) return left;
  if (!requireOperand(*this, left, found, errors)) return nullptr;
  nextNonCommentToken();
  if (!in && !parseExpectedTokenOfType(T::KEYWORD, "IN", errors)) return nullptr;
  QVXTreePtr list = parseExpressionListWithErrors(errors);
  if (!errors.empty() || !list) return nullptr;
  return QVXTree::initWithType(in ? kExprIn : kExprNotIn, {std::move(left), std::move(list)});
}

// The list of IN and NOT IN: "()" or "(" expression ("," expression)* ")".
QVXTreePtr QVXSPARQLParser::parseExpressionListWithErrors(QVXSPARQLErrorList& errors) {
  // An empty list can arrive as a single NIL token, which the LPAREN check below would refuse. The
  // result is a list node without children, not null, so "IN ()" still gets its second operand.
  if (parseOptionalTokenOfType(T::NIL)) return listWithNodes({});
  if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
  std::optional<QVXTreeList> expressions = expressionsUpToBracket(*this, errors);
  if (!expressions) return nullptr;
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  return listWithNodes(std::move(*expressions));
}

QVXTreePtr QVXSPARQLParser::parseNumericExpressionWithErrors(QVXSPARQLErrorList& errors) {
  return parseAdditiveExpressionWithErrors(errors);
}

// Numbers carry no sign as tokens, so "?a -1" is a subtraction like "?a - 1".
QVXTreePtr QVXSPARQLParser::parseAdditiveExpressionWithErrors(QVXSPARQLErrorList& errors) {
  static const BinaryOperator operators[] = {{T::PLUS, &kExprPlus}, {T::MINUS, &kExprMinus}};
  return leftAssociative(*this, &QVXSPARQLParser::parseMultiplicativeExpressionWithErrors, operators, errors);
}

// Both operators sit in one table and so rank equally, left to right: "8 / 4 * 2" is Mul(Div(8,
// 4), 2). As the operand rule of the additive level, this makes "1 + 2 * 3" come out as Plus(1,
// Mul(2, 3)).
QVXTreePtr QVXSPARQLParser::parseMultiplicativeExpressionWithErrors(QVXSPARQLErrorList& errors) {
  static const BinaryOperator operators[] = {{T::STAR, &kExprMul}, {T::SLASH, &kExprDiv}};
  return leftAssociative(*this, &QVXSPARQLParser::parseUnaryExpressionWithErrors, operators, errors);
}

// The operand of "!", "+" and "-" is a primary expression; a sign right after one of them
// is read as the sign of a number ("- -1" negates the literal -1).
QVXTreePtr QVXSPARQLParser::parseUnaryExpressionWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty()) return nullptr;
  // Taking a primary expression as operand makes these operators bind tighter than any binary one:
  // "!?a = ?b" is Eq(Bang(?a), ?b), and "-2 * 3" is Mul(UMinus(2), 3).
  if (!isKind(token, T::BANG) && !isKind(token, T::PLUS) && !isKind(token, T::MINUS)) {
    return parsePrimaryExpressionWithErrors(errors);
  }
  nextNonCommentToken();
  QVXSPARQLTokenPtr found = peekNextNonCommentToken();
  QVXTreePtr operand = parsePrimaryExpressionWithErrors(errors);
  if (!requireOperand(*this, operand, found, errors)) return nullptr;
  // A leading plus leaves no node, so "+?x" yields the tree of ?x. A leading minus does leave one:
  // "-5" is a kExprUMinus node over the literal 5.
  if (token->type() == T::PLUS) return operand;
  return QVXTree::initWithType(token->type() == T::BANG ? kExprBang : kExprUMinus, {std::move(operand)});
}

QVXTreePtr QVXSPARQLParser::parsePrimaryExpressionWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty()) return nullptr;
  if (isKind(token, T::LPAREN)) return parseBrackettedExpressionWithErrors(errors);
  // Must come before the general term test: an IRI may name a function, and only this rule looks
  // for an argument list after it.
  if (isKind(token, T::IRI) || isKind(token, T::PREFIXNAME)) return parseIRIOrFunctionWithErrors(errors);
  // The end of input and tokens that begin no term end up in the built-in rule, which returns null
  // without a message unless it finds a keyword it knows. That is how "no expression here" reaches
  // the callers.
  if (!token || !tokenIsVarOrTerm(token.get())) return parseBuiltInCallWithErrors(errors);
  // These can stand as terms in a triple pattern, but the expression grammar has no place for
  // them.
  if (isKind(token, T::NIL) || isKind(token, T::ANON) || isKind(token, T::BNODE)) {
    return errorMessage(
        stringWithFormat("Expected PrimaryExpression term (IRI, Literal, or Var) but found %@", token), errors);
  }
  return parseVarOrTermWithErrors(errors);
}

// Brackets leave no node of their own; they show only in the shape of the tree, as in "(1 + 2) *
// 3", which gives Mul(Plus(1, 2), 3).
QVXTreePtr QVXSPARQLParser::parseBrackettedExpressionWithErrors(QVXSPARQLErrorList& errors) {
  if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
  QVXTreePtr expression = requiredExpression(*this, errors);
  if (!expression) return nullptr;
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  return expression;
}

QVXTreePtr QVXSPARQLParser::parseIRIOrFunctionWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr iri = parseIRIWithErrors(errors);
  if (!errors.empty() || !iri) return nullptr;
  if (parseOptionalTokenOfType(T::NIL)) return QVXTree::initWithTypeValue(kExprFunction, iri->value(), {});
  // Without a bracket the IRI is a plain constant. A lexer failure also shows up as a missing
  // token, and the test of the error list tells the two apart.
  if (!parseOptionalTokenOfType(T::LPAREN)) return errors.empty() ? iri : nullptr;
  // An empty argument list read as two tokens gives the same childless call as the single NIL
  // token above.
  if (parseOptionalTokenOfType(T::RPAREN)) return QVXTree::initWithTypeValue(kExprFunction, iri->value(), {});
  // DISTINCT is allowed by the grammar for custom aggregates; it leaves no trace.
  parseOptionalTokenOfType(T::KEYWORD, "DISTINCT");
  std::optional<QVXTreeList> arguments = expressionsUpToBracket(*this, errors);
  if (!arguments) return nullptr;
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  return QVXTree::initWithTypeValue(kExprFunction, iri->value(), std::move(*arguments));
}

// The token is consumed before it is known to be an IRI, and there is no way to put it back.
// Callers that want to leave other tokens in place peek first, as the primary and constraint rules
// do.
QVXTreePtr QVXSPARQLParser::parseIRIWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = nextNonCommentToken();
  if (!errors.empty()) return nullptr;
  BRVTermPtr term = tokenAsTerm(token, errors);
  if (!errors.empty() || !term) return nullptr;
  if (!term->isIRI()) return errorMessage(stringWithFormat("Expected IRI but found %@", term), errors);
  return nodeWithTerm(std::move(term));
}

QVXTreePtr QVXSPARQLParser::parseBuiltInCallWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty() || !isKind(token, T::KEYWORD)) return nullptr;
  // The aggregate keyword has only been peeked at, because parseAggregateWithErrors reads it
  // itself.
  if (lookup(aggregateTypes(), token)) return parseAggregateWithErrors(errors);
  bool negated = token->value() == "NOT";
  if (negated || token->value() == "EXISTS") {
    if (negated && !parseExpectedTokenOfType(T::KEYWORD, "NOT", errors)) return nullptr;
    if (!parseExpectedTokenOfType(T::KEYWORD, "EXISTS", errors)) return nullptr;
    // EXISTS takes a group graph pattern rather than bracketed arguments, so the node's one child
    // is an algebra tree, not an expression.
    QVXTreePtr pattern = parseGroupGraphPatternWithError(errors);
    if (!errors.empty() || !pattern) return nullptr;
    return QVXTree::initWithType(negated ? kExprNotExists : kExprExists, {std::move(pattern)});
  }
  // A keyword that names no built-in begins no call; it stays for the caller.
  const QVXTreeTypeName* type = lookup(builtInTypes(), token);
  if (!type) return nullptr;
  // From here on the keyword is consumed, so a missing or broken argument list is an error and no
  // longer "no expression here".
  nextNonCommentToken();
  QVXTreeList arguments;
  if (!parseOptionalTokenOfType(T::NIL)) {
    if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
    std::optional<QVXTreeList> written = expressionsUpToBracket(*this, errors);
    if (!written) return nullptr;
    if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
    arguments = std::move(*written);
  }
  if (!errors.empty()) return nullptr;
  // IRI and URI resolve against the base in force where they are written.
  if (type->isIdenticalTo(kExprIRI)) arguments.push_back(nodeWithTerm(baseIRI()));
  // IRI(?x) therefore has two children, the written argument and then the base. The other
  // built-ins hold just their written arguments, in text order.
  return QVXTree::initWithType(*type, std::move(arguments));
}

QVXTreePtr QVXSPARQLParser::parseAggregateWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr keyword = parseExpectedTokenOfType(T::KEYWORD, errors);
  if (!keyword) return nullptr;
  const QVXTreeTypeName* type = lookup(aggregateTypes(), keyword);
  if (!type) {
    return errorMessage(stringWithFormat("Expected aggregate but found %@", keyword), errors);
  }
  // Inside a pattern (a FILTER or BIND of a WHERE clause) an aggregate has no group to
  // range over.
  if (!aggregatesAllowed()) {
    return errorMessage(
        stringWithFormat("Aggregate %@ not allowed outside SELECT, HAVING and ORDER BY", keyword->value()),
        errors);
  }
  if (!parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
  int64_t distinct = parseOptionalTokenOfType(T::KEYWORD, "DISTINCT") ? 1 : 0;
  QVXTreeList arguments;
  // The star is consumed only after COUNT; with SUM it stays unread and fails as a missing
  // expression. COUNT(*) leaves the node without children, which sets it apart from COUNT(?x).
  if (!(type->isIdenticalTo(kExprCount) && parseOptionalTokenOfType(T::STAR))) {
    QVXTreePtr argument = requiredExpression(*this, errors);
    if (!argument) return nullptr;
    arguments.push_back(std::move(argument));
  }
  if (!errors.empty()) return nullptr;
  QVXTreeValue value(distinct);
  // The node value of this aggregate is a list of the DISTINCT flag and the separator, even when
  // no separator is written; the others carry the bare flag. GROUP_CONCAT(DISTINCT ?n;
  // SEPARATOR=",") has the value [1, ","], and GROUP_CONCAT(?n) has [0, " "].
  if (type->isIdenticalTo(kExprGroupConcat)) {
    std::string separator = " ";
    if (parseOptionalTokenOfType(T::SEMICOLON)) {
      if (!parseExpectedTokenOfType(T::KEYWORD, "SEPARATOR", errors)) return nullptr;
      if (!parseExpectedTokenOfType(T::EQUALS, errors)) return nullptr;
      // The grammar takes a plain string here: no language tag, no datatype.
      QVXSPARQLTokenPtr token = nextNonCommentToken();
      if (!errors.empty()) return nullptr;
      // The token is used directly instead of going through tokenAsTerm, so a language tag or
      // datatype after the string stays unread and fails at the closing bracket.
      if (!token || !token->isString()) {
        return errorMessage(token ? stringWithFormat("Expecting string after SEPARATOR but found %@", token)
                                  : std::string("Expecting string after SEPARATOR but found end of input"),
                            errors);
      }
      separator = token->value();
    }
    value = QVXTreeValue(QVXValueList{QVXTreeValue(distinct), QVXTreeValue(std::move(separator))});
  }
  if (!parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;
  QVXTreePtr aggregate = QVXTree::initWithTypeValue(*type, std::move(value), std::move(arguments));
  // Recorded only once the closing bracket has been read, so an aggregate that fails halfway does
  // not enter the scope. The scope and the caller get the same node.
  addSeenAggregate(aggregate);
  return aggregate;
}

// Without brackets a constraint is a single call, not a full expression: from "STRLEN(?x) > 3"
// this reads STRLEN(?x) and leaves the ">" unread. A token that begins no constraint, such as a
// variable, gives null without a message, so the caller has to check for that.
QVXTreePtr QVXSPARQLParser::parseConstraintWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!errors.empty()) return nullptr;
  if (isKind(token, T::LPAREN)) return parseBrackettedExpressionWithErrors(errors);
  if (isKind(token, T::IRI) || isKind(token, T::PREFIXNAME)) return parseFunctionCallWithErrors(errors);
  return parseBuiltInCallWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parseFunctionCallWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr call = parseIRIOrFunctionWithErrors(errors);
  if (!errors.empty()) return nullptr;
  // A name without an argument list comes back as a plain IRI node, which is a valid expression
  // but not a constraint, so the node type decides.
  if (call && call->type().isIdenticalTo(kExprFunction)) return call;
  return errorMessage(stringWithFormat("Expected FunctionCall but found %@", call), errors);
}
