// CONSTRUCT: the template once per row of the pattern.
#include "Brevane/BRVBlank.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

// Runs the pattern child to completion, then fills in the whole template once per row. Each row
// gets its own replacement map, carrying fresh labels for the template's blank nodes and the row's
// terms for its variables. Statements come out in row order, then template order, with duplicates
// kept, and a pattern without rows gives an empty enumerator rather than null.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateConstructPlan(const QVXTree& plan, BRVModel& model) {
  std::vector<QVXQueryResult> statements;
  QVXRows rows = rowsFromEnumerator(
      evaluateQueryPlan(plan.arguments().empty() ? nullptr : plan.arguments()[0], model));
  std::vector<BRVTriplePtr> templ;
  if (const QVXValueList* list = plan.value().list())
    for (const QVXTreeValue& value : *list)
      if (const BRVStatementPtr* statement = value.statement(); statement && *statement)
        templ.push_back(BRVTriple::tripleFromQuad(**statement));
  QVXTermSet blanks;
  for (const BRVTriplePtr& triple : templ)
    for (const BRVTermPtr& term : triple->allValues())
      if (term->isBlank()) blanks.insert(term);

  uint64_t rowNumber = 0;
  for (const BRVQueryBindings& row : rows) {
    BRVReplacementMap map;
    // The row number keeps a blank node shared by the triples of one row but distinct between
    // rows: label x becomes b0-x, then b1-x.
    for (const BRVTermPtr& blank : blanks)
      map.set(blank, BRVBlank::initWithValue(stringWithFormat("b%lu-%@", rowNumber, blank->value())));
    for (const auto& [name, term] : row) map.set(BRVVariable::initWithValue(name), term);
    for (const BRVTriplePtr& triple : templ) {
      auto copy = std::dynamic_pointer_cast<const BRVStatement>(triple->copyReplacingValues(map));
      // A variable the row leaves unbound makes only this triple drop out; the row's other triples
      // are still produced.
      if (!copy || !copy->isGround()) continue;
      // Only valid RDF: a literal subject or a predicate that is not an IRI is left out.
      if (copy->subject()->isLiteral() || !copy->predicate()->isIRI()) continue;
      statements.emplace_back(copy);
    }
    ++rowNumber;
  }
  return std::make_unique<ArrayEnumerator<QVXQueryResult>>(std::move(statements));
}
