// Italian for the texts of Qt's own dialogs that Qt's Italian translations
// leave in English: the print dialog's double-sided printing and page list,
// its printer properties, and the file dialogs' names for folders and drives.
#pragma once

class QObject;
class QTranslator;

// A translator that answers those texts only; every other text is left to
// Qt's translations.
QTranslator* NewQtTextsInItalian(QObject* parent);
