#include "demos/common/Program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "demos/common/QtTextsInItalian.h"
#include "platform/system/Format.h"

bool InstallItalianTranslations(QCoreApplication& app) {
  // The translator installed last is asked first: Qt's own Italian, where it
  // has a text, comes before the program's.
  QCoreApplication::installTranslator(NewQtTextsInItalian(&app));
  // Some names Qt takes in its default language rather than from a
  // translation: the file types the file dialogs list.
  if (QLocale::system().language() != QLocale::Italian)
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  auto* tr = new QTranslator(&app);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (tr->load(QStringLiteral("qtbase_it"), dir) || tr->load(QStringLiteral("qt_it"), dir)) {
    QCoreApplication::installTranslator(tr);
    return true;
  }
  delete tr;
  return false;
}

int RunProgram(int argc, char** argv, const std::function<std::unique_ptr<TForm>()>& createMainForm) {
  QApplication app(argc, argv);
  InstallItalianTranslations(app);
  SetFormatSettings(TFormatSettings::FromEnvironment());
  std::unique_ptr<TForm> form = createMainForm();
  form->show();
  return app.exec();
}
