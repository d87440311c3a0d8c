#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Brevane/BRVBlank.h"

// Makes the blank nodes of one reader: with a label, the node of that label; without one, a
// new node labelled "b1", "b2", ... from a counter of its own that is never reset.
//
// Written and generated nodes live in disjoint label spaces: the generated labels are "b"
// followed by digits, and a written label of the form "b", underscores, digits gets one
// more underscore ("b1" becomes "b_1", "b_1" becomes "b__1"). Equal written labels still
// give equal nodes, and every label stays a valid blank-node label.
using QVXBlankNodeIDGenerator = std::function<std::shared_ptr<const BRVBlank>(const std::string* label)>;

QVXBlankNodeIDGenerator makeBlankNodeIDGenerator();

// The label a written label is given by the generators, and back (for messages).
std::string blankNodeLabelForWrittenLabel(std::string_view label);
std::string writtenLabelForBlankNodeLabel(std::string_view label);
