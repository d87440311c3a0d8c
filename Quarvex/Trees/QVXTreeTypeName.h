#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The one list of tree type names: constant name (without the leading "k") and its text.
// Everything below is generated from it: the index enumeration, the constant objects and
// the lookup by text.
#define QVX_TREE_TYPE_NAMES(X) \
  X(PlanAsk, "PlanAsk") \
  X(PlanEmpty, "PlanEmpty") \
  X(PlanScan, "PlanScan") \
  X(PlanBKAjoin, "PlanBKAjoin") \
  X(PlanHashJoin, "PlanHashJoin") \
  X(PlanNLjoin, "PlanNLjoin") \
  X(PlanNLLeftJoin, "PlanNLLeftJoin") \
  X(PlanProject, "PlanProject") \
  X(PlanFilter, "PlanFilter") \
  X(PlanUnion, "PlanUnion") \
  X(PlanExtend, "PlanExtend") \
  X(PlanMinus, "PlanMinus") \
  X(PlanOrder, "PlanOrder") \
  X(PlanDistinct, "PlanDistinct") \
  X(PlanGraph, "PlanGraph") \
  X(PlanService, "PlanService") \
  X(PlanSlice, "PlanSlice") \
  X(PlanJoinIdentity, "PlanJoinIdentity") \
  X(PlanFedStub, "PlanFedStub") \
  X(PlanDescribe, "PlanDescribe") \
  X(PlanGroup, "PlanGroup") \
  X(PlanZeroOrMorePath, "PlanZeroOrMorePath") \
  X(PlanOneOrMorePath, "PlanOneOrMorePath") \
  X(PlanZeroOrOnePath, "PlanZeroOrOnePath") \
  X(PlanNPSPath, "PlanNPS") \
  X(PlanConstruct, "PlanConstruct") \
  X(PlanLoad, "PlanLoad") \
  X(PlanModify, "PlanModify") \
  X(PlanInsertData, "PlanInsertData") \
  X(PlanDeleteData, "PlanDeleteData") \
  X(PlanCreate, "PlanCreate") \
  X(PlanDrop, "PlanDrop") \
  X(PlanDropAll, "PlanDropAll") \
  X(PlanSequence, "PlanSequence") \
  X(PlanCustom, "PlanCustom") \
  X(AlgebraAsk, "AlgebraAsk") \
  X(AlgebraBGP, "AlgebraBGP") \
  X(AlgebraJoin, "AlgebraJoin") \
  X(AlgebraLeftJoin, "AlgebraLeftJoin") \
  X(AlgebraFilter, "AlgebraFilter") \
  X(AlgebraUnion, "AlgebraUnion") \
  X(AlgebraGraph, "AlgebraGraph") \
  X(AlgebraService, "AlgebraService") \
  X(AlgebraExtend, "AlgebraExtend") \
  X(AlgebraMinus, "AlgebraMinus") \
  X(AlgebraGroup, "AlgebraGroup") \
  X(AlgebraToList, "AlgebraToList") \
  X(AlgebraOrderBy, "AlgebraOrderBy") \
  X(AlgebraProject, "AlgebraProject") \
  X(AlgebraDistinct, "AlgebraDistinct") \
  X(AlgebraReduced, "AlgebraReduced") \
  X(AlgebraSlice, "AlgebraSlice") \
  X(AlgebraToMultiset, "AlgebraToMultiset") \
  X(AlgebraDescribe, "AlgebraDescribe") \
  X(AlgebraConstruct, "AlgebraConstruct") \
  X(AlgebraDataset, "AlgebraDataset") \
  X(AlgebraInsertData, "AlgebraInsertData") \
  X(AlgebraDeleteData, "AlgebraDeleteData") \
  X(AlgebraLoad, "AlgebraLoad") \
  X(AlgebraClear, "AlgebraClear") \
  X(AlgebraDrop, "AlgebraDrop") \
  X(AlgebraCreate, "AlgebraCreate") \
  X(AlgebraAdd, "AlgebraAdd") \
  X(AlgebraCopy, "AlgebraCopy") \
  X(AlgebraMove, "AlgebraMove") \
  X(AlgebraModify, "AlgebraModify") \
  X(AlgebraSequence, "AlgebraSequence") \
  X(TreeSet, "TreeSet") \
  X(TreeList, "TreeList") \
  X(TreeDictionary, "TreeDictionary") \
  X(TreeAggregate, "TreeAggregate") \
  X(TreeTriple, "TreeTriple") \
  X(TreeQuad, "TreeQuad") \
  X(TreeExpression, "TreeExpression") \
  X(TreeNode, "TreeNode") \
  X(TreePath, "TreePath") \
  X(TreeOrderCondition, "TreeOrderCondition") \
  X(TreeSolutionSequence, "TreeSolutionSequence") \
  X(TreeString, "TreeString") \
  X(TreeResult, "TreeResult") \
  X(TreeResultSet, "ResultSet") \
  X(PathIRI, "link") \
  X(PathInverse, "inv") \
  X(PathNegate, "!") \
  X(PathSequence, "seq") \
  X(PathOr, "alt") \
  X(PathZeroOrMore, "*") \
  X(PathOneOrMore, "+") \
  X(PathZeroOrOne, "?") \
  X(ExprAnd, "ExprAnd") \
  X(ExprOr, "ExprOr") \
  X(ExprEq, "ExprEq") \
  X(ExprNeq, "ExprNeq") \
  X(ExprLt, "ExprLt") \
  X(ExprGt, "ExprGt") \
  X(ExprLe, "ExprLe") \
  X(ExprGe, "ExprGe") \
  X(ExprUMinus, "ExprUMinus") \
  X(ExprPlus, "ExprPlus") \
  X(ExprMinus, "ExprMinus") \
  X(ExprMul, "ExprMul") \
  X(ExprDiv, "ExprDiv") \
  X(ExprBang, "ExprBang") \
  X(ExprLiteral, "ExprLiteral") \
  X(ExprFunction, "ExprFunction") \
  X(ExprBound, "ExprBound") \
  X(ExprStr, "ExprStr") \
  X(ExprLang, "ExprLang") \
  X(ExprDatatype, "ExprDatatype") \
  X(ExprIsURI, "ExprIsURI") \
  X(ExprIsBlank, "ExprIsBlank") \
  X(ExprIsLiteral, "ExprIsLiteral") \
  X(ExprCast, "ExprCast") \
  X(ExprLangMatches, "ExprLangMatches") \
  X(ExprRegex, "ExprRegex") \
  X(ExprCount, "ExprCount") \
  X(ExprSameTerm, "ExprSameTerm") \
  X(ExprSum, "ExprSum") \
  X(ExprAvg, "ExprAvg") \
  X(ExprMin, "ExprMin") \
  X(ExprMax, "ExprMax") \
  X(ExprCoalesce, "ExprCoalesce") \
  X(ExprIf, "ExprIf") \
  X(ExprURI, "ExprURI") \
  X(ExprIRI, "ExprIRI") \
  X(ExprStrLang, "ExprStrLang") \
  X(ExprStrDT, "ExprStrDT") \
  X(ExprBNode, "ExprBNode") \
  X(ExprGroupConcat, "ExprGroupConcat") \
  X(ExprSample, "ExprSample") \
  X(ExprIn, "ExprIn") \
  X(ExprNotIn, "ExprNotIn") \
  X(ExprIsNumeric, "ExprIsNumeric") \
  X(ExprYear, "ExprYear") \
  X(ExprMonth, "ExprMonth") \
  X(ExprDay, "ExprDay") \
  X(ExprHours, "ExprHours") \
  X(ExprMinutes, "ExprMinutes") \
  X(ExprSeconds, "ExprSeconds") \
  X(ExprTimeZone, "ExprTimeZone") \
  X(ExprCurrentDatetime, "ExprCurrentDatetime") \
  X(ExprNow, "ExprNow") \
  X(ExprFromUnixTime, "ExprFromUnixTime") \
  X(ExprToUnixTime, "ExprToUnixTime") \
  X(ExprConcat, "ExprConcat") \
  X(ExprStrLen, "ExprStrLen") \
  X(ExprSubStr, "ExprSubStr") \
  X(ExprUCase, "ExprUCase") \
  X(ExprLCase, "ExprLCase") \
  X(ExprStrStarts, "ExprStrStarts") \
  X(ExprStrEnds, "ExprStrEnds") \
  X(ExprContains, "ExprContains") \
  X(ExprEncodeForURI, "ExprEncodeForURI") \
  X(ExprTZ, "ExprTZ") \
  X(ExprRand, "ExprRand") \
  X(ExprAbs, "ExprAbs") \
  X(ExprRound, "ExprRound") \
  X(ExprCeil, "ExprCeil") \
  X(ExprFloor, "ExprFloor") \
  X(ExprMD5, "ExprMD5") \
  X(ExprSHA1, "ExprSHA1") \
  X(ExprSHA224, "ExprSHA224") \
  X(ExprSHA256, "ExprSHA256") \
  X(ExprSHA384, "ExprSHA384") \
  X(ExprSHA512, "ExprSHA512") \
  X(ExprStrBefore, "ExprStrBefore") \
  X(ExprStrAfter, "ExprStrAfter") \
  X(ExprReplace, "ExprReplace") \
  X(ExprUUID, "ExprUUID") \
  X(ExprStrUUID, "ExprStrUUID") \
  X(ExprExists, "ExprExists") \
  X(ExprNotExists, "ExprNotExists")

