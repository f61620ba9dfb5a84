// Start-up pieces of the demo programs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include "demos/common/Program.h"

namespace {

TEST(Program, TheStandardDialogsSpeakItalianWhereTheTranslationsAreInstalled) {
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFileInfo::exists(dir + "/qtbase_it.qm") && !QFileInfo::exists(dir + "/qt_it.qm"))
    GTEST_SKIP() << "Qt's Italian translations are not installed";
  ASSERT_TRUE(InstallItalianTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annulla");
}

}  // namespace
