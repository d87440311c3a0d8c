/*
 * Computes the value of an expression tree for one row. evaluate reads leaves directly and
 * dispatches other nodes by type: logic, comparison and EXISTS are worked out here, the remaining
 * functions by helpers that receive a Call. Null means both error and unbound and travels upward
 * until an operator such as COALESCE, BOUND, OR or AND absorbs it. Blank node numbers, the NOW
 * instant and the EXISTS cache sit in a SharedState, which contexts created inside a
 * NestedEvaluationScope take over from the outer context. evaluateExists answers from an index of
 * solutions, from a remembered answer, or by running the pattern with the row's values put in.
 */
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

#include <unordered_map>
#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Quarvex/QueryEngines/BRVQueryEngine.h"
#include "Brevane/BRVVariable.h"
#include "Brevane/BRVXSDValues.h"
#include <chrono>
#include <cmath>
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Quarvex/QueryEngines/QVXExistsCache.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

using namespace qvxexpr;

// Held by shared pointer, so it outlives a context that is destroyed while a nested evaluation or
// a scope still refers to it. A change made through one context is seen by the others that share
// it.
struct QVXExpressionEvaluationContext::SharedState {
  uint64_t bnodeID = 0;
  std::optional<std::string> now;
  QVXExistsCache exists;
};

namespace {

// The state that a context constructed on this thread joins; null outside a NestedEvaluationScope,
// and then the context starts a state of its own.
thread_local std::shared_ptr<QVXExpressionEvaluationContext::SharedState> tlOuterState;

// The effective boolean value, or none for a type error (no value included).
std::optional<bool> effectiveBooleanValue(const BRVTermPtr& term) {
  const BRVLiteral* literal = asLiteral(term);
  if (!literal) return std::nullopt;
  const std::string* datatype = literal->datatype();
  // Plain literals, language-tagged ones included, are true when not empty.
  if (!datatype || literal->language()) return !literal->value().empty();
  if (*datatype == xsd::boolean) return literal->booleanValue();
  if (!literal->isNumericLiteral()) return std::nullopt;
  // A form that is not valid for its numeric type has the value false.
  if (!literal->isValidNumber()) return false;
  // Integers and decimals are tested on their digits, not as a double: a decimal with a 1 after
  // 400 zeros would underflow to 0.0 as a double and wrongly count as false.
  if (literal->isIntegerLiteral() || *datatype == xsd::decimal)
    return !xsdvalue::decimalFormIsZero(literal->value());
  double value = literal->doubleValue();
  // NaN needs its own test because it compares unequal to 0 and would otherwise come out true.
  return !(value == 0 || std::isnan(value));
}

enum class Category { Numeric, String, Boolean, DateTime, Date, Time, LangString, Other };

// Sorts a literal into the group within which values can be compared. The missing datatype is
// handled first because the later tests dereference it. Other means that nothing is known about
// the values, which valueEquals and valueOrder turn into an error.
Category categoryOf(const BRVLiteral& literal) {
  const std::string* datatype = literal.datatype();
  if (!datatype) return Category::String;
  if (literal.isNumericLiteral()) return Category::Numeric;
  if (*datatype == rdf::langString) return Category::LangString;
  if (*datatype == xsd::boolean) return Category::Boolean;
  if (*datatype == xsd::dateTime) return Category::DateTime;
  if (*datatype == xsd::date) return Category::Date;
  if (*datatype == xsd::time) return Category::Time;
  return Category::Other;
}

// `=` of two values: true, false, or none for a type error. Equal terms are equal; two
// literals whose values this system knows compare by value; literals it cannot compare
// (an unknown datatype, an invalid form, an indeterminate date order) are an error.
std::optional<bool> valueEquals(const BRVTermPtr& l, const BRVTermPtr& r) {
  if (!l || !r) return std::nullopt;
  // Must come before the category test: two identical literals of an unknown datatype are equal,
  // though different ones cannot be judged.
  if (l->isEqualTerm(*r)) return true;
  const BRVLiteral* a = asLiteral(l);
  const BRVLiteral* b = asLiteral(r);
  if (!a || !b) return false;
  Category ca = categoryOf(*a), cb = categoryOf(*b);
  // The order of these two tests matters. An unknown datatype might denote the same value as the
  // other side, so it is an error, while two known but different categories, such as the number 1
  // and the string "1", are simply unequal.
  if (ca == Category::Other || cb == Category::Other) return std::nullopt;
  if (ca != cb) return false;
  if (!BRVLiteral::literalIsComparableWith(a, b)) return std::nullopt;
  return a->isValueEqual(b);
}

// The order of two values for <, >, <= and >=: -1, 0 or 1, or none for a type error.
std::optional<int64_t> valueOrder(const BRVTermPtr& l, const BRVTermPtr& r) {
  const BRVLiteral* a = asLiteral(l);
  const BRVLiteral* b = asLiteral(r);
  if (!a || !b) return std::nullopt;
  Category ca = categoryOf(*a), cb = categoryOf(*b);
  // Language-tagged strings can be tested with `=` but have no order here, so `<` on two of them
  // is an error.
  if (ca != cb || ca == Category::Other || ca == Category::LangString) return std::nullopt;
  if (!BRVLiteral::literalIsComparableWith(a, b)) return std::nullopt;
  return a->compare(b);
}

// Function names with this prefix are casts; evaluateFunctionCall looks up the others among the
// implementations.
const std::string kXSDNamespace = xsd::kNamespace;

// The values that the pattern's solutions give the variables of `mask`; none when a
// solution leaves one of them unbound (the lookup would then not be exact).
std::optional<std::unordered_set<QVXExistsCache::Key, QVXExistsCache::KeyHash>> indexOfSolutions(
    const QVXExistsCache::Pattern& pattern, uint64_t mask) {
  std::unordered_set<QVXExistsCache::Key, QVXExistsCache::KeyHash> index;
  for (const BRVQueryBindings& solution : *pattern.solutions) {
    // Positions outside `mask` stay null, just as they do in the key built from a row that leaves
    // those variables unbound. With variables a and b and mask 1, the solution a=5, b=7 is stored
    // as [5, null] and is found by a row that binds a to 5 and not b. The model is null because
    // the index belongs to solutions of a single model. The shift needs at most 64 variables,
    // which patternOf ensures for decorrelatable patterns.
    QVXExistsCache::Key key{nullptr, std::vector<BRVTermPtr>(pattern.variables.size())};
    for (size_t i = 0; i < pattern.variables.size(); ++i) {
      if (!(mask & (uint64_t(1) << i))) continue;
      key.values[i] = solution.objectForKey(pattern.variables[i]->value());
      if (!key.values[i]) return std::nullopt;
    }
    index.insert(std::move(key));
  }
  return index;
}

}  // namespace