// One entry per type name, in declaration order; `Other` for a name that is none of them.
enum class QVXTreeTypeIndex : uint16_t {
#define QVX_TREE_TYPE_INDEX(name, text) name,
  QVX_TREE_TYPE_NAMES(QVX_TREE_TYPE_INDEX)
#undef QVX_TREE_TYPE_INDEX
  Other,
};

inline constexpr size_t kQVXTreeTypeNameCount = static_cast<size_t>(QVXTreeTypeIndex::Other);

// A tree node's type name: a cheap handle on a name object. Nodes built by the system hold
// the exported constant objects themselves, so two kinds of test agree on them:
// - string equality (`==`), true for equal texts whatever object made them, and the switch
//   on `index()`, which a name made elsewhere with a constant's text also takes;
// - identity (`isIdenticalTo`), true only for the very same name object.
class QVXTreeTypeName {
 public:
  struct Record {
    std::string_view text;
    QVXTreeTypeIndex index;
    size_t hash;
  };

  // The null name ("(null)" when printed); a node made with `init` has it.
  constexpr QVXTreeTypeName() = default;
  constexpr explicit QVXTreeTypeName(const Record* record) : record_(record) {}

  // A new name object with the given text, never identical to a constant (nor to another
  // name made here); it still compares equal by text.
  static QVXTreeTypeName named(std::string_view text);
  // The exported constant with this text, or the null name.
  static QVXTreeTypeName constantNamed(std::string_view text);
  // The exported constant at this index (the null name for `Other`).
  static QVXTreeTypeName constantAtIndex(QVXTreeTypeIndex index);

