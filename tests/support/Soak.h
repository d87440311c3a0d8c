#pragma once

#include <cstddef>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

// Runs `body(thread)` on `threads` threads that start together, so that they meet first
// uses and shared caches at the same moment; returns when all have finished.
inline void runTogether(size_t threads, const std::function<void(size_t)>& body) {
  std::latch start(static_cast<std::ptrdiff_t>(threads));
  std::vector<std::thread> running;
  running.reserve(threads);
  for (size_t t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  for (std::thread& thread : running) thread.join();
}