bool qvxexpr::isStringLiteral(const BRVTerm* term) {
  const BRVLiteral* literal = asLiteral(term);
  if (!literal) return false;
  return !literal->datatype() || literal->language();
}

// Joining is decided once, at construction: a context made before a scope opens keeps its own
// state, and one made inside keeps the outer state after the scope has closed.
QVXExpressionEvaluationContext::QVXExpressionEvaluationContext(
    BRVFunctionImplementations functionImplementations)
    : functionImplementations_(std::move(functionImplementations)),
      state_(tlOuterState ? tlOuterState : std::make_shared<SharedState>()) {}

QVXExpressionEvaluationContext::~QVXExpressionEvaluationContext() = default;

// Saves the state in force so that the destructor can put it back. Scopes may therefore nest, but
// they must end in reverse order and on the thread where they began, as a local variable does.
QVXExpressionEvaluationContext::NestedEvaluationScope::NestedEvaluationScope(
    const QVXExpressionEvaluationContext& outer)
    : previous_(tlOuterState) {
  tlOuterState = outer.state_;
}

QVXExpressionEvaluationContext::NestedEvaluationScope::~NestedEvaluationScope() {
  tlOuterState = previous_;
}

uint64_t QVXExpressionEvaluationContext::bnodeID() const { return state_->bnodeID; }
void QVXExpressionEvaluationContext::setBnodeID(uint64_t bnodeID) { state_->bnodeID = bnodeID; }
// Returns the number before counting it, so after setBnodeID(7) the next call gives 7 and leaves
// 8.
uint64_t QVXExpressionEvaluationContext::nextBnodeID() { return state_->bnodeID++; }

