// vantory: the app people run, drawn with Qt Widgets.

#include <QApplication>
#include <QIcon>

#include <CLI/CLI.hpp>
#include <iostream>

#include "frontend/qt/AppLauncher.h"

int main(int argc, char** argv) {
  CLI::App cli{"vantory: share sale deals with your group, organised by store"};
  std::string service;
  std::string defaults;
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
  CLI11_PARSE(cli, argc, argv);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantory"));

  const vantory::AppStart::Options settings =
      vantory::AppStart::fromCommandLine(service, defaults, certificateAuthority);
  QApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("vantory"),
      QIcon(QString::fromStdString((*settings.resources / "vantory.svg").string()))));
  try {
    vantory::qt::AppLauncher launcher(settings);
    std::cout << "vantory: using the service at " << launcher.serviceAddress() << std::endl;
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::cerr << "vantory: " << error.what() << "\n";
    return 1;
  }
}
