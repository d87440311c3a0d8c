/*
 * Expands printf-style formats over a list of tagged arguments instead of C varargs. The main loop
 * copies plain text, parses one conversion at a time, rebuilds its specification and hands numbers
 * to a C-locale formatter, while text is padded here. The conversion letter, not the argument's
 * kind, decides which accessor is called, so a mismatched argument is converted rather than
 * misread.
 */
#include "Platform/Format.h"

#include <fmt/format.h>

#include <cmath>

#include "Platform/CLocale.h"

long long FormatArg::asSigned() const {
  switch (kind_) {
    case Kind::Signed: return signed_;
    case Kind::Unsigned: return static_cast<long long>(unsigned_);
    case Kind::Double: return static_cast<long long>(double_);
    // Text has no numeric reading, so "%d" with a text argument prints 0.
    case Kind::Text: return 0;
  }
  return 0;
}

unsigned long long FormatArg::asUnsigned() const {
  switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(signed_);
    case Kind::Unsigned: return unsigned_;
    case Kind::Double: return static_cast<unsigned long long>(double_);
    case Kind::Text: return 0;
  }
  return 0;
}

double FormatArg::asDouble() const {
  switch (kind_) {
    case Kind::Signed: return double(signed_);
    case Kind::Unsigned: return double(unsigned_);
    case Kind::Double: return double_;
    case Kind::Text: return 0;
  }
  return 0;
}

namespace {

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isLength(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Pads a text conversion (%@ or %s) to the field width the way printf pads %s.
std::string padText(std::string_view text, std::string_view flags, int width, int precision) {
  // A negative precision means none was given; otherwise it caps the bytes taken, so precision 2
  // turns "abc" into "ab" before any padding.
  std::string body(precision >= 0 && size_t(precision) < text.size() ? text.substr(0, precision)
                                                                      : text);
  if (width > 0 && body.size() < size_t(width)) {
    std::string pad(size_t(width) - body.size(), ' ');
    // Pads on the left unless '-' is among the flags: width 5 makes "ab" three spaces and "ab", or
    // "ab" and three spaces with '-'. The '0' flag has no effect on text.
    body = flags.find('-') != std::string_view::npos ? body + pad : pad + body;
  }
  return body;
}

}  // namespace

std::string formatWithArguments(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    // Remembers where the '%' stood, so a specification that can't be used is copied out verbatim.
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    size_t flagsStart = i;
    while (i < format.size() && isFlag(format[i])) ++i;
    std::string_view flags = format.substr(flagsStart, i - flagsStart);
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
    // -1 tells "no precision" from a bare '.', which counts as precision 0 as in printf.
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    while (i < format.size() && isLength(format[i])) ++i;
    // The format ended inside a specification, as in "50%" or "%5"; its text is kept as it stands
    // and no argument is used.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conversion = format[i++];
    // More conversions than arguments print "(null)" for each one left over, without reading past
    // the span.
    if (next >= args.size()) {
      out.append("(null)");
      continue;
    }
    const FormatArg& arg = args[next++];
    // Rebuild a spec without the length modifiers: the argument is widened to 64 bits.
    std::string spec = "%";
    spec.append(flags);
    if (width > 0) spec.append(fmt::format("{}", width));
    if (precision >= 0) spec.append(fmt::format(".{}", precision));
    switch (conversion) {
      case '@':
      case 's':
        // Precision cuts "%s" but is ignored for "%@", which prints the whole text.
        out.append(padText(arg.text(), flags, width, conversion == 's' ? precision : -1));
        break;
      case 'd':
      case 'i':
        // The length is put back as "ll" to match the 64-bit argument: "%-5hd" is rebuilt as
        // "%-5lld".
        out.append(cLocaleFormat((spec + "lld").c_str(), arg.asSigned()));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        out.append(cLocaleFormat((spec + "ll" + conversion).c_str(), arg.asUnsigned()));
        break;
      case 'c':
        out.push_back(char(arg.asSigned()));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double value = arg.asDouble();
        // NaN and infinities are spelled out here and bypass the width, precision and flags.
        if (std::isnan(value)) {
          out.append("NaN");
        } else if (std::isinf(value)) {
          out.append(value < 0 ? "-INF" : "INF");
        } else {
          out.append(cLocaleFormat((spec + conversion).c_str(), value));
        }
        break;
      }
      default:
        // An unknown conversion is copied unchanged, but its argument has already been used up, so
        // later conversions keep their positions.
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}
