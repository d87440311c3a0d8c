#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Error.h"

// The parsed components of an IRI reference. A component that the text does
// not have is absent, which is not the same as empty: "a?" has an empty query, "a" none.
struct IRIAuthority {
  std::optional<std::string> user;  // the text before "@", a ":" and the password included
  std::optional<std::string> host;  // an IP literal keeps its brackets; may be empty
  std::optional<std::string> port;  // the digits after ":", only when there is at least one
  // A ":" without digits: no port, but the text keeps the colon, so that resolving against a
  // base copies the authority as written.
  bool emptyPort = false;

  bool operator==(const IRIAuthority&) const = default;
};

struct IRIComponents {
  std::optional<std::string> scheme;  // without its ":", letter case as written
  std::optional<IRIAuthority> authority;
  std::optional<std::string> path;  // always present after a successful parse
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool empty() const { return !scheme && !authority && !path && !query && !fragment; }

  // The dictionary form with the keys ("scheme", "authority" holding "user",
  // "host" and "port", "path", "query", "fragment"); absent components have no key.
  Error::UserInfo dictionary() const;

  bool operator==(const IRIComponents&) const = default;
};

class IRI;
using IRIPtr = std::shared_ptr<const IRI>;

// An IRI or relative reference parsed after RFC 3987 and, when a base is given,
// resolved against it strictly after RFC 3986 section 5.2.2 (dot segments removed for every
// kind of reference).
//
// Objects are immutable once their factory returns: parsing and resolution happen there.
// Share them through IRIPtr; every member is safe to call from any thread.
class IRI {
 public:
  static constexpr const char* kErrorDomain = "us.ombrel.brevane.iri";
  // Code 2: the productions and "Unexpected content at end of IRI: %@".
  static constexpr long kErrorUnexpectedContent = 2;
  // Code 3: "Scheme not found in IRI".
  static constexpr long kErrorSchemeNotFound = 3;

  // How the text is parsed. Automatic takes a hand-written path for plain ASCII text that
  // gives the same answers as the patterns, and the patterns for everything else (and for
  // every failure, so that errors always come from the patterns). Patterns runs the ICU
  // grammar patterns alone; it exists to prove that the two agree.
  enum class Parsing { Automatic, Patterns };

  // Text "", no components.
  static IRIPtr init();

  // Parses `value`; with a base the reference is resolved against it at once, so the object
  // holds an absolute IRI (its text is absoluteString). Returns null when `value` is not an
  // IRI reference, after logging "IRI initialization error: %@"; `error` (may be null)
  // receives the parse error. Without a base the text is kept exactly as given.
  static IRIPtr initWithValue(std::string_view value, const IRI* base, Error* error = nullptr,
                              Parsing parsing = Parsing::Automatic);
  static IRIPtr initWithValue(std::string_view value, const IRIPtr& base, Error* error = nullptr,
                              Parsing parsing = Parsing::Automatic) {
    return initWithValue(value, base.get(), error, parsing);
  }

  // The object whose text is rebuilt from the components; null (logging "Cannot initialize
  // an IRI with no path component.") when there is no path.
  static IRIPtr initWithComponents(IRIComponents components);

  // Parses a text without making an object; null on failure, with the error in `error` when
  // one is given. The failure does not depend on whether `error` is given.
  static std::optional<IRIComponents> parse(std::string_view text, Error* error,
                                            Parsing parsing = Parsing::Automatic);

  // The hand-written path alone: the components when it can decide that the text parses,
  // nullopt when it cannot (non-ASCII text, IP literals, every failure).
  static std::optional<IRIComponents> parseASCII(std::string_view text);

  // The stored components; an object without any (made by init) parses its text. Objects are
  // immutable, so the result of that parse is not stored.
  std::optional<IRIComponents> parseWithError(Error* error) const;
  const IRIComponents& components() const { return components_; }
  Error::UserInfo componentsDictionary() const { return components_.dictionary(); }

