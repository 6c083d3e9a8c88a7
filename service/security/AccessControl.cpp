#include "AccessControl.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantory::service {

namespace {

constexpr std::size_t kMaxVerified = 4096;
constexpr std::size_t kMaxTrackedClients = 65536;
// Failures older than this are forgotten.
constexpr std::chrono::hours kFailureMemory{1};

std::optional<std::string> decodeBase64(std::string_view text) {
  static const std::array<int, 256> values = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
  }();
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
  }
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value < 0) {
      return std::nullopt;
    }
    buffer = (buffer << 6U) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> static_cast<unsigned>(bits)) & 0xFFU));
    }
  }
  return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

AccessControl::AccessControl(std::filesystem::path userFile)
    : userFile_(std::move(userFile)), users_(UserList::load(userFile_)) {}

std::size_t AccessControl::userCount() const {
  std::lock_guard lock(mutex_);
  return users_.size();
}

void AccessControl::reload() {
  UserList fresh = UserList::load(userFile_);
  std::lock_guard lock(mutex_);
  users_ = std::move(fresh);
  verified_.clear();  // someone removed or given a new password is out now
}

std::optional<std::pair<std::string, std::string>> AccessControl::decode(
    std::string_view authorization) {
  if (!startsWithIgnoringCase(authorization, "Basic ")) {
    return std::nullopt;
  }
  std::string_view encoded = authorization.substr(6);
  while (!encoded.empty() && encoded.front() == ' ') {
    encoded.remove_prefix(1);
  }
  while (!encoded.empty() && encoded.back() == ' ') {
    encoded.remove_suffix(1);
  }
  const auto decoded = decodeBase64(encoded);
  if (!decoded) {
    return std::nullopt;
  }
  const std::size_t colon = decoded->find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  return std::pair{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

AccessControl::Verdict AccessControl::check(const std::string& client,
                                            std::string_view authorization) {
  const Clock::time_point now = now_();
  const std::string header(authorization);
  {
    std::lock_guard lock(mutex_);
    if (!header.empty() && verified_.contains(header)) {
      return {true, 200, {}, {}};
    }
    if (const auto found = failures_.find(client);
        found != failures_.end() && found->second.lockedUntil > now) {
      const auto wait = std::chrono::ceil<std::chrono::seconds>(found->second.lockedUntil - now);
      return {false, 429,
              "Too many failed sign-ins from your address; try again in " +
                  std::to_string(wait.count()) + " seconds.",
              wait};
    }
  }
  if (header.empty()) {
    return {false,
            401,
            "This service needs your name and password: put them in the service address, "
            "such as https://NAME:PASSWORD@host:8443.",
            {}};
  }
  const auto credentials = decode(header);
  bool valid = false;
  if (credentials) {
    // The hash is slow on purpose: run it without holding the lock, on a
    // copy of the list so a reload meanwhile is harmless.
    UserList users;
    {
      std::lock_guard lock(mutex_);
      users = users_;
    }
    valid = users.verify(credentials->first, credentials->second);
  }
  std::lock_guard lock(mutex_);
  if (valid) {
    if (verified_.size() >= kMaxVerified) {
      verified_.clear();
    }
    verified_.insert(header);
    failures_.erase(client);
    return {true, 200, {}, {}};
  }
  recordFailure(client, now);
  return {false, 401, "The name or password is not right.", {}};
}

void AccessControl::recordFailure(const std::string& client, Clock::time_point now) {
  if (failures_.size() >= kMaxTrackedClients) {
    std::erase_if(failures_, [now](const auto& entry) {
      return now - entry.second.last > kFailureMemory && entry.second.lockedUntil <= now;
    });
  }
  Failures& failures = failures_[client];
  if (failures.count > 0 && now - failures.last > kFailureMemory) {
    failures.count = 0;
  }
  ++failures.count;
  failures.last = now;
  if (failures.count >= kFreeFailures) {
    const int doublings = std::min(failures.count - kFreeFailures, 9);
    failures.lockedUntil = now + std::min<std::chrono::seconds>(
                                     std::chrono::seconds(1LL << doublings), kLongestLockout);
  }
}

}  // namespace vantory::service
