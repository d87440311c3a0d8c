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
  size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

bool isPNCharsBase(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD && c != 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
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
  return last != '.';
}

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

QVXAlgebraRenderer::QVXAlgebraRenderer(const QVXTree& root) {
  auto note = [this](const BRVTerm* term) {
    if (!term) return;
    if (term->isVariable()) variableNames_.insert(term->value());
    else if (term->isBlank()) blankLabels_.insert(term->value());
  };
  std::vector<const QVXTree*> stack{&root};
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    note(node->value().termObject());
    if (const BRVStatementPtr* statement = node->value().statement())
      for (const BRVTermPtr& term : (*statement)->allValues()) note(term.get());
    // The graph name of GRAPH and the endpoint of SERVICE cannot be blank nodes.
    const QVXTree* name = nullptr;
    if (node->type() == kAlgebraGraph) name = node->treeValue().get();
    else if (node->type() == kAlgebraService && node->treeValue()) name = node->treeValue()->argument(0);
    if (const BRVTerm* term = name ? name->value().termObject() : nullptr; term && term->isVariable())
      namePositionVariables_.insert(term->value());
    if (node->treeValue()) stack.push_back(node->treeValue().get());
    for (const auto& argument : node->arguments()) stack.push_back(argument.get());
  }
}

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

std::string QVXAlgebraRenderer::termText(const BRVTerm& term, bool namePosition) {
  const std::string& value = term.value();
  switch (term.termType()) {
    case BRVTermTypeIRI:
      return "<" + escapedIRI(value) + ">";
    case BRVTermTypeLiteral: {
      std::string out = "\"";
      BRVLiteral::appendEscapedLexicalForm(out, value);
      out += "\"";
      if (const std::string* language = term.language()) return out + "@" + *language;
      if (const std::string* datatype = term.datatype()) return out + "^^<" + escapedIRI(*datatype) + ">";
      return out;
    }
    case BRVTermTypeBlank: {
      if (isValidBlankLabel(value)) return "_:" + value;
      auto it = blankAsBlank_.find(value);
      if (it == blankAsBlank_.end()) it = blankAsBlank_.emplace(value, fresh(value, blankLabels_)).first;
      return "_:" + it->second;
    }
    case BRVTermTypeVariable: {
      if (isValidVariableName(value)) return "?" + value;
      if (namePosition || namePositionVariables_.count(value)) {
        auto it = variableAsVariable_.find(value);
        if (it == variableAsVariable_.end())
          it = variableAsVariable_.emplace(value, fresh(value, variableNames_)).first;
        return "?" + it->second;
      }
      // A variable standing for a blank node: a blank node again, which binds nothing
      // the endpoint would return.
      auto it = variableAsBlank_.find(value);
      if (it == variableAsBlank_.end()) it = variableAsBlank_.emplace(value, fresh(value, blankLabels_)).first;
      return "_:" + it->second;
    }
  }
  return term.description();
}

std::string_view QVXAlgebraRenderer::indent(uint64_t level) {
  std::string text;
  text.reserve(2 * level);
  for (uint64_t i = 0; i < level; ++i) text += "  ";
  return indents_.emplace_back(std::move(text));
}

std::optional<std::string> QVXAlgebraRenderer::render(const QVXTree& root, bool& isProjected,
                                                      uint64_t indentLevel) {
  (void)isProjected;  // handed down unchanged; no node sets it
  struct Item {
    const QVXTree* node;
    uint64_t level;
    std::string_view text;
  };
  std::vector<Item> stack{{&root, indentLevel, {}}};
  std::string out;
  // "KEYWORD name {", a line holding only the indent, then the pattern and "}".
  auto openBlock = [&](std::string_view indentation, std::string_view keyword, const BRVTerm& name,
                       const QVXTree* pattern, uint64_t level) {
    out.append(indentation);
    out += keyword;
    out += termText(name, true);
    out += " {\n";
    out.append(indentation);
    out += "\n";
    stack.push_back({nullptr, 0, "}\n"});
    stack.push_back({pattern, level, {}});
  };
  auto fail = [](const QVXTree& node) -> std::optional<std::string> {
    logFormat("Do not know how to serialize algebra as SPARQL: %@", node);
    return std::nullopt;
  };
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (!item.node) {
      out.append(item.text);
      continue;
    }
    const QVXTree& node = *item.node;
    std::string_view I = indent(item.level);
    uint64_t inner = item.level + 1;
    switch (node.type().index()) {
      case Index::TreeTriple: {
        const BRVStatementPtr* statement = node.value().statement();
        if (!statement || !(*statement)->subject() || !(*statement)->predicate() || !(*statement)->object())
          return fail(node);
        out.append(I);
        out += termText(*(*statement)->subject());
        out += ' ';
        out += termText(*(*statement)->predicate());
        out += ' ';
        out += termText(*(*statement)->object());
        out += " .";
        break;
      }
      case Index::TreeList:
      case Index::AlgebraBGP: {
        out.append(I);
        const auto& args = node.arguments();
        for (size_t i = args.size(); i-- > 0;) {
          stack.push_back({args[i].get(), inner, {}});
          if (i > 0) stack.push_back({nullptr, 0, "\n"});
        }
        break;
      }
      case Index::AlgebraLeftJoin: {
        if (node.arguments().size() < 2) return fail(node);
        out.append(I);
        stack.push_back({nullptr, 0, "}\n"});
        stack.push_back({node.argument(1), inner, {}});
        stack.push_back({nullptr, 0, "\n"});
        stack.push_back({nullptr, 0, I});
        stack.push_back({nullptr, 0, "OPTIONAL {\n"});
        stack.push_back({nullptr, 0, I});
        stack.push_back({nullptr, 0, "\n"});
        stack.push_back({node.argument(0), inner, {}});
        break;
      }
      case Index::AlgebraService: {
        const QVXTree* list = node.treeValue().get();
        const BRVTerm* endpoint = list && list->argument(0) ? list->argument(0)->value().termObject() : nullptr;
        if (!endpoint || !node.argument(0)) return fail(node);
        const BRVTerm* silent = list->argument(1) ? list->argument(1)->value().termObject() : nullptr;
        auto* silentLiteral = dynamic_cast<const BRVLiteral*>(silent);
        bool isSilent = silentLiteral && silentLiteral->booleanValue();
        openBlock(I, isSilent ? "SERVICE SILENT " : "SERVICE ", *endpoint, node.argument(0), inner);
        break;
      }
      case Index::AlgebraGraph: {
        const BRVTerm* graph = node.treeValue() ? node.treeValue()->value().termObject() : nullptr;
        if (!graph || !node.argument(0)) return fail(node);
        openBlock(I, "GRAPH ", *graph, node.argument(0), inner);
        break;
      }
      default:
        return fail(node);
    }
  }
  return out;
}