  // The grammar productions, applied at `offset` of the UTF-16 text. Each consumes what
  // it accepts by moving `offset` and returns its components, or null when it fails (the
  // error goes to `error` when one is given). A failed part of a production adds nothing;
  // the production itself goes on; the parse then fails at its end.
  static std::optional<IRIComponents> parse_IRI(std::u16string_view text, size_t& offset, Error* error);
  static std::optional<IRIComponents> parse_irelative_ref(std::u16string_view text, size_t& offset,
                                                          Error* error);
  static std::optional<IRIComponents> parse_ihier_part(std::u16string_view text, size_t& offset,
                                                       Error* error);
  static std::optional<IRIComponents> parse_irelative_part(std::u16string_view text, size_t& offset,
                                                           Error* error);
  static std::optional<IRIComponents> parse_iquery(std::u16string_view text, size_t& offset, Error* error);
  static std::optional<IRIComponents> parse_ifragment(std::u16string_view text, size_t& offset,
                                                      Error* error);
  static std::optional<IRIComponents> parse_iauthority(std::u16string_view text, size_t& offset,
                                                       Error* error);
  static std::optional<IRIComponents> parse_ipath_abempty(std::u16string_view text, size_t& offset,
                                                          Error* error);
  static std::optional<IRIComponents> parse_ipath_absolute(std::u16string_view text, size_t& offset,
                                                           Error* error);
  static std::optional<IRIComponents> parse_ipath_rootless(std::u16string_view text, size_t& offset,
                                                           Error* error);
  // The host text.
  static std::optional<std::string> parse_ihost(std::u16string_view text, size_t& offset, Error* error);
  static std::optional<IRIComponents> parse_ipath_noscheme(std::u16string_view text, size_t& offset,
                                                           Error* error);

  // The text: for an object made against a base, the resolved absolute text.
  const std::string& absoluteString() const { return text_; }
  // "<%@>" with the text.
  std::string description() const { return "<" + text_ + ">"; }
  // A new object parsed again from the text.
  IRIPtr copy() const;

  // Accessors. Null stands for absent.
  const std::string* scheme() const { return get(components_.scheme); }
  // What follows "scheme:" (without the colon); the whole text when there is no scheme.
  std::string resourceSpecifier() const;
  const std::string* user() const;
  const std::string* host() const;
  // The leading decimal digits of the port as a number (saturating); null without a port.
  std::optional<int64_t> port() const;
  // Always null: the password stays inside the user.
  const std::string* password() const { return nullptr; }
  const std::string* path() const { return get(components_.path); }
  const std::string* query() const { return get(components_.query); }
  const std::string* fragment() const { return get(components_.fragment); }
  // Always null.
  const std::string* parameterString() const { return nullptr; }
  const std::string* relativePath() const { return path(); }

  // RFC 3986 section 5.2.2, strict, with the dot segments removed for every kind of
  // reference. The result has no path only when the base has none and the reference's path
  // is empty.
  static IRIComponents resolveComponents(IRIComponents reference, const IRIComponents& base);
  // RFC 3986 section 5.2.3.
  static std::string pathByMergingBase(const IRIComponents& base, const IRIComponents& reference);
  // RFC 3986 section 5.2.4.
  static std::string pathByRemovingDotSegmentsFromPath(std::string_view path);
  // The text of initWithComponents: scheme ":", "//" user "@" host ":" port, path, "?" query,
  // "#" fragment, each part only when its component is present (an absent host is empty).
  static std::string textFromComponents(const IRIComponents& components);

  // The text for a log line: the password of every user information in it (the text after
  // the first ":" of what precedes "@" in an authority) is written as "***". Works on any
  // text, parseable or not; text without a password comes back unchanged.
  static std::string maskingPassword(std::string_view text);

  struct Private {
    explicit Private() = default;
  };
  IRI(Private, std::string text, IRIComponents components)
      : text_(std::move(text)), components_(std::move(components)) {}

 private:
  static const std::string* get(const std::optional<std::string>& value) {
    return value ? &*value : nullptr;
  }

  std::string text_;
  IRIComponents components_;
};
