/*
 * Moves whole buffers through POSIX descriptors by looping over `read` and `write`, and loads a
 * regular file by opening it, checking its type and handing the descriptor to the read loop.
 * Failures go through one helper that fills the error and returns false, so a caller can return
 * its result directly.
 */
#include "Platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Error.h"
#include "Platform/Format.h"

namespace {

bool fail(Error* error, std::string_view what, int code) {
  Error::set(error, std::string(kFileHandleErrorDomain), code,
             stringWithFormat("%@: %@", what, std::strerror(code)));
  return false;
}

}  // namespace

bool writeAllToFileDescriptor(int fd, std::string_view bytes, Error* error) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(error, "write failed", errno);
    }
    // After a short write the view keeps the rest: 10 bytes with 4 written go round again with 6.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool readAllFromFileDescriptor(int fd, std::string& bytes, Error* error) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(error, "read failed", errno);
    }
    if (got == 0) return true;
    // Appends, so earlier content of `bytes` stays in front, and data read before a failure stays
    // too.
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

bool readFileContents(const std::string& path, std::string& bytes, Error* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, "cannot open " + path, errno);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // `close` may overwrite errno, so the code is saved first.
    int code = errno;
    ::close(fd);
    return fail(error, "cannot read " + path, code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(error, "not a regular file: " + path, EISDIR);
  }
  bool read = readAllFromFileDescriptor(fd, bytes, error);
  ::close(fd);
  return read;
}
