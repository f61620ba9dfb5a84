// The engine's fixed captions and words, as constant tables of cp1252 text:
// band kinds, display-format categories and formats, papers, special values,
// the Italian number words and the catalogue of built-in functions. Every
// table is indexed from 0. The tables are plain constant data: nothing to set
// up at start-up and nothing to release at shut-down.
#pragma once

#include <array>
#include <string_view>

// Caption of each band kind, indexed by the kind (0 report title ... 21 none).
extern const std::array<std::string_view, 22> BandTypeNames;

// Display-format categories: 0 text, 1 number, 2 date, 3 time, 4 boolean.
extern const std::array<std::string_view, 5> FormatCategoryNames;

// Five sub-formats per category: entry 5 * category + sub-format. An empty
// caption is a sub-format the category does not offer; sub-format 4 of the
// number, date and time categories is the custom format text.
extern const std::array<std::string_view, 25> FormatNames;

// Paper captions: index = paper code 1 to 66, index 0 = the custom paper
// (code 256). A backslash in a caption is an ordinary character.
extern const std::array<std::string_view, 67> PaperNames;

// Captions of the special values, indexed like a report value's special index.
extern const std::array<std::string_view, 9> SpecialValueNames;

// Italian number words for amounts written out in letters.
extern const std::array<std::string_view, 20> UnitWords;      // 0 to 19; 0 is empty
extern const std::array<std::string_view, 10> TensWords;      // by tens digit; 0 and 1 empty
// A singular and a plural word for each group of three digits above the
// units: entry 2 * (group - 1) the singular, the next one the plural.
extern const std::array<std::string_view, 10> ThousandWords;

// One line per built-in function for design-time lists:
// NAME=Category |SYNTAX |what it returns.
extern const std::array<std::string_view, 43> FunctionCatalogue;
