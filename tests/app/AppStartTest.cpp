#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppStart.h"
#include "app/Settings.h"
#include "net/ServerApi.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "support/AppHarness.h"

namespace {

// An address or a certificate authority the app cannot use stops the start
// with the reason; a stored address is shown without its password.
TEST(AppStart, WhatCannotBeUsedStopsTheStartAndSaysWhy) {
  testsupport::AppHarness app;  // a settings file of its own
  const auto startWith = [](std::optional<std::string> service) -> std::string {
    vantory::AppStart::Options options;
    options.service = std::move(service);
    try {
      vantory::AppStart::start(std::make_shared<vantory::AppDelegate>(), options);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "(started)";
  };
  for (const std::string given : {"notaurl", "ftp://host/", "127.0.0.1:8080", ""}) {
    const std::string message = startWith(given);
    EXPECT_NE(message.find("--service \"" + given +
                           "\": The service address must be an "
                           "http:// or https:// address"),
              std::string::npos)
        << message;
  }
  platform::UserDefaults::standardUserDefaults().setObject("ftp://ann:secret@host/",
                                                           vantory::Settings::kServiceHostKey);
  const std::string stored = startWith(std::nullopt);
  EXPECT_NE(stored.find("the stored service address \"ftp://host/\" cannot be used"),
            std::string::npos)
      << stored;
  EXPECT_EQ(vantory::ServerApi::baseAddress(), "http://service.test") << "nothing was changed";

  for (const char* authority : {"/nonexistent/authority.pem", "/tmp"}) {
    vantory::AppStart::Options options;
    options.certificateAuthority = authority;
    options.service = "http://127.0.0.1:9";  // usable: only the authority is wrong
    EXPECT_THROW(vantory::AppStart::start(std::make_shared<vantory::AppDelegate>(), options),
                 std::runtime_error)
        << authority;
  }
}

// A password kept out of the command line comes from the environment, for
// an address that names only the user.
TEST(AppStart, ThePasswordOfANamedUserComesFromTheEnvironment) {
  using vantory::Settings;
  ::unsetenv(Settings::kPasswordVariable);
  EXPECT_EQ(Settings::startupServiceAddress("https://ann@host:8443/x"), "https://ann@host:8443/x");
  ::setenv(Settings::kPasswordVariable, "p@ss:w/rd \xC3\xA9", 1);
  EXPECT_EQ(Settings::startupServiceAddress("https://ann@host:8443/x"),
            "https://ann:p%40ss%3Aw%2Frd%20%C3%A9@host:8443/x");
  for (const std::string kept : {"https://ann:typed@host/", "https://host/a@b", "http://host"}) {
    EXPECT_EQ(Settings::startupServiceAddress(kept), kept);
  }
  const auto url = platform::Url::fromString(Settings::startupServiceAddress("https://ann@host"));
  ASSERT_TRUE(url);
  EXPECT_EQ(platform::Url::withoutCredentials(url->absoluteString()), "https://host");
  ::unsetenv(Settings::kPasswordVariable);
}

}  // namespace
