// Update operations: INSERT DATA, DELETE DATA, DELETE/INSERT ... WHERE, LOAD, CREATE and
// DROP. Each answers one success flag, or null when it failed; a change the model refuses
// fails the operation (changes made before it stay).
#include <atomic>
#include <unordered_map>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVPluginClass.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Platform/UUID.h"
#include "Quarvex/Models/BRVMutableModel.h"
#include "Quarvex/QueryEngines/QVXRemoteRequests.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/Serializers/BRVRDFParser.h"

namespace {

QVXQueryResultEnumerator success() {
  std::vector<QVXQueryResult> done{QVXQueryResult(true)};
  return std::make_unique<ArrayEnumerator<QVXQueryResult>>(std::move(done));
}

BRVMutableModel* mutableModel(BRVModel& model) {
  auto* mutating = dynamic_cast<BRVMutableModel*>(&model);
  if (!mutating) logMessage("Model is not mutable");
  return mutating;
}

const BRVTermPtr* termOfNode(const QVXTree* node) { return node ? node->value().term() : nullptr; }

bool isSilent(const QVXTree* node) {
  const BRVTermPtr* term = termOfNode(node);
  return term && *term && (*term)->isLiteral() && static_cast<const BRVLiteral&>(**term).booleanValue();
}

BRVQuadPtr quadOfNode(const QVXTreePtr& node) {
  const BRVStatementPtr* statement = node ? node->value().statement() : nullptr;
  if (!statement || !*statement || !(*statement)->isQuad()) return nullptr;
  return std::static_pointer_cast<const BRVQuad>(*statement);
}

// Whether the model lists the graph.
bool modelHasGraph(BRVModel& model, const BRVTerm& graph) {
  bool found = false;
  model.enumerateGraphsUsingBlock([&](const BRVTermPtr& known) { found = found || known->isEqualTerm(graph); },
                                  nullptr);
  return found;
}

// Blank nodes that an update brings in get labels no other operation uses: a context made
// of a random token of this process and a count of the operations, then a number per node
// (labels "bC<context>N<n>", like the blank-node renamer's).
class FreshBlankNodes {
 public:
  FreshBlankNodes() : context_(newContext()) {}

  // The same fresh node for every occurrence of one label until `startOver`.
  BRVTermPtr freshFor(const BRVTermPtr& blank) {
    auto [it, added] = mapping_.try_emplace(blank->value());
    if (added)
      it->second = BRVBlank::initWithValue(stringWithFormat("bC%@N%@", context_, formatInteger(static_cast<int64_t>(counter_++))));
    return it->second;
  }
  // Later labels get new nodes (one template row after another).
  void startOver() { mapping_.clear(); }

 private:
  static std::string newContext() {
    static const std::string token = UUID::UUIDWithRandom().UUIDString().substr(0, 8);
    static std::atomic<uint64_t> operations{0};
    return stringWithFormat("%@x%@", token, formatInteger(static_cast<int64_t>(++operations)));
  }

