/*
 * Turns an algebra tree into SPARQL text, or gives no text when a node or term has no rendering.
 * The constructor scans the tree first: it collects the names in use and notes whether each blank
 * node, or variable without a writable name, stays within one basic graph pattern. render then
 * walks the tree with an explicit stack, and termText uses the scan to keep, rename or refuse each
 * term. Replacement names are remembered, so repeated occurrences agree. render should be given
 * nodes of the scanned tree, since its names are chosen from that scan.
 */
#include "Quarvex/Trees/QVXAlgebraRenderer.h"

#include <vector>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVStatement.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"
#include "Quarvex/Trees/QVXTree.h"

using Index = QVXTreeTypeIndex;

namespace {

// Decodes one code point; ill-formed input gives U+FFFD and consumes one byte.
char32_t nextCodePoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  // The lead byte gives the length: 0xC3 has 110 as its top three bits, so two bytes. A stray
  // continuation byte such as 0x80 matches no form and gives 0.
  size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so a good character right after it is still decoded: 0xC3
      // followed by "a" gives U+FFFD and then "a".
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: 0xC3 0xA9 starts at 3 and becomes 3 * 64 + 41 = 233,
    // which is U+00E9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

// U+FFFD is outside the set although its lower neighbours are in it: the decoder returns it for
// ill-formed bytes, and a name in which that happens must not count as valid.
bool isPNCharsBase(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD && c != 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
// A digit may open a name, so "1a" passes both name checks.
bool isNameStart(char32_t c) { return isPNCharsBase(c) || c == '_' || (c >= '0' && c <= '9'); }
bool isNameChar(char32_t c) {
  return isNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool QVXAlgebraRenderer::isValidVariableName(std::string_view name) {
  if (name.empty()) return false;
  size_t i = 0;
  if (!isNameStart(nextCodePoint(name, i))) return false;
  while (i < name.size())
    if (!isNameChar(nextCodePoint(name, i))) return false;
  return true;
}

bool QVXAlgebraRenderer::isValidBlankLabel(std::string_view label) {
  if (label.empty()) return false;
  size_t i = 0;
  if (!isNameStart(nextCodePoint(label, i))) return false;
  char32_t last = 0;
  while (i < label.size()) {
    last = nextCodePoint(label, i);
    if (!(isNameChar(last) || last == '-' || last == '.')) return false;
  }
  // A dot may stand inside a label but not end it: "a.b" passes and "a." fails. A label of one
  // character leaves last at 0 and passes.
  return last != '.';
}

bool QVXAlgebraRenderer::isWellFormedLanguageTag(std::string_view tag) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = tag.find('-', start);
    if (end == std::string_view::npos) end = tag.size();
    std::string_view subtag = tag.substr(start, end - start);
    // An empty tag, a trailing hyphen and a doubled hyphen each produce an empty subtag and fail
    // here.
    if (subtag.empty() || subtag.size() > 8) return false;
    // The first subtag takes letters only, later ones digits too: "de-1996" passes and "1996"
    // fails.
    for (char c : subtag)
      if (!isLetter(c) && (first || !isDigit(c))) return false;
    if (end == tag.size()) return true;
    start = end + 1;
  }
}

// Works byte by byte and writes an excluded byte as a percent sign and two hex digits: a space
// becomes "%20" and "|" becomes "%7C". A percent sign itself passes unchanged, so escapes already
// in the IRI are not doubled; bytes from 0x80 up pass too. As ">" is replaced, the text cannot end
// the angle brackets that termText puts round it.
std::string QVXAlgebraRenderer::escapedIRI(std::string_view iri) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(iri.size());
  for (char ch : iri) {
    auto c = static_cast<unsigned char>(ch);
    bool excluded = c <= 0x20 || ch == '<' || ch == '>' || ch == '"' || ch == '{' || ch == '}' ||
                    ch == '|' || ch == '^' || ch == '`' || ch == '\\';
    if (!excluded) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

// Spread means that the name is not confined to one basic graph pattern. A null group sets it at
// first sight; otherwise a second, different group does. Nothing here clears it, so the order of
// the visits does not change the result.
void QVXAlgebraRenderer::noteOccurrence(std::unordered_map<std::string, Occurrences>& map,
                                        const std::string& name, const QVXTree* group) {
  auto [it, added] = map.try_emplace(name, Occurrences{group, group == nullptr});
  if (!added && it->second.group != group) it->second.spread = true;
}

QVXAlgebraRenderer::QVXAlgebraRenderer(const QVXTree& root) {
  // `group` is the basic graph pattern a term lies in, null for a place outside any.
  auto note = [this](const BRVTerm* term, const QVXTree* group) {
    if (!term) return;
    if (term->isVariable()) {
      variableNames_.insert(term->value());
      if (!isValidVariableName(term->value())) noteOccurrence(blankNodeVariables_, term->value(), group);
    } else if (term->isBlank()) {
      blankLabels_.insert(term->value());
      noteOccurrence(blanks_, term->value(), group);
    }
  };
  struct Visit {
    const QVXTree* node;
    const QVXTree* group;  // the nearest enclosing basic graph pattern or triple list
  };
  std::vector<Visit> stack{{&root, nullptr}};
  while (!stack.empty()) {
    auto [node, group] = stack.back();
    stack.pop_back();
    // A term held directly by a node counts as outside any pattern. A variable with an unwritable
    // name that occurs in a triple and also in a condition is therefore spread, and termText keeps
    // it a variable in both places.
    note(node->value().termObject(), nullptr);
    if (const BRVStatementPtr* statement = node->value().statement()) {
      // A triple outside a pattern is a pattern of its own.
      const QVXTree* tripleGroup = node->type() == kTreeTriple ? (group ? group : node) : nullptr;
      for (const BRVTermPtr& term : (*statement)->allValues()) note(term.get(), tripleGroup);
    }
    // Triples form one basic graph pattern in the text only where nothing stands between them.
    bool isPattern = node->type() == kAlgebraBGP || node->type() == kTreeList;
    // One argument that is not a triple disqualifies the whole node: its triples then get no
    // common group, and each counts as a pattern of its own.
    for (const auto& argument : node->arguments()) isPattern = isPattern && argument->type() == kTreeTriple;
    if (node->treeValue()) stack.push_back({node->treeValue().get(), nullptr});
    for (const auto& argument : node->arguments()) stack.push_back({argument.get(), isPattern ? node : nullptr});
  }
}

// Keeps the characters a name may hold, puts "b" in front if the rest cannot stand as a name, and
// adds a counter until the name is unused. "a.b" gives "ab", or "ab_1" if "ab" is taken; "--"
// gives "b". The result goes into used, so a later call with the same set cannot hand it out
// again.
std::string QVXAlgebraRenderer::fresh(std::string_view name, std::unordered_set<std::string>& used) {
  std::string base;
  size_t i = 0;
  while (i < name.size()) {
    size_t start = i;
    char32_t c = nextCodePoint(name, i);
    if (isNameChar(c)) base.append(name.substr(start, i - start));
  }
  if (base.empty() || !isValidVariableName(base)) base = "b" + base;
  std::string candidate = base;
  for (uint64_t n = 1; used.count(candidate); ++n) candidate = base + "_" + formatUnsigned(n);
  used.insert(candidate);
  return candidate;
}

std::optional<std::string> QVXAlgebraRenderer::termText(const BRVTerm& term, Place place) {
  const std::string& value = term.value();
  switch (term.termType()) {
    case BRVTermTypeIRI:
      return "<" + escapedIRI(value) + ">";
    case BRVTermTypeLiteral: {
      // A literal may be a subject, an object or part of an expression, but not a predicate or the
      // name of a GRAPH or SERVICE block.
      if (place == Place::Predicate || place == Place::Name) return std::nullopt;
      std::string out = "\"";
      BRVLiteral::appendEscapedLexicalForm(out, value);
      out += "\"";
      if (const std::string* language = term.language()) {
        // The tag is written bare after "@", where nothing can be quoted, so a malformed one makes
        // the whole term unwritable.
        if (!isWellFormedLanguageTag(*language)) return std::nullopt;
        return out + "@" + *language;
      }
      if (const std::string* datatype = term.datatype()) return out + "^^<" + escapedIRI(*datatype) + ">";
      return out;
    }
    case BRVTermTypeBlank: {
      // A label is scoped to one basic graph pattern and stands only for a subject or object.
      if (place != Place::Node) return std::nullopt;
      // Writing a spread blank node would put one label in two patterns, which SPARQL forbids, and
      // two labels would make it two nodes. It is refused instead.
      if (auto it = blanks_.find(value); it != blanks_.end() && it->second.spread) return std::nullopt;
      if (isValidBlankLabel(value)) return "_:" + value;
      // The replacement is remembered, so that later occurrences of the node get the same label
      // and still mean the same node.
      auto it = blankAsBlank_.find(value);
      if (it == blankAsBlank_.end()) it = blankAsBlank_.emplace(value, fresh(value, blankLabels_)).first;
      return "_:" + it->second;
    }
    case BRVTermTypeVariable: {
      if (isValidVariableName(value)) return "?" + value;
      // A variable standing for a blank node.
      if (place == Place::Predicate) return std::nullopt;
      auto occurrences = blankNodeVariables_.find(value);
      // A name that the scan did not meet counts as confined to one pattern.
      bool oneGroup = occurrences == blankNodeVariables_.end() || !occurrences->second.spread;
      if (place == Place::Node && oneGroup) {
        // A blank node again, which binds nothing the endpoint would return.
        auto it = variableAsBlank_.find(value);
        // The label is drawn against blankLabels_, not variableNames_, so that it cannot merge
        // this variable with a blank node of the query.
        if (it == variableAsBlank_.end()) it = variableAsBlank_.emplace(value, fresh(value, blankLabels_)).first;
        return "_:" + it->second;
      }
      // Reached for expressions and block names, and for triples when the variable is spread.
      // These need a real variable, as a blank node label could not link the occurrences. A
      // variable named ".a" becomes "?a", or "?a_1" if the query already uses "?a".
      auto it = variableAsVariable_.find(value);
      if (it == variableAsVariable_.end()) it = variableAsVariable_.emplace(value, fresh(value, variableNames_)).first;
      return "?" + it->second;
    }
  }
  return std::nullopt;
}

// Two spaces for each level, so level 3 gives six. The view points into indents_, and render holds
// such views while later calls append longer strings, so strings already stored must stay where
// they are.
std::string_view QVXAlgebraRenderer::indent(uint64_t level) {
  while (indents_.size() <= level) indents_.emplace_back(2 * indents_.size(), ' ');
  return indents_[level];
}

namespace {

// The operators written between their two operands.
const char* infixOperator(Index index) {
  switch (index) {
    case Index::ExprOr: return " || ";
    case Index::ExprAnd: return " && ";
    case Index::ExprEq: return " = ";
    case Index::ExprNeq: return " != ";
    case Index::ExprLt: return " < ";
    case Index::ExprGt: return " > ";
    case Index::ExprLe: return " <= ";
    case Index::ExprGe: return " >= ";
    case Index::ExprPlus: return " + ";
    case Index::ExprMinus: return " - ";
    case Index::ExprMul: return " * ";
    case Index::ExprDiv: return " / ";
    // Null lets render go on to test for the other kinds of expression.
    default: return nullptr;
  }
}

// A built-in call: its keyword and how many arguments the grammar lets it take.
struct BuiltIn {
  const char* name;
  size_t minimum;
  size_t maximum;
};

std::optional<BuiltIn> builtIn(Index index) {
  // As a maximum this lets the upper test in render pass for whatever count a node has.
  constexpr size_t any = SIZE_MAX;
  switch (index) {
    case Index::ExprStr: return BuiltIn{"STR", 1, 1};
    case Index::ExprLang: return BuiltIn{"LANG", 1, 1};
    case Index::ExprLangMatches: return BuiltIn{"LANGMATCHES", 2, 2};
    case Index::ExprDatatype: return BuiltIn{"DATATYPE", 1, 1};
    case Index::ExprBound: return BuiltIn{"BOUND", 1, 1};
    case Index::ExprBNode: return BuiltIn{"BNODE", 0, 1};
    case Index::ExprRand: return BuiltIn{"RAND", 0, 0};
    case Index::ExprAbs: return BuiltIn{"ABS", 1, 1};
    case Index::ExprCeil: return BuiltIn{"CEIL", 1, 1};
    case Index::ExprFloor: return BuiltIn{"FLOOR", 1, 1};
    case Index::ExprRound: return BuiltIn{"ROUND", 1, 1};
    case Index::ExprConcat: return BuiltIn{"CONCAT", 0, any};
    case Index::ExprStrLen: return BuiltIn{"STRLEN", 1, 1};
    case Index::ExprUCase: return BuiltIn{"UCASE", 1, 1};
    case Index::ExprLCase: return BuiltIn{"LCASE", 1, 1};
    case Index::ExprEncodeForURI: return BuiltIn{"ENCODE_FOR_URI", 1, 1};
    case Index::ExprContains: return BuiltIn{"CONTAINS", 2, 2};
    case Index::ExprStrStarts: return BuiltIn{"STRSTARTS", 2, 2};
    case Index::ExprStrEnds: return BuiltIn{"STRENDS", 2, 2};
    case Index::ExprStrBefore: return BuiltIn{"STRBEFORE", 2, 2};
    case Index::ExprStrAfter: return BuiltIn{"STRAFTER", 2, 2};
    case Index::ExprYear: return BuiltIn{"YEAR", 1, 1};
    case Index::ExprMonth: return BuiltIn{"MONTH", 1, 1};
    case Index::ExprDay: return BuiltIn{"DAY", 1, 1};
    case Index::ExprHours: return BuiltIn{"HOURS", 1, 1};
    case Index::ExprMinutes: return BuiltIn{"MINUTES", 1, 1};
    case Index::ExprSeconds: return BuiltIn{"SECONDS", 1, 1};
    case Index::ExprTimeZone: return BuiltIn{"TIMEZONE", 1, 1};
    case Index::ExprTZ: return BuiltIn{"TZ", 1, 1};
    case Index::ExprNow: return BuiltIn{"NOW", 0, 0};
    case Index::ExprUUID: return BuiltIn{"UUID", 0, 0};
    case Index::ExprStrUUID: return BuiltIn{"STRUUID", 0, 0};
    case Index::ExprMD5: return BuiltIn{"MD5", 1, 1};
    case Index::ExprSHA1: return BuiltIn{"SHA1", 1, 1};
    case Index::ExprSHA256: return BuiltIn{"SHA256", 1, 1};
    case Index::ExprSHA384: return BuiltIn{"SHA384", 1, 1};
    case Index::ExprSHA512: return BuiltIn{"SHA512", 1, 1};
    case Index::ExprCoalesce: return BuiltIn{"COALESCE", 0, any};
    case Index::ExprIf: return BuiltIn{"IF", 3, 3};
    case Index::ExprStrLang: return BuiltIn{"STRLANG", 2, 2};
    case Index::ExprStrDT: return BuiltIn{"STRDT", 2, 2};
    case Index::ExprSameTerm: return BuiltIn{"SAMETERM", 2, 2};
    case Index::ExprIsURI: return BuiltIn{"ISIRI", 1, 1};
    case Index::ExprIsBlank: return BuiltIn{"ISBLANK", 1, 1};
    case Index::ExprIsLiteral: return BuiltIn{"ISLITERAL", 1, 1};
    case Index::ExprIsNumeric: return BuiltIn{"ISNUMERIC", 1, 1};
    case Index::ExprSubStr: return BuiltIn{"SUBSTR", 2, 3};
    case Index::ExprReplace: return BuiltIn{"REPLACE", 3, 4};
    case Index::ExprRegex: return BuiltIn{"REGEX", 2, 3};
    default: return std::nullopt;
  }
}

}  // namespace

// Each pass pops one item and either appends its text or pushes its parts, last part first,
// because the last one pushed comes out first. For a bracketed equality "(" is written at once,
// then ")", b, " = " and a are pushed, which reads "(a = b)". The root is taken as a pattern, so
// an expression as root fails.
std::optional<std::string> QVXAlgebraRenderer::render(const QVXTree& root, bool& isProjected,
                                                      uint64_t indentLevel) {
  (void)isProjected;  // handed down unchanged; no node sets it
  // What an item holds: a pattern, an expression, an expression in a place that brackets it
  // already (FILTER, an argument list), or only text.
  enum class Mode : uint8_t { Pattern, Expression, BareExpression, Text };
  struct Item {
    const QVXTree* node;
    uint64_t level;
    // Only a view: the characters must outlive the item, so pushText may be given literals,
    // operator strings and indents, but not a local string.
    std::string_view text;
    Mode mode;
  };
  std::vector<Item> stack{{&root, indentLevel, {}, Mode::Pattern}};
  std::string out;
  auto pushText = [&](std::string_view text) { stack.push_back({nullptr, 0, text, Mode::Text}); };
  auto push = [&](const QVXTree* node, uint64_t level, Mode mode) { stack.push_back({node, level, {}, mode}); };
  // Arguments in order, with ", " between them.
  auto pushArguments = [&](const QVXTreeList& arguments, uint64_t level) {
    // Runs backwards for the stack's sake: for two arguments it pushes the second, then ", ", then
    // the first. No arguments push nothing.
    for (size_t i = arguments.size(); i-- > 0;) {
      push(arguments[i].get(), level, Mode::BareExpression);
      if (i > 0) pushText(", ");
    }
  };
  // One failure drops the text gathered so far, so the caller gets a complete rendering or none.
  auto fail = [](const QVXTree& node) -> std::optional<std::string> {
    logFormat("Do not know how to serialize algebra as SPARQL: %@", node);
    return std::nullopt;
  };
  while (!stack.empty()) {
    // Copied before the pop, because the pushes below may reallocate the stack.
    Item item = stack.back();
    stack.pop_back();
    if (item.mode == Mode::Text) {
      out.append(item.text);
      continue;
    }
    const QVXTree& node = *item.node;
    std::string_view I = indent(item.level);
    uint64_t inner = item.level + 1;
    const Index index = node.type().index();
    if (item.mode != Mode::Pattern) {
      // Operands are pushed as Expression and so bracket themselves if they are operators: a
      // product of a sum reads "(a + b) * c" whatever the precedence. In a bare place the outer
      // pair is left out, since one already stands there.
      const bool bracket = item.mode == Mode::Expression;
      if (index == Index::TreeNode) {
        const BRVTerm* term = node.value().termObject();
        // A blank node has no form in an expression, so termText gives nothing for it and the
        // rendering fails.
        std::optional<std::string> text = term ? termText(*term, Place::Expression) : std::nullopt;
        if (!text || !node.arguments().empty()) return fail(node);
        out += *text;
      } else if (const char* op = infixOperator(index)) {
        if (node.arguments().size() != 2) return fail(node);
        if (bracket) out += '(';
        if (bracket) pushText(")");
        push(node.argument(1), item.level, Mode::Expression);
        pushText(op);
        push(node.argument(0), item.level, Mode::Expression);
      } else if (index == Index::ExprBang || index == Index::ExprUMinus) {
        if (node.arguments().size() != 1) return fail(node);
        // The operand of "!" and "-" is a primary expression: anything else is bracketed.
        out += bracket ? "(" : "";
        out += index == Index::ExprBang ? '!' : '-';
        if (bracket) pushText(")");
        push(node.argument(0), item.level, Mode::Expression);
      } else if (index == Index::ExprIn || index == Index::ExprNotIn) {
        const QVXTree* list = node.argument(1);
        // The count is tested first, so list is dereferenced only when there are two arguments.
        if (node.arguments().size() != 2 || list->type() != kTreeList) return fail(node);
        if (bracket) out += '(';
        // The first bracket closes the list and the second the whole test, as in "(?x IN (?a,
        // ?b))". An empty list gives "IN ()".
        pushText(bracket ? "))" : ")");
        pushArguments(list->arguments(), item.level);
        pushText(index == Index::ExprIn ? " IN (" : " NOT IN (");
        push(node.argument(0), item.level, Mode::Expression);
      } else if (index == Index::ExprFunction) {
        const BRVTerm* function = node.value().termObject();
        if (!function || !function->isIRI()) return fail(node);
        // termText gives text for an IRI in every place, so this dereference is sound once isIRI
        // has held.
        out += *termText(*function, Place::Expression);
        out += '(';
        pushText(")");
        pushArguments(node.arguments(), item.level);
      } else if (std::optional<BuiltIn> call = builtIn(index)) {
        size_t count = node.arguments().size();
        // A count outside the grammar's range fails here: SUBSTR takes two or three arguments, so
        // one or four give no text.
        if (count < call->minimum || count > call->maximum) return fail(node);
        if (index == Index::ExprBound) {
          // BOUND takes a variable only.
          const QVXTree* operand = node.argument(0);
          const BRVTerm* term = operand->type() == kTreeNode ? operand->value().termObject() : nullptr;
          if (!term || !term->isVariable()) return fail(node);
        }
        out += call->name;
        out += '(';
        pushText(")");
        pushArguments(node.arguments(), item.level);
      } else if (index == Index::ExprExists || index == Index::ExprNotExists) {
        // The argument is a pattern, so the walk changes back from expressions to patterns. It
        // stands one level deeper, and the closing bracket returns to this level.
        if (node.arguments().size() != 1) return fail(node);
        out += index == Index::ExprExists ? "EXISTS {\n" : "NOT EXISTS {\n";
        pushText("}");
        pushText(I);
        pushText("\n");
        push(node.argument(0), inner, Mode::Pattern);
      } else {
        return fail(node);
      }
      continue;
    }
    // "KEYWORD name {", a line holding only the indent, then the pattern and "}".
    auto openBlock = [&](std::string_view keyword, const BRVTerm* name, const QVXTree* pattern) {
      std::optional<std::string> nameText = name ? termText(*name, Place::Name) : std::nullopt;
      // Place::Name admits an IRI or a variable. The caller turns false into a failure of the
      // whole rendering.
      if (!nameText || !pattern) return false;
      out.append(I);
      out += keyword;
      out += *nameText;
      out += " {\n";
      out.append(I);
      out += "\n";
      // Pushed before the pattern so that it comes out after it.
      pushText("}\n");
      push(pattern, inner, Mode::Pattern);
      return true;
    };
    switch (index) {
      case Index::TreeTriple: {
        const BRVStatementPtr* statement = node.value().statement();
        if (!statement || !(*statement)->subject() || !(*statement)->predicate() || !(*statement)->object())
          return fail(node);
        std::optional<std::string> subject = termText(*(*statement)->subject(), Place::Node);
        std::optional<std::string> predicate = termText(*(*statement)->predicate(), Place::Predicate);
        std::optional<std::string> object = termText(*(*statement)->object(), Place::Node);
        if (!subject || !predicate || !object) return fail(node);
        out.append(I);
        out += *subject;
        out += ' ';
        out += *predicate;
        out += ' ';
        out += *object;
        // No line break follows: the enclosing node puts one between its parts.
        out += " .";
        break;
      }
      case Index::TreeList:
      case Index::AlgebraBGP: {
        // This indent stands in front of the first child, which adds its own: at level 1 the first
        // triple follows 2 + 4 spaces and the later ones 4. An empty pattern leaves just the
        // indent.
        out.append(I);
        const auto& args = node.arguments();
        for (size_t i = args.size(); i-- > 0;) {
          push(args[i].get(), inner, Mode::Pattern);
          if (i > 0) pushText("\n");
        }
        break;
      }
      case Index::AlgebraLeftJoin: {
        // The pieces below are pushed from the end backwards. The text reads: required part,
        // "OPTIONAL {", optional part, the FILTER line if there is a condition, "}".
        if (node.arguments().size() < 2) return fail(node);
        // The required part stands at this level, so that a chain of OPTIONALs does not
        // indent further with every link. The condition becomes a FILTER in the block.
        pushText("}\n");
        if (const QVXTree* condition = node.treeValue().get()) {
          pushText(")");
          // The brackets of FILTER are pushed around it, so the condition goes in bare.
          push(condition, inner, Mode::BareExpression);
          pushText("FILTER (");
          pushText(indent(inner));
          pushText("\n");
        }
        push(node.argument(1), inner, Mode::Pattern);
        pushText("\n");
        pushText(I);
        pushText("OPTIONAL {\n");
        pushText(I);
        pushText("\n");
        push(node.argument(0), item.level, Mode::Pattern);
        break;
      }
      case Index::AlgebraService: {
        const QVXTree* list = node.treeValue().get();
        // The value tree is a list with the endpoint first and the flag for SILENT second.
        const BRVTerm* endpoint = list && list->argument(0) ? list->argument(0)->value().termObject() : nullptr;
        const BRVTerm* silent = list && list->argument(1) ? list->argument(1)->value().termObject() : nullptr;
        // The cast gives null for a missing flag or a term that is no literal, and both mean not
        // silent.
        auto* silentLiteral = dynamic_cast<const BRVLiteral*>(silent);
        bool isSilent = silentLiteral && silentLiteral->booleanValue();
        if (!openBlock(isSilent ? "SERVICE SILENT " : "SERVICE ", endpoint, node.argument(0))) return fail(node);
        break;
      }
      case Index::AlgebraGraph: {
        const BRVTerm* graph = node.treeValue() ? node.treeValue()->value().termObject() : nullptr;
        if (!openBlock("GRAPH ", graph, node.argument(0))) return fail(node);
        break;
      }
      default:
        // A node of another kind, an expression in a pattern's place included, ends the whole
        // rendering.
        return fail(node);
    }
  }
  return out;
}
