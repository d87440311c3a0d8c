/*
 * Evaluates the date, time and digest functions of query expressions. evaluateDateTimeOrDigest
 * answers NOW from the context, hands digests to OpenSSL, and otherwise has dateTimeFields cut the
 * operand's xsd:dateTime text into fields, one of which becomes the result literal. The fields
 * come from the written form, so days and hours stay in the value's own time zone. An operand of
 * the wrong kind gives null, just like an operand without a value.
 */
#include <openssl/evp.h>

#include <ctime>

#include "Brevane/BRVXSDValues.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

using namespace qvxexpr;

namespace {

// The fields of an xsd:dateTime lexical form as written (local time, not moved to UTC).
struct DateTimeFields {
  std::string year, month, day, hours, minutes, seconds;  // seconds with its fraction
  std::optional<int> offsetMinutes;                        // none without a time zone
};

std::optional<DateTimeFields> dateTimeFields(const BRVTermPtr& term) {
  const BRVLiteral* literal = asLiteral(term);
  if (!literal || !literal->datatype() || *literal->datatype() != xsd::dateTime) return std::nullopt;
  std::string_view form = literal->value();
  if (!xsdvalue::parseDate(form, xsdvalue::DateKind::DateTime)) return std::nullopt;
  // -?YYYY...-MM-DDThh:mm:ss(.s+)?(Z|(+|-)hh:mm)?, valid as checked above.
  DateTimeFields fields;
  size_t t = form.find('T');
  // The search starts at 1 to step over the sign of a negative year. In "-0044-03-15T..." it finds
  // the dash at 5, so the year is "-0044", the month starts at 6 and the day at 9.
  size_t dash = form.find('-', 1);
  fields.year = std::string(form.substr(0, dash));
  fields.month = std::string(form.substr(dash + 1, 2));
  fields.day = std::string(form.substr(dash + 4, 2));
  fields.hours = std::string(form.substr(t + 1, 2));
  fields.minutes = std::string(form.substr(t + 4, 2));
  size_t secondsEnd = t + 7;
  // The fraction varies in length, so the end of the seconds has to be searched for; whatever
  // follows is the zone, possibly empty.
  while (secondsEnd < form.size() && (form[secondsEnd] == '.' || (form[secondsEnd] >= '0' && form[secondsEnd] <= '9')))
    ++secondsEnd;
  fields.seconds = std::string(form.substr(t + 7, secondsEnd - (t + 7)));
  std::string_view zone = form.substr(secondsEnd);
  if (zone == "Z") {
    fields.offsetMinutes = 0;
  } else if (zone.size() == 6) {
    // For "-05:30" this gives 5 * 60 + 30 = 330, which the sign turns into -330. An empty zone
    // enters neither branch and leaves the offset unset, which is not the same as zero.
    int minutes = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 60 + (zone[4] - '0') * 10 + (zone[5] - '0');
    fields.offsetMinutes = zone[0] == '-' ? -minutes : minutes;
  }
  return fields;
}

// Goes through the canonical form because fields are padded: month "03" has to become the integer
// 3.
BRVTermPtr integerField(const std::string& digits) {
  return BRVLiteral::initWithValueDatatype(BRVLiteral::canonicalLexicalForm(digits, xsd::integer),
                                           xsd::integer);
}

// Parts that are zero are left out: -330 gives "-PT5H30M" and 60 gives "PT1H". Zero is caught
// first, or the result would be a bare "PT".
std::string durationOfOffset(int minutes) {
  if (minutes == 0) return "PT0S";
  std::string out = minutes < 0 ? "-PT" : "PT";
  int magnitude = minutes < 0 ? -minutes : minutes;
  if (magnitude / 60 > 0) out += stringWithFormat("%dH", magnitude / 60);
  if (magnitude % 60 > 0) out += stringWithFormat("%dM", magnitude % 60);
  return out;
}

// The sign is taken from the whole offset, since -30 / 60 is 0 and would lose it: -30 becomes
// "-00:30".
std::string zoneOfOffset(int minutes) {
  if (minutes == 0) return "Z";
  int magnitude = minutes < 0 ? -minutes : minutes;
  return stringWithFormat("%@%02d:%02d", minutes < 0 ? "-" : "+", magnitude / 60, magnitude % 60);
}

// Hashes the bytes of a simple literal's text and writes two lowercase hex digits per byte, high
// half first, so 0xA7 becomes "a7".
BRVTermPtr digest(const EVP_MD* algorithm, const BRVTermPtr& value) {
  const BRVLiteral* literal = asLiteral(value);
  if (!literal || !literal->isSimpleLiteral()) return nullptr;
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string& text = literal->value();
  if (!EVP_Digest(text.data(), text.size(), bytes, &length, algorithm, nullptr)) return nullptr;
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 15]);
  }
  return BRVLiteral::initWithValue(std::move(out));
}

}  // namespace

std::string qvxexpr::currentDateTimeString() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // std::tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 prints as
  // 2025-01.
  return stringWithFormat("%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

BRVTermPtr qvxexpr::evaluateDateTimeOrDigest(const Call& call) {
  using I = QVXTreeTypeIndex;
  I index = call.node.type().index();
  if (index == I::ExprNow)
    return BRVLiteral::initWithValueDatatype(call.context.nowLexicalForm(), xsd::dateTime);
  BRVTermPtr value = call.operand(0);
  if (!value) return nullptr;
  switch (index) {
    case I::ExprMD5: return digest(EVP_md5(), value);
    case I::ExprSHA1: return digest(EVP_sha1(), value);
    case I::ExprSHA224: return digest(EVP_sha224(), value);
    case I::ExprSHA256: return digest(EVP_sha256(), value);
    case I::ExprSHA384: return digest(EVP_sha384(), value);
    case I::ExprSHA512: return digest(EVP_sha512(), value);
    default: break;
  }
  std::optional<DateTimeFields> fields = dateTimeFields(value);
  if (!fields) return nullptr;
  switch (index) {
    case I::ExprYear: return integerField(fields->year);
    case I::ExprMonth: return integerField(fields->month);
    case I::ExprDay: return integerField(fields->day);
    case I::ExprHours: return integerField(fields->hours);
    case I::ExprMinutes: return integerField(fields->minutes);
    case I::ExprSeconds:
      return BRVLiteral::initWithValueDatatype(canonicalDecimalForm(fields->seconds), xsd::decimal);
    case I::ExprTimeZone:
      if (!fields->offsetMinutes) return nullptr;
      return BRVLiteral::initWithValueDatatype(
          durationOfOffset(*fields->offsetMinutes),
          std::string(xsd::kNamespace) + "dayTimeDuration");
    // A value without a zone gives an empty string here, while TIMEZONE above treats it as an
    // error.
    case I::ExprTZ:
      return BRVLiteral::initWithValue(fields->offsetMinutes ? zoneOfOffset(*fields->offsetMinutes) : "");
    default:
      return nullptr;
  }
}
