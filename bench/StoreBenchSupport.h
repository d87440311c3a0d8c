#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Numbers.h"

// Kilobytes of a /proc/self/status entry ("VmRSS", "VmHWM"), or -1.
inline long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  return -1;
}

// The i-th of a million distinct quads shaped like typical data: 100,000 subjects with ten
// properties each, objects half IRIs from a pool of 50,000 and half integer literals, one
// graph. Every term is a new object, as a reader hands them out.
inline BRVQuadPtr sampleQuad(int64_t i) {
  static const std::string base = "http://example.org/";
  auto s = BRVIRI::initWithValue(base + "s" + formatInteger(i / 10));
  auto p = BRVIRI::initWithValue(base + "p" + formatInteger(i % 10));
  BRVTermPtr o =
      i % 2 ? BRVTermPtr(BRVIRI::initWithValue(base + "o" + formatInteger((i * 7919) % 50000)))
            : BRVTermPtr(BRVLiteral::initWithValueDatatype(formatInteger(i % 100000), xsd::integer));
  auto g = BRVIRI::initWithValue(base + "graph");
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}
