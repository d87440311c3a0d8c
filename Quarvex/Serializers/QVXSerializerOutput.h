#pragma once

#include <signal.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quarvex/Serializers/BRVSPARQLResultsSerializer.h"
#include "Quarvex/Serializers/BRVSerializerDelegate.h"

// Writes to an open descriptor while it lives without the process being stopped by SIGPIPE:
// a write to a closed pipe fails with EPIPE instead, so that the writer can report it.
class QVXNoPipeSignal {
 public:
  QVXNoPipeSignal();
  ~QVXNoPipeSignal();
  QVXNoPipeSignal(const QVXNoPipeSignal&) = delete;
  QVXNoPipeSignal& operator=(const QVXNoPipeSignal&) = delete;

  // True when every byte was written.
  bool write(int fd, std::string_view bytes);

 private:
  sigset_t previousMask_;
  bool wasPending_ = false;
};

// Writes the whole buffer to the descriptor: true when every byte was written.
bool QVXWriteToHandle(int fd, std::string_view bytes);

// The `delegate` field of a writer: strong, read and replaced as a whole under a lock.
class QVXSerializerDelegateField {
 public:
  BRVSerializerDelegatePtr get() const {
    std::lock_guard lock(mutex_);
    return delegate_;
  }
  void set(BRVSerializerDelegatePtr delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }

 private:
  mutable std::mutex mutex_;
  BRVSerializerDelegatePtr delegate_;
};

// The column names of a results writer: each variable's name, in the set's order.
std::vector<std::string> QVXVariableNames(const BRVVariableSet& variables);

// A results document of one line per row, the header first: `appendName(out, name)` appends
// a header cell and `appendCell(out, term, text)` the cell of a bound variable, where `text`
// is the delegate's text for the term or null. Both quote or escape whatever would break the
// line: a name from a results document may hold any character.
template <typename AppendName, typename AppendCell>
std::string QVXSeparatedResults(Enumerator<BRVQueryBindings>& results,
                                const BRVVariableSet& variables, char separator,
                                AppendName appendName, const BRVSerializerDelegatePtr& delegate,
                                AppendCell appendCell) {
  std::vector<std::string> names = QVXVariableNames(variables);
  std::string data;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) data.push_back(separator);
    appendName(data, names[i]);
  }
  data.push_back('\n');
  while (auto row = results.nextObject()) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) data.push_back(separator);
      BRVTermPtr term = row->objectForKey(names[i]);
      if (!term) continue;
      std::optional<std::string> text;
      if (delegate) text = delegate->stringFromObject(term.get());
      appendCell(data, *term, text ? &*text : nullptr);
    }
    data.push_back('\n');
  }
  return data;
}
