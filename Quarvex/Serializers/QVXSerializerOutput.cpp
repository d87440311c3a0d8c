/*
 * Sends bytes to a descriptor with SIGPIPE blocked, and lists the names of a variable set. The
 * guard must be made and destroyed on one thread, as the signal mask belongs to a thread.
 */
#include "Quarvex/Serializers/QVXSerializerOutput.h"

#include <pthread.h>

#include <ctime>

#include "Platform/FileHandle.h"

namespace {

sigset_t pipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool pipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

QVXNoPipeSignal::QVXNoPipeSignal() {
  sigset_t set = pipeSignal();
  pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  // A signal already pending here is not ours, so the destructor leaves it pending.
  wasPending_ = pipeSignalPending();
}

QVXNoPipeSignal::~QVXNoPipeSignal() {
  // A SIGPIPE raised by our own writes is taken away before the old mask comes back.
  if (!wasPending_ && pipeSignalPending()) {
    sigset_t set = pipeSignal();
    timespec zero{};
    // The zero timeout keeps this from waiting; only an interrupted call is repeated.
    while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool QVXNoPipeSignal::write(int fd, std::string_view bytes) {
  return writeAllToFileDescriptor(fd, bytes);
}

bool QVXWriteToHandle(int fd, std::string_view bytes) {
  QVXNoPipeSignal guard;
  return guard.write(fd, bytes);
}

std::vector<std::string> QVXVariableNames(const BRVVariableSet& variables) {
  std::vector<std::string> names;
  names.reserve(variables.size());
  for (const auto& variable : variables) {
    // Null entries are skipped, so the result can be shorter than the set.
    if (variable) names.push_back(variable->value());
  }
  return names;
}