const std::string& QVXExpressionEvaluationContext::nowLexicalForm() {
  // Filled on first use and kept in the shared state, so an EXISTS pattern sees the same instant
  // as the query around it.
  if (!state_->now) state_->now = currentDateTimeString();
  return *state_->now;
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateExpression(const QVXTree* expression,
                                                              const BRVQueryBindings& row,
                                                              const BRVModelPtr& model) {
  return evaluate(expression, row, model, nullptr);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateExpression(const QVXTree* expression,
                                                              const BRVQueryBindings& row,
                                                              const BRVModelPtr& model,
                                                              const QVXResultIdentity& identity) {
  return evaluate(expression, row, model, &identity);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluate(const QVXTree* expression,
                                                    const BRVQueryBindings& row,
                                                    const BRVModelPtr& model,
                                                    const QVXResultIdentity* identity) {
  if (!expression) return nullptr;
  const QVXTreeTypeName& type = expression->type();
  // Leaves are recognised by their text; everything else only when built with the
  // exported constant itself.
  if (type == kTreeNode) {
    const BRVTerm* term = expression->value().termObject();
    if (!term) return nullptr;
    // A variable the row does not bind gives null here, which is how BOUND and COALESCE notice it.
    if (term->isVariable()) return row.objectForKey(term->value());
    return *expression->value().term();
  }
  QVXTreeTypeIndex index = type.index();
  // A type that merely has the same text as a known one becomes Other and ends in the default
  // case, which logs it and gives no value.
  if (!type.isIdenticalTo(QVXTreeTypeName::constantAtIndex(index))) index = QVXTreeTypeIndex::Other;

  Call call{*this, *expression, row, model};
  using I = QVXTreeTypeIndex;
  switch (index) {
    case I::ExprOr:
    case I::ExprAnd: {
      // Three-valued: a deciding operand wins over errors met before or after it.
      bool isOr = index == I::ExprOr;
      bool error = false;
      for (size_t i = 0; i < call.operandCount(); ++i) {
        std::optional<bool> value = effectiveBooleanValue(call.operand(i));
        if (!value) {
          error = true;
        } else if (*value == isOr) {
          return booleanLiteral(isOr);
        }
      }
      if (error) return nullptr;
      return booleanLiteral(!isOr);
    }
    case I::ExprBang: {
      std::optional<bool> value = effectiveBooleanValue(call.operand(0));
      if (!value) return nullptr;
      return booleanLiteral(!*value);
    }
    case I::ExprEq:
    case I::ExprNeq: {
      BRVTermPtr l = call.operand(0);
      if (!l) return nullptr;
      BRVTermPtr r = call.operand(1);
      std::optional<bool> equal = valueEquals(l, r);
      if (!equal) return nullptr;
      // Compares the outcome with what the operator wants: for `!=` on unequal values, false ==
      // false gives true. An error has already returned, so `!=` never turns it into true.
      return booleanLiteral(*equal == (index == I::ExprEq));
    }
    case I::ExprLt:
    case I::ExprGt:
    case I::ExprLe:
    case I::ExprGe: {
      BRVTermPtr l = call.operand(0);
      if (!l) return nullptr;
      BRVTermPtr r = call.operand(1);
      std::optional<int64_t> order = valueOrder(l, r);
      if (!order) return nullptr;
      switch (index) {
        case I::ExprLt: return booleanLiteral(*order < 0);
        case I::ExprGt: return booleanLiteral(*order > 0);
        case I::ExprLe: return booleanLiteral(*order <= 0);
        default: return booleanLiteral(*order >= 0);
      }
    }
    case I::ExprIn:
    case I::ExprNotIn: {
      // Members are compared with `=`: a match decides; otherwise an error met on the way
      // makes the whole test an error.
      bool isIn = index == I::ExprIn;
      // The left side is evaluated once for the whole list. 2 IN (1, error, 2) is true because the
      // match still decides, while 3 IN (1, error) is an error. Without a left value each
      // comparison fails, so a list that is not empty gives an error; an empty list makes IN false
      // and NOT IN true.
      BRVTermPtr x = call.operand(0);
      const QVXTree* list = expression->argument(1);
      if (!list) return nullptr;
      bool error = false;
      for (const QVXTreePtr& member : list->arguments()) {
        std::optional<bool> equal = valueEquals(x, evaluateExpression(member.get(), row, model));
        if (!equal) {
          error = true;
        } else if (*equal) {
          return booleanLiteral(isIn);
        }
      }
      if (error) return nullptr;
      return booleanLiteral(!isIn);
    }
    case I::ExprIf: {
      std::optional<bool> condition = effectiveBooleanValue(call.operand(0));
      if (!condition) return nullptr;
      // Only the chosen branch is asked for, so an error in the other one does not matter.
      return call.operand(*condition ? 1 : 2);
    }
    case I::ExprCoalesce:
      for (size_t i = 0; i < call.operandCount(); ++i) {
        // Errors and unbound variables are both null, so either is passed over.
        if (BRVTermPtr value = call.operand(i)) return value;
      }
      return nullptr;
    case I::ExprBound:
      return booleanLiteral(call.operand(0) != nullptr);
    case I::ExprSameTerm: {
      BRVTermPtr l = call.operand(0);
      BRVTermPtr r = call.operand(1);
      // An operand without value is an error, as for any function, so !sameTerm fails too.
      if (!l || !r) return nullptr;
      return booleanLiteral(l->isEqualTerm(*r));
    }
    case I::ExprExists:
    case I::ExprNotExists: {
      // None means the pattern could not be evaluated; EXISTS and NOT EXISTS then both have no
      // value, and the failure is not taken for "not found".
      std::optional<bool> found = evaluateExists(*expression, row, model);
      if (!found) return nullptr;
      return booleanLiteral(*found == (index == I::ExprExists));
    }
    case I::ExprFunction:
      return evaluateFunctionCall(*expression, row, model);
    case I::ExprPlus:
    case I::ExprMinus:
    case I::ExprMul:
    case I::ExprDiv:
      return evaluateNumericExpression(expression, row, model);
    case I::ExprUMinus:
    case I::ExprAbs:
    case I::ExprCeil:
    case I::ExprFloor:
    case I::ExprRound:
    case I::ExprRand:
      return evaluateArithmetic(call);
    case I::ExprStr:
    case I::ExprStrLen:
    case I::ExprSubStr:
    case I::ExprUCase:
    case I::ExprLCase:
    case I::ExprStrStarts:
    case I::ExprStrEnds:
    case I::ExprContains:
    case I::ExprStrBefore:
    case I::ExprStrAfter:
    case I::ExprConcat:
    case I::ExprEncodeForURI:
    case I::ExprLang:
    case I::ExprLangMatches:
    case I::ExprDatatype:
    case I::ExprStrLang:
    case I::ExprStrDT:
    case I::ExprRegex:
    case I::ExprReplace:
      return evaluateString(call);
    case I::ExprIRI:
    case I::ExprBNode:
    case I::ExprUUID:
    case I::ExprStrUUID:
    case I::ExprIsURI:
    case I::ExprIsBlank:
    case I::ExprIsLiteral:
    case I::ExprIsNumeric:
      // The one group that is given the identity, which BNODE(str) needs. A null identity means
      // that the row itself is the key.
      return evaluateTermFunction(call, identity);
    case I::ExprNow:
    case I::ExprYear:
    case I::ExprMonth:
    case I::ExprDay:
    case I::ExprHours:
    case I::ExprMinutes:
    case I::ExprSeconds:
    case I::ExprTimeZone:
    case I::ExprTZ:
    case I::ExprMD5:
    case I::ExprSHA1:
    case I::ExprSHA224:
    case I::ExprSHA256:
    case I::ExprSHA384:
    case I::ExprSHA512:
      return evaluateDateTimeOrDigest(call);
    default:
      logFormat("Cannot evaluate expression %@", expression->description());
      return nullptr;
  }
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateFunctionCall(const QVXTree& expression,
                                                                const BRVQueryBindings& row,
                                                                const BRVModelPtr& model) {
  const BRVTerm* iri = expression.value().termObject();
  if (!iri) return nullptr;
  const std::string& name = iri->value();
  // Casts are recognised before the lookup, so an implementation registered under an XSD name is
  // not reached. A missing argument goes on to evaluateCast as null.
  if (name.starts_with(kXSDNamespace)) {
    return evaluateCast(name, evaluateExpression(expression.argument(0), row, model));
  }
  auto it = functionImplementations_.find(name);
  if (it == functionImplementations_.end() || !it->second) {
    logFormat("No implementation for function %@", name);
    return nullptr;
  }
  std::vector<BRVTermPtr> arguments;
  arguments.reserve(expression.arguments().size());
  for (const QVXTreePtr& argument : expression.arguments()) {
    BRVTermPtr value = evaluateExpression(argument.get(), row, model);
    // One argument without a value makes the call an error, and the implementation is not called.
    if (!value) return nullptr;
    arguments.push_back(std::move(value));
  }
  // The local pointer keeps the engine alive during the call. It is null when the engine is
  // already gone, and the implementation then receives null.
  std::shared_ptr<BRVQueryEngine> engine = queryengine();
  return it->second(engine.get(), model, arguments);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateNumericExpression(const QVXTree* expression,
                                                                     const BRVQueryBindings& row,
                                                                     const BRVModelPtr& model) {
  if (!expression) return nullptr;
  BRVTermPtr lhs = evaluateExpression(expression->argument(0), row, model);
  if (!lhs) return nullptr;
  BRVTermPtr rhs = evaluateExpression(expression->argument(1), row, model);
  // A null right side is passed on, since evaluateNumericExpressionOfType accepts null operands.
  return evaluateNumericExpressionOfType(expression->type(), lhs, rhs);
}

std::optional<bool> QVXExpressionEvaluationContext::evaluateExists(const QVXTree& expression,
                                                                   const BRVQueryBindings& row,
                                                                   const BRVModelPtr& model) {
  std::shared_ptr<BRVQueryEngine> engine = queryengine();
  const QVXTree* plan = expression.argument(0);
  if (!engine || !plan || !model) return std::nullopt;
  // The nested evaluation replaces the engine's current context, which may end this one:
  // from here on only locals are used.
  std::shared_ptr<SharedState> state = state_;
  // This reference points into the shared cache; the local `state` keeps that cache alive during
  // the nested evaluations below.
  QVXExistsCache::Pattern& pattern = state->exists.patternOf(expression);
  std::vector<BRVTermPtr> values;
  values.reserve(pattern.variables.size());
  uint64_t mask = 0;
  for (size_t i = 0; i < pattern.variables.size(); ++i) {
    values.push_back(row.objectForKey(pattern.variables[i]->value()));
    // Bit i is set when the row binds variable i. Variables from 64 on have no bit, but patterns
    // with that many are not decorrelatable and never use the mask.
    if (values.back() && i < 64) mask |= uint64_t(1) << i;
  }
  QVXTreePtr source = pattern.node->arguments()[0];

  // First way: run the pattern once without the row's values, keep its solutions, and answer each
  // row by a hash lookup. It is taken once solutions exist or when shouldLookUp asks for it. Other
  // patterns, and solutions that cannot be indexed for this mask, go on to substitution below.
  if (pattern.decorrelatable && (pattern.solutions || pattern.shouldLookUp())) {
    // Solutions hold for one model only. When another model is asked about they are replaced, and
    // the indexes built from them must go too.
    if (!pattern.solutions || pattern.solutionsModel != model.get()) {
      NestedEvaluationScope scope(*this);
      QVXQueryResultEnumerator results = engine->evaluateQueryPlan(source, *model);
      std::vector<BRVQueryBindings> solutions;
      if (results)
        while (auto item = results->nextObject())
          if (auto* solution = std::get_if<BRVQueryBindings>(&*item)) solutions.push_back(std::move(*solution));
      pattern.solutions = std::move(solutions);
      pattern.solutionsModel = model.get();
      pattern.indexes.clear();
    }
    // Rows may bind different variables, so there is one index per mask. A failed attempt is
    // stored as none and not repeated for later rows.
    auto [entry, made] = pattern.indexes.try_emplace(mask);
    if (made) entry->second = indexOfSolutions(pattern, mask);
    // `values` is moved from only on this returning path, so the key below still finds it intact
    // when no index is usable.
    if (entry->second) return entry->second->count(QVXExistsCache::Key{nullptr, std::move(values)}) != 0;
  }

  // Unlike the index keys, this one names the model, because `answers` holds results for different
  // models side by side.
  QVXExistsCache::Key key{model.get(), std::move(values)};
  if (pattern.memoisable) {
    auto it = pattern.answers.find(key);
    if (it != pattern.answers.end()) return it->second;
  }
  BRVReplacementMap substitution;
  for (size_t i = 0; i < pattern.variables.size(); ++i)
    if (key.values[i]) substitution.set(pattern.variables[i], key.values[i]);
  // The row's values replace the pattern's variables in a copy; the source tree is shared by later
  // rows and has to stay unchanged. Variables the row leaves unbound remain variables.
  QVXTreePtr copy = substitution.empty() ? source : source->copyTreeReplacingValues(substitution);
  if (!copy) return std::nullopt;
  auto started = std::chrono::steady_clock::now();
  bool found = false;
  {
    // The scope is declared before the enumerator and so is destroyed after it; whatever the
    // enumerator does up to its end still happens under the shared state.
    NestedEvaluationScope scope(*this);
    QVXQueryResultEnumerator results = engine->evaluateQueryPlan(copy, *model);
    // One solution is enough, so the rest is never fetched. A null enumerator counts as no
    // solution.
    found = results && results->nextObject().has_value();
  }
  pattern.noteSubstitutedEvaluation(std::chrono::steady_clock::now() - started);
  if (pattern.memoisable) pattern.answers.emplace(std::move(key), found);
  return found;
}
