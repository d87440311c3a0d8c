#include "Brevane/BRVSPARQLResultsParser.h"

void BRVSPARQLResultsParser::addBinding(std::vector<BRVQueryBindings::Entry>& row,
                                        std::string name, BRVTermPtr term) {
  // Rows are short and usually arrive in head order: search from the end.
  size_t at = row.size();
  while (at > 0 && name < row[at - 1].first) --at;
  if (at > 0 && row[at - 1].first == name) {
    row[at - 1].second = std::move(term);
    return;
  }
  row.emplace(row.begin() + static_cast<std::ptrdiff_t>(at), std::move(name), std::move(term));
}
