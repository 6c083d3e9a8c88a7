// vantory-tui: the app in a terminal, for machines without a display.

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "app/AppStart.h"
#include "frontend/terminal/Canvas.h"
#include "frontend/terminal/MainLoop.h"
#include "frontend/terminal/TerminalRenderer.h"
#include "platform/Console.h"

namespace {

// Wide characters need a UTF-8 locale; the terminal's, else C.UTF-8.
void useUtf8() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

std::filesystem::path defaultConsoleLog() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = state != nullptr && *state != '\0' ? state
                                     : home != nullptr
                                         ? std::filesystem::path(home) / ".local/state"
                                         : std::filesystem::temp_directory_path();
  return base / "vantory" / "console.log";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"vantory-tui: share sale deals with your group, in a terminal"};
  std::string service;
  std::string defaults;
  std::string consoleLog = defaultConsoleLog().string();
  cli.add_option("--service", service,
                 "address of the vantory-server to use, such as http://127.0.0.1:8080 or "
                 "https://NAME:PASSWORD@host:8443 "
                 "(default: the stored ServiceHost, else http://127.0.0.1:8080)");
  std::string certificateAuthority;
  cli.add_option("--ca-file", certificateAuthority,
                 "certificate of the authority to trust for an https:// service (default: "
                 "the system's trust store)");
  cli.add_option("--defaults", defaults,
                 "settings file (default: $XDG_CONFIG_HOME/vantory/defaults.json)");
  cli.add_option("--console-log", consoleLog,
                 "where the app's console lines (addresses, replies) and errors go, so they "
                 "do not cross the screen")
      ->capture_default_str();
  CLI11_PARSE(cli, argc, argv);

  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    std::cerr << "vantory-tui: runs in a terminal (standard input and output must be one)\n";
    return 2;
  }
  useUtf8();

  // The console and standard error go to the log file while the screen is ours.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(consoleLog).parent_path(), ignored);
  const int log = ::open(consoleLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int savedError = ::dup(STDERR_FILENO);
  if (log >= 0) {
    ::dup2(log, STDERR_FILENO);
  }
  auto lines = std::make_shared<std::mutex>();
  platform::Console::setSink([log, lines](std::string_view line) {
    if (log >= 0) {
      std::lock_guard lock(*lines);
      std::string text(line);
      text += '\n';
      [[maybe_unused]] const ssize_t written = ::write(log, text.data(), text.size());
    }
  });

  const vantory::AppStart::Options options =
      vantory::AppStart::fromCommandLine(service, defaults, certificateAuthority);
  int status = 0;
  try {
    auto delegate = std::make_shared<vantory::AppDelegate>();
    vantory::terminal::MainLoop loop;
    vantory::terminal::Canvas canvas;
    const std::string address = vantory::AppStart::start(delegate, options);
    platform::Console::print("vantory-tui: using the service at " + address);
    vantory::terminal::TerminalRenderer renderer(delegate->window(), canvas);
    loop.run(renderer);
  } catch (const std::exception& error) {
    ::dup2(savedError, STDERR_FILENO);
    std::cerr << "vantory-tui: " << error.what() << "\n";
    status = 1;
  }
  vantory::AppStart::finish();
  platform::Console::setSink({});
  ::dup2(savedError, STDERR_FILENO);
  return status;
}
