// Every test executable starts here: a headless QApplication (the platform's
// painting and printing need one) and Italian regional settings, so that
// expected texts are the same on every machine.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/Format.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt wants a private runtime folder; CI shells often have none.
  QString runtimeDir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    char dir[] = "/tmp/vorta-runtime-XXXXXX";
    if (mkdtemp(dir)) {
      runtimeDir = QString::fromLocal8Bit(dir);
      qputenv("XDG_RUNTIME_DIR", dir);
    }
  }
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (!runtimeDir.isEmpty()) QDir(runtimeDir).removeRecursively();
  return rc;
}
