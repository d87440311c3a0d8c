/*
 * Turns trees and values into text with a small stack machine instead of recursion, so deep trees
 * do not exhaust the call stack. Each handler appends what comes first at once and pushes the rest
 * in reverse, because the last item pushed is printed next. Handlers therefore read backwards: a
 * closing bracket is pushed before the contents it closes. Items hold borrowed pointers and views,
 * so the tree and every pushed text must outlive the run.
 */
#include "Quarvex/Trees/QVXTreePrinter.h"

#include <deque>
#include <string_view>
#include <vector>

#include "Brevane/BRVObject.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Quarvex/Trees/QVXTree.h"

namespace {

class Printer {
 public:
  enum class Op : uint8_t { Text, Concise, Long, Description, Value, CleanBegin, CleanEnd };

  void push(Op op, const QVXTree* node, uint64_t level = 0) { stack_.push_back({op, node, nullptr, level, {}}); }
  void pushValue(const QVXTreeValue* value) { stack_.push_back({Op::Value, nullptr, value, 0, {}}); }
  void pushText(std::string_view text) { stack_.push_back({Op::Text, nullptr, nullptr, 0, text}); }
  // Pushed in reverse: cleaning starts, the value and everything it pushes in turn are printed,
  // and only then does cleaning end.
  void pushCleanValue(const QVXTreeValue* value) {
    stack_.push_back({Op::CleanEnd, nullptr, nullptr, 0, {}});
    pushValue(value);
    stack_.push_back({Op::CleanBegin, nullptr, nullptr, 0, {}});
  }

  std::string run() {
    while (!stack_.empty()) {
      // Copied before the pop because the handlers push onto the same stack, which may reallocate
      // it.
      Item item = stack_.back();
      stack_.pop_back();
      switch (item.op) {
        case Op::Text: append(item.text); break;
        case Op::CleanBegin: ++cleaning_; break;
        case Op::CleanEnd: --cleaning_; break;
        case Op::Concise: concise(*item.node); break;
        case Op::Long: longLine(*item.node, item.level); break;
        case Op::Description: description(*item.node); break;
        case Op::Value: value(*item.value); break;
      }
    }
    // Moves the text out, so a printer serves for one run.
    return std::move(out_);
  }

 private:
  struct Item {
    Op op;
    const QVXTree* node;
    const QVXTreeValue* value;
    uint64_t level;
    std::string_view text;
  };

  // Line feeds become blanks and tabs go while a value's text is written.
  void append(std::string_view text) {
    if (cleaning_ == 0) {
      out_.append(text);
      return;
    }
    for (char c : text) {
      if (c == '\t') continue;
      out_.push_back(c == '\n' ? ' ' : c);
    }
  }

  // Keeps generated text alive until its item is printed. A deque leaves existing strings in place
  // as it grows; a vector could move short strings and leave the views dangling.
  std::string_view own(std::string text) { return owned_.emplace_back(std::move(text)); }

