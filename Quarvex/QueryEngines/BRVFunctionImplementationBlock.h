#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVTerm.h"

class BRVQueryEngine;

// An extension function: the engine that evaluates the query (null once it is gone), the
// model and the argument values, in call order. Answers a term, or null for no value.
using BRVFunctionImplementationBlock = std::function<BRVTermPtr(
    BRVQueryEngine* engine, const BRVModelPtr& model, const std::vector<BRVTermPtr>& arguments)>;

// Function IRI string to its implementation.
using BRVFunctionImplementations = std::unordered_map<std::string, BRVFunctionImplementationBlock>;
