/*
 * Wraps each value passed to a format call in a small tagged object, so that a template front end
 * can hand one plain array to a single non-template formatter. Constructors sort values into text,
 * signed, unsigned or double, and objects are reduced to their `description()` at once. Strings
 * are borrowed while printed forms are owned, which is why the class writes its own copy
 * operations.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "Platform/Log.h"

// printf-style formatting where "%@" stands for an object's printed form (its
// `description()`), and a missing object prints "(null)". Lets messages be written in
// code exactly as the system states them. Numbers follow the C locale.
class FormatArg {
 public:
  enum class Kind { Text, Signed, Unsigned, Double };

  // Borrows the characters, as the next two constructors do; the source string must outlive this
  // argument.
  FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "(null)") {}
  FormatArg(std::nullptr_t) : kind_(Kind::Text), text_("(null)") {}
  FormatArg(bool value) : kind_(Kind::Signed), signed_(value) {}
  FormatArg(char value) : kind_(Kind::Signed), signed_(value) {}

  template <typename T>
    requires std::is_integral_v<T> && std::is_signed_v<T>
  FormatArg(T value) : kind_(Kind::Signed), signed_(value) {}

  template <typename T>
    requires std::is_integral_v<T> && std::is_unsigned_v<T> && (!std::is_same_v<T, bool>)
  FormatArg(T value) : kind_(Kind::Unsigned), unsigned_(value) {}

  FormatArg(double value) : kind_(Kind::Double), double_(value) {}
  FormatArg(float value) : kind_(Kind::Double), double_(value) {}

  // Anything with a printed form.
  template <typename T>
    requires requires(const T& t) { t.description(); }
  FormatArg(const T& object) : kind_(Kind::Text), owned_(std::string(object.description())) {
    // Set in the body, not in the initialiser list: `text_` is declared before `owned_`, so it
    // would be initialised before the string it views exists.
    text_ = owned_;
  }

  template <typename T>
    requires requires(const T& t) { t.description(); }
  FormatArg(const std::shared_ptr<T>& object)
      : kind_(Kind::Text), owned_(object ? std::string(object->description()) : "(null)") {
    text_ = owned_;
  }

  template <typename T>
    requires requires(const T& t) { t.description(); }
  FormatArg(const T* object)
      : kind_(Kind::Text), owned_(object ? std::string(object->description()) : "(null)") {
    text_ = owned_;
  }

  // Starts from the member defaults and lets the assignment do the work. Declaring the copy
  // operations also suppresses implicit moves, which could leave `text_` viewing the source's
  // string.
  FormatArg(const FormatArg& other) { *this = other; }
  FormatArg& operator=(const FormatArg& other) {
    kind_ = other.kind_;
    signed_ = other.signed_;
    unsigned_ = other.unsigned_;
    double_ = other.double_;
    owned_ = other.owned_;
    // A view into the other's own string is pointed at the copy here, or it would dangle once the
    // other is gone. A borrowed view is copied as it is and still depends on the outside string.
    text_ = other.text_.data() == other.owned_.data() ? std::string_view(owned_) : other.text_;
    return *this;
  }

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  long long asSigned() const;
  unsigned long long asUnsigned() const;
  double asDouble() const;

 private:
  Kind kind_ = Kind::Text;
  std::string_view text_;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
  double double_ = 0;
  std::string owned_;
};

std::string formatWithArguments(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string stringWithFormat(std::string_view format, const Args&... args) {
  // C++ has no zero-length arrays, so a call without arguments passes an empty span. The format is
  // still parsed, and "%%" still becomes "%".
  if constexpr (sizeof...(Args) == 0) {
    return formatWithArguments(format, {});
  } else {
    // The array lives until the formatter has returned its own string, so the views borrowed from
    // `args` stay valid for the whole call.
    const FormatArg list[] = {FormatArg(args)...};
    return formatWithArguments(format, list);
  }
}

// Formats and writes to the system log.
template <typename... Args>
void logFormat(std::string_view format, const Args&... args) {
  logMessage(stringWithFormat(format, args...));
}