  bool isNull() const { return record_ == nullptr; }
  std::string_view text() const { return record_ ? record_->text : std::string_view(); }
  QVXTreeTypeIndex index() const { return record_ ? record_->index : QVXTreeTypeIndex::Other; }
  size_t hash() const { return record_ ? record_->hash : 0; }
  // The printed form: the text, or "(null)" for the null name.
  std::string_view description() const { return record_ ? record_->text : "(null)"; }

  bool isIdenticalTo(const QVXTreeTypeName& other) const { return record_ == other.record_; }

  friend bool operator==(const QVXTreeTypeName& a, const QVXTreeTypeName& b) {
    if (a.record_ == b.record_) return true;
    if (!a.record_ || !b.record_) return false;
    if (a.index() != QVXTreeTypeIndex::Other || b.index() != QVXTreeTypeIndex::Other)
      return a.index() == b.index();
    return a.text() == b.text();
  }
  friend bool operator==(const QVXTreeTypeName& a, std::string_view text) {
    return a.record_ && a.record_->text == text;
  }

 private:
  const Record* record_ = nullptr;
  std::shared_ptr<const Record> owner_;  // set only for names made with `named`
};

// The exported type-name constants: kPlanAsk, kAlgebraBGP, kExprGroupConcat, ...
#define QVX_TREE_TYPE_CONSTANT(name, text) extern const QVXTreeTypeName k##name;
QVX_TREE_TYPE_NAMES(QVX_TREE_TYPE_CONSTANT)
#undef QVX_TREE_TYPE_CONSTANT

// Annotation keys for a node's annotation dictionary.
inline constexpr std::string_view kUsedVariables = "us.ombrel.sparql.variables.used";
inline constexpr std::string_view kProjectVariables = "us.ombrel.sparql.variables.project";
