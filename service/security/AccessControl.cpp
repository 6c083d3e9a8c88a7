#include "AccessControl.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vantory::service {

namespace {

constexpr std::size_t kMaxProven = 4096;
constexpr std::size_t kMaxTrackedClients = 65536;
// Failures older than this are forgotten.
constexpr std::chrono::hours kFailureMemory{1};

// Base64 as the Basic scheme carries it (RFC 4648): whole groups of four
// characters, at most two "=" and only at the end. Anything else, such as a
// lone trailing character or extra padding, is refused, not guessed at.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  if (text.substr(0, text.size() - padding).find('=') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) {
    return std::nullopt;  // a character outside the alphabet
  }
  out.resize(static_cast<std::size_t>(length) - padding);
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

AccessControl::AccessControl(std::filesystem::path userFile, Options options)
    : userFile_(std::move(userFile)),
      users_(std::make_shared<const UserList>(UserList::load(userFile_))),
      hashing_(options.hashingThreads, options.hashingQueue) {}

std::size_t AccessControl::userCount() const {
  std::lock_guard lock(mutex_);
  return users_->size();
}

void AccessControl::reload() {
  auto fresh = std::make_shared<const UserList>(UserList::load(userFile_));
  std::lock_guard lock(mutex_);
  users_ = std::move(fresh);
  proven_.clear();  // someone removed or given a new password is out now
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

std::optional<AccessControl::Verdict> AccessControl::lockout(const FailureTable& table,
                                                             const std::string& key,
                                                             Clock::time_point now) const {
  const auto found = table.find(key);
  if (found == table.end()) {
    return std::nullopt;
  }
  const Failures& failures = found->second;
  std::chrono::seconds wait{0};
  if (failures.lockedUntil > now) {
    wait = std::chrono::ceil<std::chrono::seconds>(failures.lockedUntil - now);
  } else if (failures.pending > 0 && failures.count + failures.pending >= kFreeFailures) {
    // The attempts under way may use up what is left: wait for them.
    wait = std::chrono::seconds(1);
  } else {
    return std::nullopt;
  }
  return Verdict{false, 429,
                 "Too many failed sign-ins; try again in " + std::to_string(wait.count()) +
                     (wait.count() == 1 ? " second." : " seconds."),
                 wait};
}

void AccessControl::check(const std::string& client, std::string_view authorization,
                          const std::function<void(Verdict)>& done) {
  const Clock::time_point now = now_();
  const auto credentials = decode(authorization);
  const std::string proven =
      credentials ? credentials->first + ":" + credentials->second : std::string();
  std::shared_ptr<const UserList> users;
  {
    std::unique_lock lock(mutex_);
    // Someone already signed in is never kept waiting, whoever guesses.
    if (const auto found = credentials ? proven_.find(proven) : proven_.end();
        found != proven_.end()) {
      std::string recordName = found->second;
      lock.unlock();
      done({true, 200, {}, {}, std::move(recordName)});
      return;
    }
    auto refusal = lockout(byClient_, client, now);
    if (!refusal && credentials) {
      refusal = lockout(byName_, credentials->first, now);
    }
    if (refusal) {
      lock.unlock();
      done(std::move(*refusal));
      return;
    }
    if (authorization.empty()) {
      lock.unlock();
      done({false,
            401,
            "This service needs your name and password: put them in the service address, "
            "such as https://NAME:PASSWORD@host:8443.",
            {}});
      return;
    }
    if (!credentials) {
      recordFailure(byClient_, client, {}, now);
      lock.unlock();
      done({false, 401, "The name or password is not right.", {}});
      return;
    }
    // The attempt is counted before the slow hash, so attempts sent at
    // once cannot all pass the lockout while the first are being hashed.
    ++byClient_[client].pending;
    ++byName_[credentials->first].pending;
    users = users_;
  }
  const bool queued = hashing_.trySubmit([this, users, client, credentials, proven, done]() {
    Verdict verdict{false, 503, "The service is busy; try again shortly.", std::chrono::seconds(1)};
    try {
      verdict = conclude(client, credentials->first, proven,
                         users->verify(credentials->first, credentials->second)
                             ? std::optional(users->recordName(credentials->first))
                             : std::nullopt);
    } catch (const std::exception&) {
      std::lock_guard lock(mutex_);
      release(byClient_, client);
      release(byName_, credentials->first);
    }
    done(std::move(verdict));
  });
  if (!queued) {
    {
      std::lock_guard lock(mutex_);
      release(byClient_, client);
      release(byName_, credentials->first);
    }
    done({false, 503, "The service is busy checking sign-ins; try again shortly.",
          std::chrono::seconds(1)});
  }
}

AccessControl::Verdict AccessControl::conclude(const std::string& client, const std::string& name,
                                               const std::string& proven,
                                               std::optional<std::string> recordName) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  release(byClient_, client);
  release(byName_, name);
  if (!recordName) {
    recordFailure(byClient_, client, name, now);
    recordFailure(byName_, name, name, now);
    return {false, 401, "The name or password is not right.", {}};
  }
  if (proven_.size() >= kMaxProven) {
    proven_.clear();
  }
  proven_.emplace(proven, *recordName);
  byName_.erase(name);
  // Someone who mistyped their own password is forgiven once they get it
  // right; an address that also tried other names is not.
  if (const auto found = byClient_.find(client);
      found != byClient_.end() && found->second.pending == 0 &&
      (found->second.count == 0 || (!found->second.severalNames && found->second.name == name))) {
    byClient_.erase(found);
  }
  return {true, 200, {}, {}, std::move(*recordName)};
}

void AccessControl::release(FailureTable& table, const std::string& key) {
  const auto found = table.find(key);
  if (found == table.end()) {
    return;
  }
  --found->second.pending;
  if (found->second.pending <= 0 && found->second.count == 0) {
    table.erase(found);
  }
}

void AccessControl::recordFailure(FailureTable& table, const std::string& key,
                                  const std::string& name, Clock::time_point now) {
  if (table.size() >= kMaxTrackedClients) {
    std::erase_if(table, [now](const auto& entry) {
      return entry.second.pending == 0 && now - entry.second.last > kFailureMemory &&
             entry.second.lockedUntil <= now;
    });
  }
  Failures& failures = table[key];
  if (failures.count > 0 && now - failures.last > kFailureMemory) {
    failures.count = 0;
  }
  if (failures.count == 0) {
    failures.name = name;
    failures.severalNames = false;
  } else if (failures.name != name) {
    failures.severalNames = true;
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
