// The lexer over the same bytes in string mode and in file mode, taking every token to the
// end of input (the lexer goes on after errors).
#include <sys/mman.h>
#include <unistd.h>

#include "Platform/Error.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::lexer {

namespace {

// Generous: every error consumes at least one character, so a lexer that makes no progress
// shows as a run far longer than its input.
void drain(QVXSPARQLLexer& lexer, size_t size) {
  size_t budget = 4 * size + 64;
  for (size_t i = 0; i < budget; ++i) {
    Error peekError;
    (void)lexer.peekTokenWithError(&peekError);
    Error error;
    auto token = lexer.getTokenWithError(&error);
    if (token) {
      (void)token->description();
      (void)token->sparqlLiteralString();
      continue;
    }
    if (error.domain().empty()) return;
    (void)lexer.buffer();
  }
  abort();
}

}  // namespace

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  {
    QVXSPARQLLexer lexer(asText(data, size));
    lexer.setComments(size % 2 == 0);
    drain(lexer, size);
  }
  {
    QVXSPARQLLexer lexer(asText(data, size));
    (void)lexer.getTokenWithError(nullptr);
    (void)lexer.remainingContent();
  }
  int fd = memfd_create("lexer-input", 0);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  {
    QVXSPARQLLexer lexer(fd);
    drain(lexer, size);
  }
  close(fd);
  return 0;
}

}  // namespace qvxfuzz::lexer