  std::string context_;
  uint64_t counter_ = 0;
  std::unordered_map<std::string, BRVTermPtr> mapping_;
};

// The quad of a template for a row: variables take the row's terms and blank nodes fresh
// ones. None when a variable is unbound or the result is no RDF quad (a literal subject,
// a predicate or graph that is not an IRI).
BRVQuadPtr instantiate(const BRVStatement& pattern, const BRVQueryBindings* row, FreshBlankNodes* blanks) {
  BRVTermPtr terms[4];
  for (size_t i = 0; i < 4; ++i) {
    const BRVTermPtr& term = pattern.position(i);
    if (!term) return nullptr;
    if (term->isVariable()) {
      terms[i] = row ? row->objectForKey(term->value()) : nullptr;
      if (!terms[i]) return nullptr;
    } else if (term->isBlank() && blanks) {
      terms[i] = blanks->freshFor(term);
    } else {
      terms[i] = term;
    }
  }
  if (terms[0]->isLiteral() || !terms[1]->isIRI() || !terms[3]->isIRI()) return nullptr;
  return BRVQuad::initWithSubject(terms[0], terms[1], terms[2], terms[3]);
}

// A failed step fails the whole evaluation, so that a request stops at it.
QVXQueryResultEnumerator failure(QVXSimpleQueryEngine& engine) {
  engine.noteEvaluationFailure();
  return nullptr;
}

bool addQuad(BRVMutableModel& model, const BRVQuadPtr& quad) {
  Error error;
  if (model.addQuad(quad, &error)) return true;
  logFormat("Error adding quad: %@", QVXSimpleQueryEngine::describeError(error));
  return false;
}

bool removeQuad(BRVMutableModel& model, const BRVQuadPtr& quad) {
  Error error;
  if (model.removeQuad(quad, &error)) return true;
  logFormat("Error removing quad: %@", QVXSimpleQueryEngine::describeError(error));
  return false;
}

}  // namespace

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateInsertData(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);
  FreshBlankNodes blanks;
  for (const QVXTreePtr& node : plan.arguments()) {
    BRVQuadPtr pattern = quadOfNode(node);
    BRVQuadPtr quad = pattern ? instantiate(*pattern, nullptr, &blanks) : nullptr;
    if (!quad) {
      logFormat("Error adding quad: %@", node);
      return failure(*this);
    }
    if (!addQuad(*target, quad)) return failure(*this);
  }
  return success();
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateDeleteData(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);
  for (const QVXTreePtr& node : plan.arguments()) {
    BRVQuadPtr quad = quadOfNode(node);
    if (!quad) {
      logFormat("Error removing quad: %@", node);
      return failure(*this);
    }
    if (!removeQuad(*target, quad)) return failure(*this);
  }
  return success();
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateModifyPlan(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  const QVXTree* deletions = plan.argument(0);
  const QVXTree* insertions = plan.argument(1);
  if (!deletions || !insertions || !plan.argument(2)) {
    logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
    return failure(*this);
  }
  // CLEAR GRAPH without SILENT names the graph that must exist.
  if (const BRVTermPtr* graph = plan.value().term(); graph && *graph && !modelHasGraph(model, **graph)) {
    logFormat("Error clearing graph: %@ does not exist", *graph);
    return failure(*this);
  }
  QVXQueryResultEnumerator where = evaluateQueryPlan(plan.arguments()[2], model);
  if (!where || evaluationFailureNoted()) return failure(*this);
  QVXRows rows = rowsFromEnumerator(std::move(where));
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);

  for (const BRVQueryBindings& row : rows) {
    for (const QVXTreePtr& node : deletions->arguments()) {
      BRVQuadPtr pattern = quadOfNode(node);
      BRVQuadPtr quad = pattern ? instantiate(*pattern, &row, nullptr) : nullptr;
      if (quad && !removeQuad(*target, quad)) return failure(*this);
    }
  }
  ++updateOperationCounter_;
  FreshBlankNodes blanks;
  for (const BRVQueryBindings& row : rows) {
    blanks.startOver();
    for (const QVXTreePtr& node : insertions->arguments()) {
      BRVQuadPtr pattern = quadOfNode(node);
      BRVQuadPtr quad = pattern ? instantiate(*pattern, &row, &blanks) : nullptr;
      if (quad && !addQuad(*target, quad)) return failure(*this);
    }
  }
  return success();
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateLoad(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  const QVXTree* list = plan.treeValue().get();
  const bool silent = isSilent(list ? list->argument(0) : nullptr);
  const BRVTermPtr* source = termOfNode(list ? list->argument(1) : nullptr);
  const BRVTermPtr* graph = termOfNode(list ? list->argument(2) : nullptr);
  if (!source || !*source || !(*source)->isIRI() || !graph || !*graph || !(*graph)->isIRI()) {
    logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
    return failure(*this);
  }
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);
  auto failed = [&]() -> QVXQueryResultEnumerator { return silent ? success() : failure(*this); };
  const std::string& url = (*source)->value();

  std::string body;
  Error error;
  std::optional<HTTPResponse> response = QVXRemoteRequests::fetch(url, std::nullopt, body, &error);
  if (!response) {
    if (!silent) logFormat("Error loading URL: %@", describeError(error));
    return failed();
  }
  if (response->statusCode() >= 300) {
    if (!silent) logFormat("%@", HTTPResponse::localizedStringForStatusCode(response->statusCode()));
    return failed();
  }
  std::optional<std::string> contentType = response->valueForHTTPHeaderField("Content-Type");
  const BRVPluginClass* readerClass =
      QVXRemoteRequests::readerForSource(url, contentType ? QVXRemoteRequests::mediaType(*contentType) : "");
  if (!readerClass || !readerClass->initWithData) {
    if (!silent) logFormat("Error loading graph: no reader for %@ (%@)", url, contentType.value_or("no media type"));
    return failed();
  }
  std::unique_ptr<BRVParser> parser = readerClass->initWithData(body, std::static_pointer_cast<const BRVIRI>(*source));
  auto* reader = dynamic_cast<BRVRDFParser*>(parser.get());
  if (!reader) {
    if (!silent) logFormat("Error loading graph: %@ reads no RDF", readerClass->name);
    return failed();
  }
  // Read it all first: a document that cannot be read to its end adds nothing.
  std::vector<BRVQuadPtr> quads;
  FreshBlankNodes blanks;
  Error parseError;
  bool read = reader->enumerateTriplesWithBlock(
      [&](const BRVTriplePtr& triple) {
        BRVTermPtr subject = triple->subject()->isBlank() ? blanks.freshFor(triple->subject()) : triple->subject();
        BRVTermPtr object = triple->object()->isBlank() ? blanks.freshFor(triple->object()) : triple->object();
        quads.push_back(BRVQuad::initWithSubject(std::move(subject), triple->predicate(), std::move(object), *graph));
      },
      &parseError);
  if (!read) {
    if (!silent) logFormat("Error loading graph: %@", describeError(parseError));
    return failed();
  }
  for (const BRVQuadPtr& quad : quads)
    if (!addQuad(*target, quad)) return failed();
  return success();
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateCreate(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  const QVXTree* list = plan.treeValue().get();
  const bool silent = isSilent(list ? list->argument(0) : nullptr);
  const BRVTermPtr* graph = termOfNode(list ? list->argument(1) : nullptr);
  if (!graph || !*graph) {
    logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
    return failure(*this);
  }
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);
  Error error;
  if (target->createGraph(*graph, &error) || silent) return success();
  logFormat("Error creating graph: %@", describeError(error));
  return failure(*this);
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateDrop(const QVXTree& plan, BRVModel& model) {
  if (evaluationFailureNoted()) return nullptr;  // an earlier step failed: the request stops
  BRVMutableModel* target = mutableModel(model);
  if (!target) return failure(*this);
  auto drop = [&](const BRVTermPtr& graph) {
    Error error;
    if (target->dropGraph(graph, &error)) return true;
    logFormat("Error dropping graph: %@", describeError(error));
    return false;
  };

  if (plan.type() == kPlanDropAll) {
    std::vector<BRVTermPtr> graphs;
    Error error;
    if (!model.enumerateGraphsUsingBlock([&](const BRVTermPtr& graph) { graphs.push_back(graph); }, &error)) {
      logFormat("Error enumerating graphs for DROP: %@", describeError(error));
      return failure(*this);
    }
    for (const BRVTermPtr& graph : graphs)
      if (!drop(graph)) return failure(*this);
    return success();
  }

  const BRVTermPtr* graph = termOfNode(plan.treeValue().get());
  if (!graph || !*graph) {
    logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
    return failure(*this);
  }
  // DROP GRAPH carries its SILENT flag as the value; the drops that other operations plan
  // carry none and pass over a graph that is not there.
  const bool explicitDrop = plan.value().term() != nullptr;
  const bool silent = explicitDrop && isSilent(&plan);
  if (!modelHasGraph(model, **graph)) {
    if (!explicitDrop || silent) return success();
    logFormat("Error dropping graph: %@ does not exist", *graph);
    return failure(*this);
  }
  if (drop(*graph) || silent) return success();
  return failure(*this);
}
