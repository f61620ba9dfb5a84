// Every test executable starts here: a headless QApplication (the platform's
// painting and printing need one) and Italian regional settings, so that
// expected texts are the same on every machine.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/system/Format.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
