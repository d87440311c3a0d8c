#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// An error as the system reports it: a reverse-DNS domain, an integer code and a
// user-info dictionary whose "description" entry holds the message.
class Error {
 public:
  using UserInfo = nlohmann::ordered_json;

  Error() : userInfo_(UserInfo::object()) {}
  Error(std::string domain, long code, std::string description, UserInfo extra = UserInfo::object());

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const UserInfo& userInfo() const { return userInfo_; }
  UserInfo& userInfo() { return userInfo_; }

  // The "description" entry, or the empty string when there is none.
  std::string description() const;

  // Fills `place` when the caller gave one; callers pass their out-parameter unchanged.
  static void set(Error* place, std::string domain, long code, std::string description,
                  UserInfo extra = UserInfo::object());

 private:
  std::string domain_;
  long code_ = 0;
  UserInfo userInfo_;
};

// Thrown where the original raises an internal-inconsistency exception.
class InternalInconsistencyException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
