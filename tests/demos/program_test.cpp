// Start-up pieces of the demo programs.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/text_pages.h"
#include "demos/common/Program.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/component/Report.h"
#include "engine/pages/PreparedPages.h"
#include "platform/forms/Application.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "preview/StandardPreview.h"

namespace {

bool QtTranslationsInstalled() {
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  return QFileInfo::exists(dir + "/qtbase_it.qm") || QFileInfo::exists(dir + "/qt_it.qm");
}

TEST(Program, TheStandardDialogsSpeakItalianWhereTheTranslationsAreInstalled) {
  if (!QtTranslationsInstalled()) GTEST_SKIP() << "Qt's Italian translations are not installed";
  ASSERT_TRUE(InstallItalianTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annulla");
}

// Asked after every translator the program installs: notes each text that
// none of them has, and answers nothing.
class UntranslatedTexts : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    // Not a text anybody sees: the layout direction, left to right unless a
    // translation says otherwise.
    if (std::string_view(source ? source : "") != "QT_LAYOUT_DIRECTION")
      missing.insert(std::string(context ? context : "") + " | " + (source ? source : ""));
    return {};
  }
  bool isEmpty() const override { return false; }
  mutable std::set<std::string> missing;
};

// Acts on the program's dialogs as the user would, one step each time the
// dialog a step waits for is up. Each action runs from a call of its own, so
// that a dialog it opens runs its own loop while the steps still watch.
class DialogScript {
 public:
  struct Step {
    std::function<QWidget*()> ready;  // the dialog the step acts on, once it is up
    std::function<void(QWidget&)> act;
  };
  explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (busy_ || next_ >= steps_.size()) return;
      QWidget* w = steps_[next_].ready();
      if (!w) return;
      busy_ = true;
      QTimer::singleShot(0, w, [this, w] {
        const size_t step = next_++;
        busy_ = false;
        steps_[step].act(*w);
      });
    });
    poll_.start();
  }
  // Steps that did not come.
  size_t Left() const { return steps_.size() - next_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool busy_ = false;
  QTimer poll_;
};

template <class W>
W* Modal() {
  auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
  return w && w->isVisible() ? w : nullptr;
}

template <class W>
W* Child(QWidget& parent, const char* name) {
  return parent.findChild<W*>(QString::fromLatin1(name));
}

