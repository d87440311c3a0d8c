// The W3C date-time reader, and the writer over what it reads.
#include <cstdlib>

#include "Quarvex/Utilities/W3CDTFSupport.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::w3cdtf {

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  std::string_view text = asText(data, size);
  std::optional<int32_t> zone;
  auto date = W3CDTFSupport::dateWithW3CDTFString(text, &zone);
  if (date) (void)W3CDTFSupport::getW3CDTFString(*date);
  if (date.has_value() != W3CDTFSupport::dateWithW3CDTFString(text).has_value()) abort();

  // The time part split at each designator it holds, and at none.
  size_t t = text.find('T');
  std::string_view time = t == std::string_view::npos ? text : text.substr(t + 1);
  for (size_t at = 0; at < time.size() && at < 64; ++at) {
    if (time[at] == 'Z' || time[at] == '+' || time[at] == '-')
      (void)W3CDTFSupport::W3CDTF_timeDictionaryWithString(time, {at, time.size() - at});
  }
  (void)W3CDTFSupport::W3CDTF_timeDictionaryWithString(time, {time.size(), 0});
  return 0;
}

}  // namespace qvxfuzz::w3cdtf
