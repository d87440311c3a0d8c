#pragma once

#include <string>
#include <string_view>

class Error;

// Whole-buffer reads and writes on open file descriptors, retried across interruptions and
// short transfers. On failure `error` gets the errno as its code.
bool writeAllToFileDescriptor(int fd, std::string_view bytes, Error* error = nullptr);
bool readAllFromFileDescriptor(int fd, std::string& bytes, Error* error = nullptr);

// The whole content of a regular file; false for anything else.
bool readFileContents(const std::string& path, std::string& bytes, Error* error = nullptr);

inline constexpr std::string_view kFileHandleErrorDomain = "us.ombrel.platform.file";
