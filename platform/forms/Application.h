// The application object, the screen, and the user-facing services (message
// boxes, the standard exception box, the beep) that tests replace with
// recorders so that nothing modal ever blocks a headless run.
#pragma once

#include <QCursor>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Component.h"
#include "platform/system/Exceptions.h"

// Message-box buttons, icons and answers, numbered as the Windows API does.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,  // the second button, not the first, is the default
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A modal box with the given text and caption; returns the button pressed.
  virtual int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) = 0;
  // The standard error box for an exception that reached the application.
  virtual void ShowException(const Exception& e) = 0;
  virtual void Beep() = 0;
};

// The services in force. By default real Qt dialogs; SetUiServices replaces
// them (the previous ones are returned so a test can put them back).
UiServices& Ui();
std::unique_ptr<UiServices> SetUiServices(std::unique_ptr<UiServices> s);

// A recorder for tests and headless runs: remembers every box and answers
// with a preset button.
class RecordingUiServices : public UiServices {
 public:
  struct Box {
    AnsiString text, caption;
    unsigned flags;
  };
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override;
  void ShowException(const Exception& e) override;
  void Beep() override { ++beeps; }

  std::vector<Box> boxes;
  std::vector<AnsiString> exceptions;
  int beeps = 0;
  int answer = IDOK;
};

class TApplication {
 public:
  // Folder of the running executable, with a trailing '/'.
  AnsiString ExeFolder() const;
  AnsiString ExeName() const;
  // Handles what is pending for the application's windows (a click on a
  // Cancel button among them). The window system is asked at most once per
  // kPollInterval: a call within the interval after the last one that asked
  // returns at once, so a loop may call this once per item at no cost.
  void ProcessMessages();
  static constexpr std::chrono::milliseconds kPollInterval{4};
  // Shows e in the standard error box unless it is an EAbort.
  void ShowException(const Exception& e);
  // Runs f; an exception that escapes is shown as the class library's
  // message loop would, and the program goes on.
  void HandleExceptions(const std::function<void()>& f);
  AnsiString Title;
  // Overridable for tests that place programs in a temporary folder.
  void SetExeFolderOverride(const AnsiString& folder) { exeFolderOverride_ = folder; }

 private:
  AnsiString exeFolderOverride_;
  std::chrono::steady_clock::time_point lastPoll_{};
};

TApplication& Application();

// Screen: 96 pixels per inch always, the cursor table, and the registries of
// forms and data modules in the order they were created, which is the order
// path lookups such as "Form1.ClientDataSet1" search them.
class TScreen {
 public:
  int PixelsPerInch() const { return 96; }

  void AddForm(TComponent* form);
  void RemoveForm(TComponent* form);
  int FormCount() const { return int(forms_.size()); }
  TComponent* Forms(int i) const { return forms_.at(size_t(i)); }

  void AddDataModule(TComponent* dm);
  void RemoveDataModule(TComponent* dm);
  int DataModuleCount() const { return int(dataModules_.size()); }
  TComponent* DataModules(int i) const { return dataModules_.at(size_t(i)); }

  // Cursor slots: 0 and the negative numbers are the standard shapes,
  // positive slots hold the application's own.
  QCursor Cursor(int index) const;
  void SetCursor(int index, const QCursor& c) { cursors_[index] = c; }
  void RemoveCursor(int index) { cursors_.erase(index); }
  bool HasCursor(int index) const { return cursors_.count(index) != 0; }

 private:
  std::vector<TComponent*> forms_;
  std::vector<TComponent*> dataModules_;
  std::map<int, QCursor> cursors_;
};

TScreen& Screen();

// Standard cursor numbers.
enum : int {
  crDefault = 0,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crUpArrow = -10,
  crHourGlass = -11,
  crDrag = -12,
  crNoDrop = -13,
  crHSplit = -14,
  crVSplit = -15,
  crMultiDrag = -16,
  crSQLWait = -17,
  crNo = -18,
  crAppStart = -19,
  crHelp = -20,
  crHandPoint = -21,
  crSizeAll = -22,
};
