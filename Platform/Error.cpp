/*
 * Builds errors whose message lives inside the JSON user info, so the dictionary and description()
 * give the same text.
 */
#include "Platform/Error.h"

Error::Error(std::string domain, long code, std::string description, UserInfo extra)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(extra)) {
  // Setting a key on an array or a number would throw, so such extras are dropped.
  if (!userInfo_.is_object()) userInfo_ = UserInfo::object();
  userInfo_["description"] = std::move(description);
}

std::string Error::description() const {
  auto it = userInfo_.find("description");
  if (it == userInfo_.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

void Error::set(Error* place, std::string domain, long code, std::string description,
                UserInfo extra) {
  if (place) *place = Error(std::move(domain), code, std::move(description), std::move(extra));
}
