/*
 * Answers Qt's translation lookups for a fixed table of print-dialog, printer-properties and
 * file-icon texts. It returns the table's Italian for a matching text and a null string for any
 * other text, so the other installed translators, and then Qt's English, answer those. The table
 * is searched from the start on every lookup, comparing source and then context whole with strcmp.
 * The disambiguation and the plural count are ignored, so a listed text gets the same Italian in
 * every plural form. NewQtTextsInItalian hands out a new instance owned by the parent it is given.
 */
#include "demos/common/QtTextsInItalian.h"

#include <QTranslator>
#include <cstring>

#include "platform/system/AnsiString.h"

namespace {

// One entry: the translation context Qt passes, the English source exactly as Qt passes it, and
// the Italian that replaces it.
struct QtText {
  const char* context;
  const char* source;
  const char* italian;  // cp1252
};

// The conflict warnings are raised from two places, each in its own context.
constexpr QtText kTexts[] = {
    {"QPrintSettingsOutput", "Pages", "Pagine"},
    {"QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. "
     "E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     "Pagine o intervalli separati da virgole; un intervallo \xE8 dato da due numeri separati da un trattino. "
     "Ad esempio 3,5-7,9 stampa le pagine 3, 5, 6, 7 e 9."},
    {"QPrintSettingsOutput", "Double Sided Printing", "Stampa fronte-retro"},
    {"QPrintSettingsOutput", "Off", "Disattivata"},
    {"QPrintSettingsOutput", "Long side binding", "Rilegatura sul lato lungo"},
    {"QPrintSettingsOutput", "Short side binding", "Rilegatura sul lato corto"},
    {"QPrintPropertiesWidget", "Advanced", "Avanzate"},
    {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
     "Alcune opzioni sono in conflitto: correggerle."},
    {"QPrintDialog", "Invalid Pages Definition", "Pagine indicate non valide"},
    {"QPrintDialog",
     "%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to define ranges "
     "and make sure ranges do not intersect with each other.",
     "%1 non rispetta la sintassi. Separare pagine e intervalli con ',', indicare gli intervalli con '-' e fare "
     "in modo che non si sovrappongano."},
    {"QPrintDialog", "Duplex Settings Conflicts", "Conflitto nelle impostazioni fronte-retro"},
    {"QPrintDialog", "There are conflicts in duplex settings. Do you want to fix them?",
     "Le impostazioni fronte-retro sono in conflitto. Correggerle?"},
    {"QPrintDialog", "Advanced Option Conflicts", "Conflitto nelle opzioni avanzate"},
    {"QPrintDialog", "There are conflicts in some advanced options. Do you want to fix them?",
     "Alcune opzioni avanzate sono in conflitto. Correggerle?"},
    {"QPrintPropertiesDialog", "Page Setup Conflicts", "Conflitto nelle impostazioni della pagina"},
    {"QPrintPropertiesDialog", "There are conflicts in page setup options. Do you want to fix them?",
     "Alcune impostazioni della pagina sono in conflitto. Correggerle?"},
    {"QPrintPropertiesDialog", "Advanced Option Conflicts", "Conflitto nelle opzioni avanzate"},
    {"QPrintPropertiesDialog", "There are conflicts in some advanced options. Do you want to fix them?",
     "Alcune opzioni avanzate sono in conflitto. Correggerle?"},
    {"QAbstractFileIconProvider", "Folder", "Cartella"},
    {"QAbstractFileIconProvider", "Drive", "Unit\xE0"},
    {"QAbstractFileIconProvider", "Unknown", "Sconosciuto"},
};

// A translator that loads no translation file: it answers from kTexts by overriding translate and
// isEmpty.
class TQtTextsInItalian : public QTranslator {
 public:
  using QTranslator::QTranslator;

  // Matching is byte for byte, so a source that differs from Qt's in any character, spacing or
  // punctuation included, is left untranslated; the first entry that matches wins.
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    // Qt may pass a null context or source, and strcmp must not be given null, so such lookups get
    // no answer.
    if (!context || !source) return {};
    for (const QtText& t : kTexts)
      if (std::strcmp(t.source, source) == 0 && std::strcmp(t.context, context) == 0) return ToQString(t.italian);
    // A null QString means no translation here, and Qt goes on to the next installed translator.
    return {};
  }
  // Claims to hold texts, since no file is ever loaded into it.
  bool isEmpty() const override { return false; }
};

}  // namespace

// The parent owns the translator and deletes it along with itself.
QTranslator* NewQtTextsInItalian(QObject* parent) { return new TQtTextsInItalian(parent); }