  std::string_view pointerText(const void* ptr) {
    return own(stringWithFormat("<0x%lx>", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr))));
  }

  void description(const QVXTree& node) {
    // A node printed before keeps its text; take it instead of walking again.
    if (const std::string* cached = node.cachedDescription()) {
      append(*cached);
      return;
    }
    // Handled by this printer rather than through the node's own description, which keeps nested
    // nodes on the same stack. The long form restarts at level 0 here, whatever the depth of the
    // enclosing node.
    if (node.printsConcisely()) concise(node);
    else longLine(node, 0);
  }

  // A leaf prints as Type(value<0x10>), the pointer being optional. Other nodes print as
  // Type[value](a, b), leaving out brackets that would be empty and never showing the pointer. A
  // tree value takes precedence over a value.
  void concise(const QVXTree& node) {
    append(node.type().description());
    if (node.leaf()) {
      append("(");
      pushText(")");
      if (node.ptr()) pushText(pointerText(node.ptr()));
      if (node.treeValue()) push(Op::Description, node.treeValue().get());
      else if (!node.value().isNone()) pushCleanValue(&node.value());
      return;
    }
    const auto& args = node.arguments();
    if (!args.empty()) {
      pushText(")");
      for (size_t i = args.size(); i-- > 1;) {
        push(Op::Concise, args[i].get());
        pushText(", ");
      }
      push(Op::Concise, args[0].get());
      pushText("(");
    }
    if (node.treeValue()) {
      pushText("]");
      push(Op::Description, node.treeValue().get());
      append("[");
    } else if (!node.value().isNone()) {
      pushText("]");
      pushCleanValue(&node.value());
      append("[");
    }
  }

  // Writes one node per line, two blanks per level: at level 1, a node with value v gives "  Type
  // v" and a line feed, then its arguments at level 2. The pointer follows the value without a
  // blank.
  void longLine(const QVXTree& node, uint64_t level) {
    for (uint64_t i = 0; i < level; ++i) append("  ");
    append(node.type().description());
    const auto& args = node.arguments();
    for (size_t i = args.size(); i-- > 0;) push(Op::Long, args[i].get(), level + 1);
    pushText("\n");
    if (node.ptr()) pushText(pointerText(node.ptr()));
    const QVXTreeValue& value = node.value();
    if (node.leaf()) {
      if (node.treeValue()) {
        push(Op::Description, node.treeValue().get());
        append(" ");
      } else if (!value.isNone()) {
        pushCleanValue(&value);
        append(" ");
      }
      return;
    }
    if (node.treeValue()) {
      push(Op::Concise, node.treeValue().get());
      append(" ");
    } else if (const QVXTreePtr* valueNode = value.node()) {
      // A node held as the value is printed concisely, since its own description may be the long
      // form with line feeds.
      push(Op::Concise, valueNode->get());
      append(" ");
    } else if (!value.isNone()) {
      pushCleanValue(&value);
      append(" ");
    }
  }

  void value(const QVXTreeValue& value) {
    using Kind = QVXTreeValue::Kind;
    switch (value.kind()) {
      case Kind::None: break;
      case Kind::Term: append((*value.term())->description()); break;
      case Kind::Statement: append((*value.statement())->description()); break;
      case Kind::String: append(*value.string()); break;
      case Kind::Integer: append(formatInteger(*value.integer())); break;
      // Items a and b are pushed as ")", b, ", ", a, and so come out as (a, b). The separator is
      // skipped at index 0, the last one pushed.
      case Kind::List: {
        const QVXValueList& items = *value.list();
        pushText(")");
        for (size_t i = items.size(); i-- > 0;) {
          pushValue(&items[i]);
          if (i > 0) pushText(", ");
        }
        append("(");
        break;
      }
      // Terms supply finished text, so the set is written directly in forward order without using
      // the stack.
      case Kind::TermSet: {
        append("{");
        bool first = true;
        for (const auto& term : *value.termSet()) {
          if (!first) append(", ");
          first = false;
          append(term->description());
        }
        append("}");
        break;
      }
      case Kind::ValuesRow: {
        // Gathers pointers to the row's entries so that they can be pushed by index from the back.
        // A variable without a node prints the null object's description.
        std::vector<const std::pair<BRVTermPtr, QVXTreePtr>*> entries;
        for (const auto& entry : *value.valuesRow()) entries.push_back(&entry);
        pushText("}");
        for (size_t i = entries.size(); i-- > 0;) {
          if (entries[i]->second) push(Op::Description, entries[i]->second.get());
          else pushText(BRVNull::null()->description());
          pushText(": ");
          pushText(entries[i]->first->description());
          if (i > 0) pushText(", ");
        }
        append("{");
        break;
      }
      case Kind::CustomPlan: append("<block>"); break;
      case Kind::Node: push(Op::Description, value.node()->get()); break;
    }
  }

  std::vector<Item> stack_;
  std::deque<std::string> owned_;
  std::string out_;
  // A counter rather than a flag: a cleaned value can contain a node with its own cleaned value,
  // and the inner end must not switch off the outer cleaning.
  int cleaning_ = 0;
};

}  // namespace

std::string QVXTreePrinter::concise(const QVXTree& node) {
  Printer printer;
  printer.push(Printer::Op::Concise, &node);
  return printer.run();
}

std::string QVXTreePrinter::longForm(const QVXTree& node) {
  Printer printer;
  printer.push(Printer::Op::Long, &node, 0);
  return printer.run();
}

// Goes through the node so that the text it keeps is reused.
std::string QVXTreePrinter::description(const QVXTree& node) { return node.description(); }

// The outer value is not cleaned, so line feeds and tabs in a plain string stay as they are.
std::string QVXTreePrinter::valueDescription(const QVXTreeValue& value) {
  Printer printer;
  printer.pushValue(&value);
  return printer.run();
}
