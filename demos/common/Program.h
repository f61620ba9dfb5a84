// Start-up shared by the demo programs.
#pragma once

#include <functional>
#include <memory>

#include "platform/forms/Form.h"

class QCoreApplication;

// Loads Qt's Italian translations when they are installed, so the standard
// dialogs' buttons and texts speak Italian like the rest. True when loaded.
bool InstallItalianTranslations(QCoreApplication& app);

// Sets up the application, creates the main form and runs until it closes.
int RunProgram(int argc, char** argv, const std::function<std::unique_ptr<TForm>()>& createMainForm);