// The preview's print dialog with its options and printer properties, the
// open and save dialogs with their "not found" box, and the program's own
// question box, each shown as the user meets them: every text Qt shows in
// them has its Italian, from Qt's translations or from the program's own.
TEST(Program, QtDialogsOfThePreviewSpeakItalianThrough) {
  if (!QtTranslationsInstalled()) GTEST_SKIP() << "Qt's Italian translations are not installed";
  const QLocale locale;
  UntranslatedTexts untranslated;
  QCoreApplication::installTranslator(&untranslated);
  ASSERT_TRUE(InstallItalianTranslations(*QCoreApplication::instance()));

  // A preview of three pages, in a folder holding a sub-folder and a report.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Dati")));
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.path());
  StartStandardPreview();
  InitEngineGlobals();
  TkdReport report;
  for (int i = 1; i <= 3; ++i) report.EMFPages->Append(A4TextPage({"Pagina " + std::to_string(i)}));
  report.SavePreparedReport(FromQString(dir.filePath(QStringLiteral("rapporto.kdp"))));
  auto window = std::make_unique<TStandardPreview>();
  window->Report = &report;
  window->show();
  QCoreApplication::processEvents();

  struct Seen {
    QString printButton, reverse, duplex, duplexOff, pagesRadio;
    QStringList propertyTabs;
    QString folderType, notFound;
    QStringList boxButtons;
  } seen;
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
  };

  {
    DialogScript script({
        // The print dialog, its options opened.
        {[] { return Modal<QPrintDialog>(); },
         [&](QWidget& d) {
           for (QPushButton* b : d.findChildren<QPushButton*>())
             if (b->text().contains(QStringLiteral(">>"))) b->click();
             else if (b->isDefault()) seen.printButton = b->text();
           (void)d.grab();
           if (auto* r = Child<QCheckBox>(d, "reverse")) seen.reverse = r->text();
           if (auto* g = Child<QGroupBox>(d, "duplex")) seen.duplex = g->title();
           if (auto* r = Child<QRadioButton>(d, "noDuplex")) seen.duplexOff = r->text();
           if (auto* r = Child<QRadioButton>(d, "pagesRadioButton")) seen.pagesRadio = r->text();
           if (auto* p = Child<QPushButton>(d, "properties")) p->click();
         }},
        // Its printer properties, every page of them.
        {[] {
           auto* d = Modal<QDialog>();
           return d && !qobject_cast<QPrintDialog*>(d) ? d : nullptr;
         },
         [&](QWidget& d) {
           if (auto* tabs = Child<QTabWidget>(d, "tabs"))
             for (int i = 0; i < tabs->count(); ++i) {
               seen.propertyTabs << tabs->tabText(i);
               tabs->setCurrentIndex(i);
               (void)d.grab();
             }
           static_cast<QDialog&>(d).reject();
         }},
        {[] { return Modal<QPrintDialog>(); }, [](QWidget& d) { static_cast<QDialog&>(d).reject(); }},
    });
    window->PrintBtn->click();
    EXPECT_EQ(script.Left(), 0u);
  }
  {
    DialogScript script({
        // The open dialog in its detail view, once the folder is listed.
        {[] {
           auto* d = Modal<QFileDialog>();
           auto* tree = d ? Child<QTreeView>(*d, "treeView") : nullptr;
           return tree && tree->model() && tree->model()->rowCount(tree->rootIndex()) > 0 ? d : nullptr;
         },
         [&](QWidget& d) {
           if (auto* b = d.findChild<QAbstractButton*>(QStringLiteral("detailModeButton"))) b->click();
           (void)d.grab();
           auto* tree = Child<QTreeView>(d, "treeView");
           const QModelIndex root = tree->rootIndex();
           for (int r = 0; r < tree->model()->rowCount(root); ++r)
             if (tree->model()->index(r, 0, root).data().toString() == QStringLiteral("Dati"))
               seen.folderType = tree->model()->index(r, 2, root).data().toString();
           auto* edit = Child<QLineEdit>(d, "fileNameEdit");
           QTest::keyClicks(edit, QStringLiteral("mancante"));
           QTest::keyClick(edit, Qt::Key_Return);
         }},
        {[] { return Modal<QMessageBox>(); },
         [&](QWidget& b) {
           seen.notFound = static_cast<QMessageBox&>(b).text();
           static_cast<QMessageBox&>(b).accept();
         }},
        {[] { return Modal<QFileDialog>(); }, [](QWidget& d) { static_cast<QDialog&>(d).reject(); }},
    });
    key(Qt::Key_F10);
    EXPECT_EQ(script.Left(), 0u);
  }
  {
    DialogScript script({{[] { return Modal<QFileDialog>(); },
                          [](QWidget& d) {
                            (void)d.grab();
                            static_cast<QDialog&>(d).reject();
                          }}});
    key(Qt::Key_F11);
    EXPECT_EQ(script.Left(), 0u);
  }
  {
    DialogScript script({{[] { return Modal<QMessageBox>(); },
                          [&](QWidget& b) {
                            auto& box = static_cast<QMessageBox&>(b);
                            for (QAbstractButton* button : box.buttons()) seen.boxButtons << button->text();
                            box.button(QMessageBox::No)->click();
                          }}});
    EXPECT_EQ(Ui().MessageBox("Sostituire il file?", "Salva il report.", MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(script.Left(), 0u);
  }

  window->Report = nullptr;
  window.reset();
  QCoreApplication::removeTranslator(&untranslated);
  QLocale::setDefault(locale);
  QDir::setCurrent(cwd);
  StopStandardPreview();

  std::string missing;
  for (const std::string& m : untranslated.missing) missing += "\n  " + m;
  EXPECT_TRUE(untranslated.missing.empty()) << "left in English:" << missing;
  // Qt's own translations at work, and the program's where Qt has none.
  EXPECT_EQ(seen.printButton.toStdString(), "Stam&pa");
  EXPECT_EQ(seen.reverse.toStdString(), "Ordine inverso");
  EXPECT_EQ(seen.duplex.toStdString(), "Stampa fronte-retro");
  EXPECT_EQ(seen.duplexOff.toStdString(), "Disattivata");
  EXPECT_EQ(seen.pagesRadio.toStdString(), "Pagine");
  EXPECT_EQ(seen.propertyTabs.join(QLatin1Char('|')).toStdString(), "Pagina|Opzioni del processo|Avanzate");
  EXPECT_EQ(seen.folderType.toStdString(), "Cartella");
  EXPECT_TRUE(seen.notFound.contains(QStringLiteral("File non trovato"))) << seen.notFound.toStdString();
  EXPECT_EQ(seen.boxButtons.join(QLatin1Char('|')).toStdString(), "&S\u00EC|&No");
}

}  // namespace
