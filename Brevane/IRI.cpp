/*
 * Parses IRI text into components, resolves references against a base and writes components back
 * as text. A quick ASCII parser runs first, and whatever it declines goes to a pattern-based
 * descent over UTF-16, which is the one that produces errors. There a Cursor carries the text, the
 * offset and the last failure through the productions, which consume input as they match. With a
 * base, a new IRI passes through parsing, resolveComponents and textFromComponents in that order;
 * without one the given text is kept as it is.
 */
#include "Brevane/IRI.h"

#include <array>
#include <utility>
#include <vector>

#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

// ---------------------------------------------------------------------------------------------
// Components

Error::UserInfo IRIComponents::dictionary() const {
  // Absent components leave no key, while present but empty ones are stored as empty strings, so
  // "a:" and "a:?" stay distinct. The colon of an empty port is not recorded.
  Error::UserInfo out = Error::UserInfo::object();
  if (scheme) out["scheme"] = *scheme;
  if (authority) {
    Error::UserInfo a = Error::UserInfo::object();
    if (authority->user) a["user"] = *authority->user;
    if (authority->host) a["host"] = *authority->host;
    if (authority->port) a["port"] = *authority->port;
    out["authority"] = std::move(a);
  }
  if (path) out["path"] = *path;
  if (query) out["query"] = *query;
  if (fragment) out["fragment"] = *fragment;
  return out;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Password masking for log lines

bool isAsciiUnreserved(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A half-open stretch of UTF-16 units: `end` is the first unit after it.
struct Range {
  size_t begin, end;
};

// The passwords of the text: after every "//" that can begin an authority (at the start, or
// after a character that cannot be inside a path segment's word, such as the ":" of a
// scheme), the authority runs to the next "/", "?", "#" or the end; when it holds an "@",
// the user information is what precedes the last "@", and its password what follows its
// first ":". Empty passwords are left alone.
std::vector<Range> passwordRanges(std::u16string_view text) {
  std::vector<Range> ranges;
  const size_t n = text.size();
  size_t i = 0;
  while (i + 1 < n) {
    if (text[i] != '/' || text[i + 1] != '/' ||
        (i > 0 && (text[i - 1] == '/' || isAsciiUnreserved(text[i - 1])))) {
      ++i;
      continue;
    }
    size_t start = i + 2;
    size_t end = start;
    while (end < n && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
    // Taking the last "@" covers a password that itself contains one.
    size_t at = text.substr(start, end - start).rfind(u'@');
    if (at != std::u16string_view::npos) {
      at += start;
      size_t colon = text.substr(start, at - start).find(u':');
      if (colon != std::u16string_view::npos && start + colon + 1 < at)
        ranges.push_back({start + colon + 1, at});
    }
    // The search goes on behind the authority, at least two units further, so the loop comes to an
    // end.
    i = end;
  }
  return ranges;
}

// text[from...] in UTF-8, each password (or the part of it at or after `from`) as "***".
std::string maskedSuffix(std::u16string_view text, size_t from) {
  // The ranges are taken from the whole text, because a suffix may begin inside an authority and
  // no longer show the "//" that a password is recognised by.
  std::vector<Range> ranges = passwordRanges(text);
  if (ranges.empty()) return utf16ToUtf8(text.substr(from));
  std::u16string out;
  size_t i = from;
  for (const Range& range : ranges) {
    // This password lies wholly before `from`, so nothing of it is in the suffix.
    if (range.end <= i) continue;
    // When `from` falls inside a password, copying starts there and only the remaining part turns
    // into "***".
    size_t begin = std::max(range.begin, i);
    out.append(text.substr(i, begin - i));
    out.append(u"***");
    i = range.end;
  }
  if (i < text.size()) out.append(text.substr(i));
  return utf16ToUtf8(out);
}

// ---------------------------------------------------------------------------------------------
// Pattern fragments after RFC 3987 and RFC 3986, built once.

std::string ucscharPattern() {
  std::string s = "(?:[\\x{00A0}-\\x{D7FF}]|[\\x{F900}-\\x{FDCF}]|[\\x{FDF0}-\\x{FFEF}]|";
  // Planes 1 to 13 have the same form, each without its last two code points, which are
  // noncharacters. Plane 14 begins at E1000 and is therefore written apart.
  const char* planes = "123456789ABCD";
  for (const char* p = planes; *p; ++p) {
    s += "[\\x{";
    s += *p;
    s += "0000}-\\x{";
    s += *p;
    s += "FFFD}]|";
  }
  s += "[\\x{E1000}-\\x{EFFFD}])";
  return s;
}

// Members are initialised in the order of their declaration, and later ones are put together from
// earlier ones, ipv6address by way of ipv6(). Moving a member above one it uses would read a
// string that is not built yet.
struct Fragments {
  std::string ucschar = ucscharPattern();
  std::string iunreserved = "(?:[-A-Za-z0-9._~]|" + ucschar + ")";
  std::string pctEncoded = "(?:%[A-Fa-f0-9]{2})";
  std::string subDelims = "(?:[!$&'()*+,;=])";
  std::string ipchar = "(?:" + iunreserved + "|" + pctEncoded + "|" + subDelims + "|[:@])";
  std::string isegmentNz = "(?:" + ipchar + "+)";
  // Zero or more repetitions of the non-empty segment also allow the empty one.
  std::string isegment = isegmentNz + "*";
  std::string iprivate = "(?:[\\x{E000}-\\x{F8FF}]|[\\x{F0000}-\\x{FFFFD}]|[\\x{100000}-\\x{10FFFD}])";
  std::string decOctet =
      "(?:(?:25[0-5])|(?:2[0-4][0-9])|(?:1[0-9][0-9])|(?:[1-9][0-9])|[0-9])";
  std::string ipv4address =
      "(?:" + decOctet + "[.]" + decOctet + "[.]" + decOctet + "[.]" + decOctet + ")";
  std::string h16 = "[A-Fa-f0-9]{1,4}";
  std::string ls32 = "(?:" + h16 + ":" + h16 + "|" + ipv4address + ")";
  std::string ipv6address = ipv6();
  std::string ipvFuture = "(?:[vV][A-Fa-f0-9]{1,}[.](?:(?:[-A-Za-z0-9._~])|(?:[!$&'()*+,;=])|:){1,})";

  // The nine forms of RFC 3986 section 3.2.2, in the standard's order.
  std::string ipv6() const {
    // Up to `most` groups with a colon, then one without, all of it optional: prefix(1) accepts
    // nothing, "a" or "a:b" in front of the "::".
    auto prefix = [&](int most) {
      return "(?:(?:" + h16 + ":){0," + std::to_string(most) + "}" + h16 + ")?";
    };
    auto repeat = [&](int count) { return "(?:" + h16 + ":){" + std::to_string(count) + "}"; };
    // A full address has eight groups, ls32 counting as two. Each form with "::" allows at most
    // seven, so the "::" stands for at least one: the fourth has up to 2, then 3, then 2.
    std::array<std::string, 9> forms = {
        repeat(6) + ls32,
        "::" + repeat(5) + ls32,
        "(?:" + h16 + ")?::" + repeat(4) + ls32,
        prefix(1) + "::" + repeat(3) + ls32,
        prefix(2) + "::" + repeat(2) + ls32,
        prefix(3) + "::" + h16 + ":" + ls32,
        prefix(4) + "::" + ls32,
        prefix(5) + "::" + h16,
        prefix(6) + "::",
    };
    std::string s = "(?:";
    for (size_t i = 0; i < forms.size(); ++i) {
      if (i) s += "|";
      s += "(?:" + forms[i] + ")";
    }
    return s + ")";
  }
};

// Built on the first call, and so before any pattern that is put together from it.
const Fragments& fragments() {
  static const Fragments f;
  return f;
}

// The patterns of the productions, each compiled once.
const Regex& schemeRe() {
  // The match includes the colon, so the scheme itself is one unit shorter than the matched
  // length.
  static const Regex& re = Regex::shared("([A-Za-z][-A-Za-z0-9+.]*):");
  return re;
}

// ---------------------------------------------------------------------------------------------
// The pattern-based descent

struct Failure {
  Error error;
  std::string maskedMessage;  // the message with passwords written as "***", for the log
};

// Holds only a view, so the text must outlive it. Failures are recorded rather than thrown: the
// descent may go on after one, and a later failure replaces an earlier one.
class Cursor {
 public:
  explicit Cursor(std::u16string_view text, size_t offset = 0) : text(text), offset(offset) {}

  std::u16string_view text;
  size_t offset;
  std::optional<Failure> failure;  // the error last recorded by a production

  bool at(char16_t c) const { return offset < text.size() && text[offset] == c; }
  bool startsWith(std::u16string_view prefix) const {
    // The offset is capped because substr throws when it starts past the end.
    return text.substr(std::min(offset, text.size())).starts_with(prefix);
  }
  std::optional<size_t> match(const Regex& re) const { return re.matchAtStart(text, offset); }
  // `length` counts UTF-16 units, as match returns them, and not the bytes of the resulting
  // string.
  std::string take(size_t length) {
    std::string s = utf16ToUtf8(text.substr(offset, length));
    offset += length;
    return s;
  }
  std::string rest() const { return utf16ToUtf8(text.substr(offset)); }

  // Records an error whose message is `format` filled with the rest (when it has a "%@").
  void fail(long code, std::string_view format, bool withRest,
            Error::UserInfo extra = Error::UserInfo::object()) {
    // A long rest is quoted by its start only: a megabyte IRI makes no megabyte message.
    std::string message =
        withRest ? stringWithFormat(format, quotedPrefix(rest())) : std::string(format);
    // The text is masked before it is shortened; cutting first could remove the "@" by which a
    // password is recognised.
    std::string masked = withRest ? stringWithFormat(format, quotedPrefix(maskedSuffix(text, offset)))
                                  : std::string(format);
    failure = Failure{Error(IRI::kErrorDomain, code, std::move(message), std::move(extra)),
                      std::move(masked)};
  }

  // The shared rule of the single-pattern productions.
  std::optional<std::string> single(const Regex& re, std::string_view message) {
    // What counts is whether there is a match, not its length: an empty match, such as the query
    // of "a:?", gives an empty string and no error.
    if (auto length = match(re)) return take(*length);
    // The offset has not moved, so the message quotes the text from where the production began.
    fail(IRI::kErrorUnexpectedContent, message, true);
    return std::nullopt;
  }
};

// Only entries that are present overwrite, so adding a path to an authority leaves the authority
// alone.
void addEntries(IRIComponents& into, IRIComponents&& from) {
  if (from.scheme) into.scheme = std::move(from.scheme);
  if (from.authority) into.authority = std::move(from.authority);
  if (from.path) into.path = std::move(from.path);
  if (from.query) into.query = std::move(from.query);
  if (from.fragment) into.fragment = std::move(from.fragment);
}

// Keeps a failed production (null) apart from an empty path, which is a valid result.
std::optional<IRIComponents> pathEntry(std::optional<std::string> path) {
  if (!path) return std::nullopt;
  IRIComponents c;
  c.path = std::move(path);
  return c;
}

std::optional<IRIComponents> ipathAbempty(Cursor& c) {
  // The pattern also matches nothing at all, so an authority with no path behind it gets an empty
  // path and no error.
  static const Regex& re = Regex::shared("(?:(?:/" + fragments().isegment + ")*)");
  return pathEntry(c.single(re, "Unexpected content in parse_ipath_abempty: %@"));
}

std::optional<IRIComponents> ipathAbsolute(Cursor& c) {
  const Fragments& f = fragments();
  // More slashes may follow only after a non-empty first segment, so of "//" just the first slash
  // would be taken.
  static const Regex& re =
      Regex::shared("(/(" + f.isegmentNz + "(/" + f.isegment + ")*)?)");
  return pathEntry(c.single(re, "Unexpected content in parse_ipath_absolute: %@"));
}

std::optional<IRIComponents> ipathRootless(Cursor& c) {
  const Fragments& f = fragments();
  static const Regex& re = Regex::shared("(" + f.isegmentNz + "(/" + f.isegment + ")*)");
  return pathEntry(c.single(re, "Unexpected content in parse_ipath_rootless: %@"));
}

std::optional<IRIComponents> ipathNoscheme(Cursor& c) {
  const Fragments& f = fragments();
  // The first segment leaves out ":", while later ones allow it. Of "1a:b", which has no scheme
  // because it starts with a digit, only "1a" is taken and the rest counts as unexpected content.
  static const Regex& re = Regex::shared("(?:(?:(?:@|" + f.iunreserved + "|" + f.pctEncoded + "|" +
                                         f.subDelims + ")+)(/" + f.isegment + ")*)");
  return pathEntry(c.single(re, "Unexpected content in parse_ipath_noscheme: %@"));
}

std::optional<IRIComponents> iquery(Cursor& c) {
  const Fragments& f = fragments();
  // Private-use characters are accepted here but not in a fragment.
  static const Regex& re = Regex::shared("((?:[/?]|" + f.ipchar + "|" + f.iprivate + ")*)");
  auto query = c.single(re, "unexpected content in parse_iquery: %@");
  if (!query) return std::nullopt;
  IRIComponents out;
  out.query = std::move(query);
  return out;
}

std::optional<IRIComponents> ifragment(Cursor& c) {
  static const Regex& re = Regex::shared("((?:" + fragments().ipchar + "|[/?])*)");
  auto fragment = c.single(re, "unexpected content in parse_ifragment: %@");
  if (!fragment) return std::nullopt;
  IRIComponents out;
  out.fragment = std::move(fragment);
  return out;
}

std::optional<std::string> ihost(Cursor& c) {
  const Fragments& f = fragments();
  static const Regex& ipLiteralRe =
      Regex::shared("(?:\\[(?:" + f.ipv6address + "|" + f.ipvFuture + ")\\])");
  static const Regex& ipv4Re = Regex::shared(f.ipv4address);
  static const Regex& regNameRe = Regex::shared("(?:(" + f.iunreserved + "|" + f.pctEncoded + "|" +
                                                f.subDelims + ")*)");
  // Neither of the other two host patterns accepts "[", so a bracketed address can be settled
  // first.
  if (auto length = c.match(ipLiteralRe)) return c.take(*length);
  // A dotted-decimal quad that a registered name goes on from (1.2.3.4.x, 1.2.3.456) is taken
  // as the registered name rather than failing the parse. Since the
  // registered name accepts every character of a dotted quad, its match is never shorter.
  auto ipv4 = c.match(ipv4Re);
  auto regName = c.match(regNameRe);
  if (ipv4 && !(regName && *regName > *ipv4)) return c.take(*ipv4);
  if (regName) return c.take(*regName);
  c.fail(IRI::kErrorUnexpectedContent, "Unexpected content in parse_ihost: %@", true);
  return std::nullopt;
}

std::optional<IRIComponents> iauthority(Cursor& c) {
  const Fragments& f = fragments();
  static const Regex& userinfoRe = Regex::shared("((?:" + f.iunreserved + "|" + f.pctEncoded + "|" +
                                                 f.subDelims + "|:)*)@");
  static const Regex& portRe = Regex::shared(":(\\d*)");
  IRIAuthority authority;
  // The match counts the "@", so one unit less is taken and the "@" is stepped over. Without an
  // "@" nothing is consumed, and the same characters are read as the host.
  if (auto length = c.match(userinfoRe)) {
    authority.user = c.take(*length - 1);
    c.offset += 1;
  }
  if (auto host = ihost(c)) authority.host = std::move(host);
  if (auto length = c.match(portRe)) {
    c.offset += 1;
    std::string digits = c.take(*length - 1);
    // A colon without digits is remembered, so that textFromComponents can write it back.
    if (*length > 1) authority.port = std::move(digits);
    else authority.emptyPort = true;
  }
  IRIComponents out;
  out.authority = std::move(authority);
  return out;
}

// parse_ihier_part (relative false) and parse_irelative_part (relative true).
std::optional<IRIComponents> hierPart(Cursor& c, bool relative) {
  static const Regex& ipcharRe = Regex::shared(fragments().ipchar);
  // This test comes before the one for a single "/", which would otherwise read the start of an
  // authority as a path.
  if (c.startsWith(u"//")) {
    c.offset += 2;
    auto authority = iauthority(c);
    auto path = ipathAbempty(c);
    if (!authority || !path) return std::nullopt;
    addEntries(*authority, std::move(*path));
    return authority;
  }
  if (c.at('/')) return ipathAbsolute(c);
  // The class includes ":", so a relative text that begins with a colon goes to ipathNoscheme and
  // fails there instead of passing as an empty path.
  if (c.match(ipcharRe)) return relative ? ipathNoscheme(c) : ipathRootless(c);
  // No path starts here. The result is valid but has no path entry, and parseWithPatterns then
  // puts in an empty one.
  return IRIComponents{};
}

// Steps 4 and 5 of parse_IRI, shared with parse_irelative_ref. Into a failed result (null)
// nothing is added, but the query and the fragment are consumed all the same.
void queryAndFragment(Cursor& c, std::optional<IRIComponents>& result) {
  // The query has to be read first: a fragment may contain "?", but neither of the two may contain
  // "#".
  if (c.at('?')) {
    c.offset += 1;
    auto query = iquery(c);
    if (result && query) addEntries(*result, std::move(*query));
  }
  if (c.at('#')) {
    c.offset += 1;
    auto fragment = ifragment(c);
    if (result && fragment) addEntries(*result, std::move(*fragment));
  }
}

std::optional<IRIComponents> iriProduction(Cursor& c) {
  auto length = c.match(schemeRe());
  if (!length) {
    Error::UserInfo extra = Error::UserInfo::object();
    extra["iri"] = c.rest();
    c.fail(IRI::kErrorSchemeNotFound, "Scheme not found in IRI", false, std::move(extra));
    return std::nullopt;
  }
  std::optional<IRIComponents> result = IRIComponents{};
  result->scheme = c.take(*length - 1);
  c.offset += 1;
  // A failed part does not end the production. Its failure stays in the cursor, and the query and
  // fragment are still consumed.
  if (auto hier = hierPart(c, false)) addEntries(*result, std::move(*hier));
  queryAndFragment(c, result);
  return result;
}

std::optional<IRIComponents> irelativeRef(Cursor& c) {
  std::optional<IRIComponents> result = hierPart(c, true);
  queryAndFragment(c, result);
  return result;
}

// parseWithError: on a UTF-16 text.
std::optional<IRIComponents> parseWithPatterns(std::u16string_view text, Failure* failure) {
  Cursor c(text);
  // A leading scheme decides the branch, so "a:b" is scheme "a" with path "b" and not a relative
  // path.
  std::optional<IRIComponents> result =
      c.match(schemeRe()) ? iriProduction(c) : irelativeRef(c);
  // A parsed IRI has a path even if it is empty, which initWithComponents insists on.
  if (result && !result->path) result->path = std::string();
  // A recorded failure rejects the text even when the productions after it succeeded and a result
  // exists.
  if (c.failure || !result) {
    if (failure && c.failure) *failure = std::move(*c.failure);
    return std::nullopt;
  }
  if (c.offset != text.size()) {
    Error::UserInfo extra = Error::UserInfo::object();
    extra["components"] = result->dictionary();
    c.fail(IRI::kErrorUnexpectedContent, "Unexpected content at end of IRI: %@", true,
           std::move(extra));
    if (failure) *failure = std::move(*c.failure);
    return std::nullopt;
  }
  return result;
}

// Runs one production through its public form: the error goes to the caller's place.
template <typename Production>
auto runProduction(std::u16string_view text, size_t& offset, Error* error, Production production) {
  // Text behind the production is no error here, unlike in parseWithPatterns. The offset is
  // written back after a failure too, and `error` is touched only when one was recorded.
  Cursor c(text, offset);
  auto result = production(c);
  offset = c.offset;
  if (c.failure && error) *error = std::move(c.failure->error);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The hand-written path for plain ASCII text.
//
// It follows the same descent with the patterns written out as loops over character
// classes. Every production above is either a greedy repetition of one-character units
// (or "%" with two hex digits) after which nothing can fail, or the scheme and user-info
// patterns, whose repetition is followed by one fixed character that the repetition cannot
// contain; in both cases ICU's first match is the longest run of units, which is what the
// loops take. Bytes of 0x80 and above, "[" and everything else outside the classes are never
// consumed, so such text ends up unparsed and the caller falls back to the patterns; so does
// every text that fails, so that errors always come from the patterns.

enum : uint8_t {
  kUnreserved = 1,  // A-Z a-z 0-9 - . _ ~
  kSubDelim = 2,    // ! $ & ' ( ) * + , ; =
  kColon = 4,
  kAt = 8,
  kSlashOrQuestion = 16,
  kSchemeChar = 32,  // A-Z a-z 0-9 + - .
  kHex = 64,
  kDigit = 128,
};

// A byte carries the bits of all its classes, so one lookup with a mask tests several at once: "A"
// has 1 + 32 + 64 = 97. Bytes in no class, "%" and those from 0x80 up among them, stay 0.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kUnreserved | kSchemeChar;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kUnreserved | kSchemeChar;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kUnreserved | kSchemeChar | kHex | kDigit;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
  for (char c : {'-', '.', '_', '~'}) t[uint8_t(c)] |= kUnreserved;
  for (char c : {'+', '-', '.'}) t[uint8_t(c)] |= kSchemeChar;
  for (char c : {'!', '$', '&', '\'', '(', ')', '*', '+', ',', ';', '='}) t[uint8_t(c)] |= kSubDelim;
  t[uint8_t(':')] |= kColon;
  t[uint8_t('@')] |= kAt;
  t[uint8_t('/')] |= kSlashOrQuestion;
  t[uint8_t('?')] |= kSlashOrQuestion;
  return t;
}

constexpr std::array<uint8_t, 256> kClasses = makeClasses();

// Percent escapes are in none of the masks; run and ipcharAt test for them through pctAt.
constexpr uint8_t kIpchar = kUnreserved | kSubDelim | kColon | kAt;
constexpr uint8_t kRegName = kUnreserved | kSubDelim;
constexpr uint8_t kUserinfo = kUnreserved | kSubDelim | kColon;
// Without kColon, as in the first segment of ipathNoscheme.
constexpr uint8_t kNoschemeChar = kUnreserved | kSubDelim | kAt;
constexpr uint8_t kQueryChar = kIpchar | kSlashOrQuestion;  // also the fragment's

// A null result means only that this parser did not reach the end; the text may still be valid for
// the patterns. It holds a view, so the text must outlive it.
class AsciiParser {
 public:
  explicit AsciiParser(std::string_view text) : s_(text), n_(text.size()) {}

  std::optional<IRIComponents> parse() {
    IRIComponents out;
    size_t i = 0;
    size_t schemeEnd = schemeLength();
    // Zero can stand for "no scheme" because a scheme has at least one letter.
    bool relative = schemeEnd == 0;
    if (!relative) {
      out.scheme = std::string(s_.substr(0, schemeEnd));
      i = schemeEnd + 1;
    }
    if (i + 1 < n_ && s_[i] == '/' && s_[i + 1] == '/') {
      i += 2;
      IRIAuthority authority;
      // Only a trial: if no "@" follows, i has not moved and the same characters are read again as
      // the host.
      size_t userEnd = run(i, kUserinfo);
      if (userEnd < n_ && s_[userEnd] == '@') {
        authority.user = std::string(s_.substr(i, userEnd - i));
        i = userEnd + 1;
      }
      // A dotted quad consists of these characters too and needs no case of its own. At "[" the
      // run is empty and nothing later consumes the bracket, so the final check hands the text to
      // the patterns.
      size_t hostEnd = run(i, kRegName);
      authority.host = std::string(s_.substr(i, hostEnd - i));
      i = hostEnd;
      if (i < n_ && s_[i] == ':') {
        size_t d = i + 1;
        while (d < n_ && (kClasses[uint8_t(s_[d])] & kDigit)) ++d;
        if (d > i + 1) authority.port = std::string(s_.substr(i + 1, d - i - 1));
        else authority.emptyPort = true;
        i = d;
      }
      out.authority = std::move(authority);
      size_t pathStart = i;
      i = segments(i);
      out.path = std::string(s_.substr(pathStart, i - pathStart));
    } else if (i < n_ && s_[i] == '/') {
      size_t pathStart = i;
      ++i;
      // With only "/" the path ends here; segments goes on just behind a non-empty first segment,
      // as in ipathAbsolute.
      if (ipcharAt(i)) i = segments(run(i, kIpchar));
      out.path = std::string(s_.substr(pathStart, i - pathStart));
    } else if (ipcharAt(i)) {
      if (relative && s_[i] == ':') return std::nullopt;  // parse_ipath_noscheme fails
      size_t pathStart = i;
      // Only the first segment of a relative path is barred from ":", so "a/b:c" is taken whole
      // while "1a:b" stops behind "1a".
      i = segments(run(i, relative ? kNoschemeChar : kIpchar));
      out.path = std::string(s_.substr(pathStart, i - pathStart));
    } else {
      out.path = std::string();
    }
    if (i < n_ && s_[i] == '?') {
      // The mask does not contain "#", so the query ends where the fragment begins.
      size_t end = run(i + 1, kQueryChar);
      out.query = std::string(s_.substr(i + 1, end - i - 1));
      i = end;
    }
    if (i < n_ && s_[i] == '#') {
      size_t end = run(i + 1, kQueryChar);
      out.fragment = std::string(s_.substr(i + 1, end - i - 1));
      i = end;
    }
    // Any remainder voids the whole attempt, including the components already filled in.
    if (i != n_) return std::nullopt;
    return out;
  }

 private:
  // The length of the scheme when the scheme pattern matches at the start, else 0.
  size_t schemeLength() const {
    if (n_ == 0 || !((s_[0] >= 'A' && s_[0] <= 'Z') || (s_[0] >= 'a' && s_[0] <= 'z'))) return 0;
    size_t i = 1;
    while (i < n_ && (kClasses[uint8_t(s_[i])] & kSchemeChar)) ++i;
    // The run must end at a colon: in "abc/d" it ends at "/", so there is no scheme.
    return i < n_ && s_[i] == ':' ? i : 0;
  }

  bool pctAt(size_t i) const {
    // Both hex digits must lie inside the text, so an escape cut short, as in "a%2", ends the run.
    return i + 2 < n_ && s_[i] == '%' && (kClasses[uint8_t(s_[i + 1])] & kHex) &&
           (kClasses[uint8_t(s_[i + 2])] & kHex);
  }

  bool ipcharAt(size_t i) const {
    return i < n_ && ((kClasses[uint8_t(s_[i])] & kIpchar) || pctAt(i));
  }

  // The end of the longest run of units of the class (percent escapes included) from i.
  size_t run(size_t i, uint8_t mask) const {
    // For "a%20b" from 0, i goes to 1, then past the escape to 4, then to 5. A "%" without two hex
    // digits stops the run.
    while (i < n_) {
      if (kClasses[uint8_t(s_[i])] & mask) {
        ++i;
      } else if (pctAt(i)) {
        i += 3;
      } else {
        break;
      }
    }
    return i;
  }

  // The end of ("/" isegment)* from i.
  size_t segments(size_t i) const {
    while (i < n_ && s_[i] == '/') i = run(i + 1, kIpchar);
    return i;
  }

  std::string_view s_;
  size_t n_;
};

// ---------------------------------------------------------------------------------------------

IRIPtr makeIRI(std::string text, IRIComponents components) {
  // Nothing is checked here, so the caller must pass a text and components that belong together.
  return std::make_shared<const IRI>(IRI::Private{}, std::move(text), std::move(components));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Factories

IRIPtr IRI::init() { return makeIRI(std::string(), IRIComponents{}); }

// Null is returned only when `value` itself does not parse. With a base, a resolution that yields
// no path still gives an object.
IRIPtr IRI::initWithValue(std::string_view value, const IRI* base, Error* error, Parsing parsing) {
  std::optional<IRIComponents> components;
  // A null from the quick parser is not an error yet; the patterns decide below.
  if (parsing == Parsing::Automatic) components = parseASCII(value);
  if (!components) {
    Failure failure;
    components = parseWithPatterns(utf8ToUtf16(value), &failure);
    if (!components) {
      // The log gets the masked message, while the caller's error keeps the one with the original
      // text.
      logFormat("IRI initialization error: %@", failure.maskedMessage);
      if (error) *error = std::move(failure.error);
      return nullptr;
    }
  }
  // Without a base the text is kept as written, dot segments included; with one it is rebuilt from
  // the resolved components.
  if (!base) return makeIRI(std::string(value), std::move(*components));
  IRIComponents resolved = resolveComponents(std::move(*components), base->components());
  IRIPtr result = initWithComponents(std::move(resolved));
  // Without a path (a base that was never parsed and an empty reference path) the object
  // keeps the empty text and no components.
  return result ? result : init();
}

IRIPtr IRI::initWithComponents(IRIComponents components) {
  // An empty path is accepted; only an absent one is refused.
  if (!components.path) {
    logMessage("Cannot initialize an IRI with no path component.");
    return nullptr;
  }
  // The text has to be made before the components are moved from.
  std::string text = textFromComponents(components);
  return makeIRI(std::move(text), std::move(components));
}

// The text is parsed afresh, so the copy of an object made by init has an empty path where the
// original has none.
IRIPtr IRI::copy() const { return initWithValue(text_, nullptr); }

// ---------------------------------------------------------------------------------------------
// Parsing

std::optional<IRIComponents> IRI::parse(std::string_view text, Error* error, Parsing parsing) {
  if (parsing == Parsing::Automatic) {
    // Success here leaves `error` untouched and spares the conversion to UTF-16.
    if (auto fast = parseASCII(text)) return fast;
  }
  Failure failure;
  auto result = parseWithPatterns(utf8ToUtf16(text), &failure);
  if (!result && error) *error = std::move(failure.error);
  return result;
}

std::optional<IRIComponents> IRI::parseASCII(std::string_view text) { return AsciiParser(text).parse(); }

std::optional<IRIComponents> IRI::parseWithError(Error* error) const {
  // Stored components are returned as they are; the text is parsed only when there are none.
  if (!components_.empty()) return components_;
  return parse(text_, error);
}

// This and the functions below expose single productions. `offset` counts UTF-16 units, and each
// call moves it behind what was consumed.
std::optional<IRIComponents> IRI::parse_IRI(std::u16string_view text, size_t& offset, Error* error) {
  return runProduction(text, offset, error, iriProduction);
}

std::optional<IRIComponents> IRI::parse_irelative_ref(std::u16string_view text, size_t& offset,
                                                      Error* error) {
  return runProduction(text, offset, error, irelativeRef);
}

std::optional<IRIComponents> IRI::parse_ihier_part(std::u16string_view text, size_t& offset,
                                                   Error* error) {
  return runProduction(text, offset, error, [](Cursor& c) { return hierPart(c, false); });
}

std::optional<IRIComponents> IRI::parse_irelative_part(std::u16string_view text, size_t& offset,
                                                       Error* error) {
  return runProduction(text, offset, error, [](Cursor& c) { return hierPart(c, true); });
}

std::optional<IRIComponents> IRI::parse_iquery(std::u16string_view text, size_t& offset, Error* error) {
  return runProduction(text, offset, error, iquery);
}

std::optional<IRIComponents> IRI::parse_ifragment(std::u16string_view text, size_t& offset,
                                                  Error* error) {
  return runProduction(text, offset, error, ifragment);
}

std::optional<IRIComponents> IRI::parse_iauthority(std::u16string_view text, size_t& offset,
                                                   Error* error) {
  return runProduction(text, offset, error, iauthority);
}

std::optional<IRIComponents> IRI::parse_ipath_abempty(std::u16string_view text, size_t& offset,
                                                      Error* error) {
  return runProduction(text, offset, error, ipathAbempty);
}

std::optional<IRIComponents> IRI::parse_ipath_absolute(std::u16string_view text, size_t& offset,
                                                       Error* error) {
  return runProduction(text, offset, error, ipathAbsolute);
}

std::optional<IRIComponents> IRI::parse_ipath_rootless(std::u16string_view text, size_t& offset,
                                                       Error* error) {
  return runProduction(text, offset, error, ipathRootless);
}

std::optional<std::string> IRI::parse_ihost(std::u16string_view text, size_t& offset, Error* error) {
  return runProduction(text, offset, error, ihost);
}

std::optional<IRIComponents> IRI::parse_ipath_noscheme(std::u16string_view text, size_t& offset,
                                                       Error* error) {
  return runProduction(text, offset, error, ipathNoscheme);
}

// ---------------------------------------------------------------------------------------------
// Accessors

std::string IRI::resourceSpecifier() const {
  if (!components_.scheme) return text_;
  size_t skip = components_.scheme->size() + 1;
  return skip <= text_.size() ? text_.substr(skip) : std::string();
}

const std::string* IRI::user() const {
  return components_.authority ? get(components_.authority->user) : nullptr;
}

const std::string* IRI::host() const {
  return components_.authority ? get(components_.authority->host) : nullptr;
}

std::optional<int64_t> IRI::port() const {
  if (!components_.authority || !components_.authority->port) return std::nullopt;
  int64_t value = 0;
  // Digits that cannot be read as an integer give 0, so a port that is present still yields a
  // value.
  if (!parseInteger(*components_.authority->port, value)) value = 0;
  return value;
}

// ---------------------------------------------------------------------------------------------
// Resolution

IRIComponents IRI::resolveComponents(IRIComponents r, const IRIComponents& b) {
  IRIComponents t;
  if (r.scheme) {
    t.scheme = std::move(r.scheme);
    t.authority = std::move(r.authority);
    if (r.path) t.path = pathByRemovingDotSegmentsFromPath(*r.path);
    t.query = std::move(r.query);
  } else {
    if (r.authority) {
      t.authority = std::move(r.authority);
      if (r.path) t.path = pathByRemovingDotSegmentsFromPath(*r.path);
      t.query = std::move(r.query);
    } else {
      if (!r.path || r.path->empty()) {
        // The base path is taken over unchanged. Its query is used only if the reference has none,
        // so a lone "?" replaces it with an empty query.
        t.path = b.path;
        t.query = r.query ? std::move(r.query) : b.query;
      } else if ((*r.path)[0] == '/') {
        t.path = pathByRemovingDotSegmentsFromPath(*r.path);
        t.query = std::move(r.query);
      } else {
        t.path = pathByRemovingDotSegmentsFromPath(pathByMergingBase(b, r));
        t.query = std::move(r.query);
      }
      t.authority = b.authority;
    }
    t.scheme = b.scheme;
  }
  // A fragment is never inherited from the base.
  t.fragment = std::move(r.fragment);
  // Without an authority a path that begins with "//" would read back as one ("p:/" and
  // ".//h" give the path "//h"): "/." keeps it a path, and removing dot segments again
  // gives the same path.
  if (!t.authority && t.path && t.path->starts_with("//")) t.path->insert(0, "/.");
  return t;
}

std::string IRI::pathByMergingBase(const IRIComponents& base, const IRIComponents& reference) {
  std::string_view referencePath = reference.path ? std::string_view(*reference.path) : "";
  // A base without a path (one made by init) counts as having the empty path.
  std::string_view basePath = base.path ? std::string_view(*base.path) : "";
  std::string out;
  if (base.authority && basePath.empty()) {
    out.reserve(referencePath.size() + 1);
    out.push_back('/');
  } else {
    size_t slash = basePath.rfind('/');
    // The base counts up to and including its last slash: "/a/b" with "c" gives "/a/c". A base
    // without a slash contributes nothing.
    size_t keep = slash == std::string_view::npos ? 0 : slash + 1;
    out.reserve(keep + referencePath.size());
    out.append(basePath.substr(0, keep));
  }
  out.append(referencePath);
  return out;
}

std::string IRI::pathByRemovingDotSegmentsFromPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  // Takes the slash in front of the segment away with it. An empty output stays empty, so a
  // surplus ".." at the top is dropped.
  auto removeLastSegment = [&out] {
    size_t slash = out.rfind('/');
    if (slash == std::string::npos) {
      out.clear();
    } else {
      out.resize(slash);
    }
  };
  size_t i = 0;
  const size_t n = path.size();
  while (i < n) {
    // The tests look for whole dot segments, closed by a slash or by the end of the path; "/.b"
    // matches none of them and is copied as an ordinary segment.
    std::string_view in = path.substr(i);
    if (in.starts_with("../")) {
      i += 3;
    } else if (in.starts_with("./")) {
      i += 2;
    } else if (in.starts_with("/./")) {
      i += 2;  // "/./" becomes "/"
    } else if (in == "/.") {
      out.push_back('/');  // "/." becomes "/", which moves to the output as it is
      i = n;
    } else if (in.starts_with("/../")) {
      i += 3;  // "/../" becomes "/"
      removeLastSegment();
    } else if (in == "/..") {
      removeLastSegment();
      // The slash keeps the result a directory: "/a/b/.." gives "/a/".
      out.push_back('/');
      i = n;
    } else if (in == "." || in == "..") {
      i = n;
    } else {
      size_t start = i;
      // The leading slash is copied with its segment and the next one is left for the next turn.
      // Empty segments therefore survive, as in "a//b", and each turn moves forward.
      if (path[i] == '/') ++i;
      size_t end = path.find('/', i);
      if (end == std::string_view::npos) end = n;
      out.append(path.substr(start, end - start));
      i = end;
    }
  }
  return out;
}

std::string IRI::textFromComponents(const IRIComponents& c) {
  // This first pass adds up the lengths and delimiters so that the appends below need no
  // reallocation; a part added to one pass belongs in the other as well.
  size_t size = 0;
  if (c.scheme) size += c.scheme->size() + 1;
  if (c.authority) {
    size += 2;
    if (c.authority->user) size += c.authority->user->size() + 1;
    if (c.authority->host) size += c.authority->host->size();
    if (c.authority->port) size += c.authority->port->size() + 1;
    if (c.authority->emptyPort) size += 1;
  }
  if (c.path) size += c.path->size();
  if (c.query) size += c.query->size() + 1;
  if (c.fragment) size += c.fragment->size() + 1;
  std::string text;
  text.reserve(size);
  if (c.scheme) {
    text += *c.scheme;
    text += ':';
  }
  if (c.authority) {
    text += "//";
    if (c.authority->user) {
      text += *c.authority->user;
      text += '@';
    }
    if (c.authority->host) text += *c.authority->host;
    if (c.authority->port) {
      text += ':';
      text += *c.authority->port;
    } else if (c.authority->emptyPort) {
      text += ':';
    }
  }
  if (c.path) text += *c.path;
  if (c.query) {
    text += '?';
    text += *c.query;
  }
  if (c.fragment) {
    text += '#';
    text += *c.fragment;
  }
  return text;
}

std::string IRI::maskingPassword(std::string_view text) {
  // A password is recognised only in front of an "@", so most of the work can be skipped without
  // one.
  if (text.find('@') == std::string_view::npos) return std::string(text);
  std::u16string text16 = utf8ToUtf16(text);
  // With nothing to mask, the original bytes are returned instead of the result of two
  // conversions.
  if (passwordRanges(text16).empty()) return std::string(text);
  return maskedSuffix(text16, 0);
}
