/*
 * Passes messages to one process-wide sink, or to standard error when that sink is empty.
 * LogCapture swaps itself in as the sink and puts the earlier one back when destroyed, so nested
 * captures must end in reverse order.
 */
#include "Platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logMessage(std::string_view message) {
  // The sink is copied and then called after unlocking, so it may itself log or install another
  // sink without deadlock.
  LogSink sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = currentSink();
  }
  if (sink) {
    sink(message);
    return;
  }
  std::string line(message);
  // A message with or without its own newline ends up as the same line.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(currentSink(), std::move(sink));
}

LogCapture::LogCapture() {
  previous_ = setLogSink([this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(std::string_view line) const {
  std::lock_guard lock(mutex_);
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}
