#pragma once

#include <string>

class QVXTree;
class QVXTreeValue;

// The printed forms of tree nodes and values, made along an explicit stack so that deep
// trees print without deep recursion.
class QVXTreePrinter {
 public:
  static std::string concise(const QVXTree& node);
  static std::string longForm(const QVXTree& node);
  static std::string description(const QVXTree& node);
  static std::string valueDescription(const QVXTreeValue& value);
};
