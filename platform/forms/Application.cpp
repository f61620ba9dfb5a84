/*
 * Provides the process-wide application and screen objects and the user-interface services they
 * report through. Ui() returns the current UiServices, by default a Qt one that turns MB_ flags
 * into a QMessageBox and maps its answer back to ID codes; SetUiServices swaps it, for example for
 * RecordingUiServices, which records boxes and messages and returns a fixed answer, and hands back
 * the old one. TApplication finds its executable, rate-limits event processing and passes
 * exceptions other than EAbort to the current services. TScreen keeps duplicate-free lists of
 * forms and data modules and maps cursor numbers to Qt cursors.
 */
#include "platform/forms/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace {

class QtUiServices : public UiServices {
 public:
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    QMessageBox box;
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    // The high nibble picks the icon and the low nibble the buttons; values not listed give no
    // icon, and OK alone.
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (flags & 0x0F) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // With only OK shown neither button exists, and the flag has no effect.
    if (flags & MB_DEFBUTTON2) {
      // Yes before No, OK before Cancel: the second is No where there is one.
      for (QMessageBox::StandardButton second : {QMessageBox::No, QMessageBox::Cancel})
        if (auto* b = qobject_cast<QPushButton*>(box.button(second))) {
          box.setDefaultButton(b);
          break;
        }
    }
    // Ok and any result not listed map to IDOK.
    switch (box.exec()) {
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      case QMessageBox::Cancel: return IDCANCEL;
      default: return IDOK;
    }
  }
  void ShowException(const Exception& e) override {
    AnsiString text = e.Message();
    // Adds a period unless the text ends in a character at or below '.': "Disk full" becomes "Disk
    // full.", while text ending in '.', '!' or ')' is left as it is.
    if (!text.empty() && text.back() > '.') text += '.';
    MessageBox(text, Application().Title, MB_OK | MB_ICONERROR);
  }
  void Beep() override { QApplication::beep(); }
};

std::unique_ptr<UiServices>& Current() {
  // Built on first use, so a Qt implementation exists even if SetUiServices is never called.
  static std::unique_ptr<UiServices> s = std::make_unique<QtUiServices>();
  return s;
}

}  // namespace

UiServices& Ui() { return *Current(); }

std::unique_ptr<UiServices> SetUiServices(std::unique_ptr<UiServices> s) {
  std::unique_ptr<UiServices> old = std::move(Current());
  // A null argument installs a fresh Qt implementation, so Ui() always has an object to return.
  Current() = s ? std::move(s) : std::make_unique<QtUiServices>();
  return old;
}

int RecordingUiServices::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  boxes.push_back(Box{text, caption, flags});
  return answer;
}

void RecordingUiServices::ShowException(const Exception& e) { exceptions.push_back(e.Message()); }

AnsiString TApplication::ExeName() const {
  char buf[4096];
  // readlink does not add a terminator; the length n bounds the view, and any failure gives empty
  // text.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return FileSystemToAnsi(std::string_view(buf, size_t(n)));
}

AnsiString TApplication::ExeFolder() const {
  // An override wins and is given a trailing delimiter; otherwise the folder of the executable's
  // path is used.
  if (!exeFolderOverride_.empty()) return IncludeTrailingPathDelimiter(exeFolderOverride_);
  return ExtractFilePath(ExeName());
}

void TApplication::ProcessMessages() {
  // Without a Qt application object, before startup for example, there is nothing to process.
  if (!QCoreApplication::instance()) return;
  // A build calls this once per record, thousands of times a second; asking
  // the window system each time would cost more than the record. Within the
  // interval nothing can be pending that a user could tell was late.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPoll_ < kPollInterval) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Taken after processing, so the interval counts from the end of the last pass.
  lastPoll_ = std::chrono::steady_clock::now();
}

void TApplication::ShowException(const Exception& e) {
  // EAbort ends an operation without telling the user.
  if (dynamic_cast<const EAbort*>(&e)) return;
  Ui().ShowException(e);
}

void TApplication::HandleExceptions(const std::function<void()>& f) {
  // Only Exception-derived errors are caught; any other exception propagates to the caller.
  try {
    f();
  } catch (const Exception& e) {
    ShowException(e);
  }
}

TApplication& Application() {
  // Made on first call and shared by every caller.
  static TApplication app;
  return app;
}

void TScreen::AddForm(TComponent* form) {
  // A form already listed is not added twice; RemoveForm erases every matching entry.
  if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}
void TScreen::RemoveForm(TComponent* form) { forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end()); }
void TScreen::AddDataModule(TComponent* dm) {
  if (std::find(dataModules_.begin(), dataModules_.end(), dm) == dataModules_.end()) dataModules_.push_back(dm);
}
void TScreen::RemoveDataModule(TComponent* dm) {
  dataModules_.erase(std::remove(dataModules_.begin(), dataModules_.end(), dm), dataModules_.end());
}

QCursor TScreen::Cursor(int index) const {
  // Cursors registered at an index take precedence over the built-in ones; an index matching
  // neither gives the arrow.
  auto it = cursors_.find(index);
  if (it != cursors_.end()) return it->second;
  switch (index) {
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass:
    case crSQLWait: return QCursor(Qt::WaitCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crNo:
    case crNoDrop: return QCursor(Qt::ForbiddenCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

TScreen& Screen() {
  static TScreen s;
  return s;
}
