// Start-up shared by the demo programs.
#pragma once

#include <functional>
#include <memory>

#include "platform/forms/Form.h"

class QCoreApplication;

// Makes Qt's own dialogs (print, file, message boxes) speak Italian like the
// rest of the program: Qt's Italian translations when they are installed,
// the program's own Italian for the few texts they leave in English, and
// Italian as the language Qt names things in (the file types of the file
// dialogs). True when Qt's translations were loaded.
bool InstallItalianTranslations(QCoreApplication& app);

// Sets up the application, creates the main form and runs until it closes.
int RunProgram(int argc, char** argv, const std::function<std::unique_ptr<TForm>()>& createMainForm);
