/*
 * Defines the fixed tables declared in the header as arrays of string_view over string literals,
 * so every caption lives in static storage. Each array's size is part of its type: more
 * initialisers than that size fails to compile, while fewer would leave the remaining entries
 * empty. Adjacent literals such as "Pi\xE8" " di pagina" are joined by the compiler into one
 * caption. InitEngineGlobals copies BandTypeNames and the three number-word tables into
 * EngineState through CopyTable. BandTypeNames runs from the report title at 0 to "Nessuna" at 21,
 * and PaperNames marks each caption's index in a trailing comment.
 */
#include "engine/core/Constants.h"

// Accented letters are written as cp1252 byte escapes (0xE8 is e grave, 0xF9
// u grave, 0xB0 the degree sign); each escape closes its literal so that a
// following letter cannot extend the escape.

const std::array<std::string_view, 22> BandTypeNames = {
    "Titolo report",
    "Pi\xE8" " di pagina report",
    "Instestazione pagina",
    "Pi\xE8" " di pagina",
    "Intestazione principale",
    "Dati principali",
    "Pi\xE8" " di pagina principale",
    "Intestazione dettagli",
    "Dati dettagli",
    "Pi\xE8" " di pagina dettagli",
    "Intestazione sottodettagli",
    "Dati sottodettagli",
    "Pi\xE8" " di pagina sottodettagli",
    "Copertura (Sfondo)",
    "Intestazione colonna",
    "Pi\xE8" " di pagina colonna",
    "Intestazione gruppo",
    "Pi\xE8" " di pagina gruppo",
    "Intestazione Tabella",
    "Dati Tabella",
    "Pi\xE8" " di pagina Tabella",
    "Nessuna",
};

// The order fixes the grouping in FormatNames: category c owns entries 5c to 5c + 4, so the date
// category, 2, owns entries 10 to 14.
const std::array<std::string_view, 5> FormatCategoryNames = {
    "Testo", "Numero", "Data", "Orario", "Logico",
};

// Worked lookups: number category 1 with sub-format 2 is entry 7, "1.234,5"; time category 3 with
// sub-format 4 is entry 19, the custom caption. The text category offers only entry 0, and the
// boolean category only entries 20 to 22. The number samples write the decimal separator as a
// comma and group thousands with a point, and the date samples put the day before the month.
const std::array<std::string_view, 25> FormatNames = {
    // text
    "[Nessuno]", "", "", "", "",
    // number
    "1234,5", "1234,50", "1.234,5", "1.234,50", "Personalizzato",
    // date
    "05/11/98", "05/11/1998", "5 nov 1998", "5 novembre 1998", "Personalizzato",
    // time
    "02:43:35", "2:43:35", "02:43", "2:43", "Personalizzato",
    // boolean
    "0/1", "Si/No", "X/_", "", "",
};

// Captions in inches end in an inch mark ("); some captions carry two blanks
// in a row, and four carry a backslash: all of it is part of the caption.
const std::array<std::string_view, 67> PaperNames = {
    "Personalizzato",  // 0
    "Lettera, 8 1/2 x 11\"",  // 1
    "Lettera piccola, 8 1/2 x 11\"",  // 2
    "Compresso, 11 x 17\"",  // 3
    "Libro mastro, 17 x 11\"",  // 4
    "Legale, 8 1/2 x 14\"",  // 5
    "Dichiarazione, 5 1/2 x 8 1/2\"",  // 6
    "Esecutivo, 7 1/4 x 10 1/2\"",  // 7
    "A3 297 x 420 mm",  // 8
    "A4 210 x 297 mm",  // 9
    "A4 foglio piccolo, 210 x 297 mm",  // 10
    "A5 148 x 210 mm",  // 11
    "B4 250 x 354 mm",  // 12
    "B5 182 x 257 mm",  // 13
    "Foglio, 8 1/2 x 13\"",  // 14
    "Foglio quarto, 215 x 275 mm",  // 15
    "Foglio 10 x 14\"",  // 16
    "Foglio 11 x 17\"",  // 17
    "Note, 8 1/2 x 11\"",  // 18
    "9 Busta, 3 7/8 x 8 7/8\"",  // 19
    "#10 Busta, 4 1/8  x 9 1/2\"",  // 20
    "#11 Busta, 4 1/2 x 10 3/8\"",  // 21
    "#12 Busta, 4 3/4 x 11\"",  // 22
    "#14 Busta, 5 x 11 1/2\"",  // 23
    "C Foglio, 17 x 22\"",  // 24
    "D Foglio, 22 x 34\"",  // 25
    "E Foglio, 34 x 44\"",  // 26
    "DL Busta, 110 x 220 mm",  // 27
    "C5 Busta, 162 x 229 mm",  // 28
    "C3 Busta,  324 x 458 mm",  // 29
    "C4 Busta,  229 x 324 mm",  // 30
    "C6 Busta,  114 x 162 mm",  // 31
    "C65 Busta, 114 x 229 mm",  // 32
    "B4 Busta,  250 x 353 mm",  // 33
    "B5 Busta,  176 x 250 mm",  // 34
    "B6 Busta,  176 x 125 mm",  // 35
    "Busta italiana, 110 x 230 mm",  // 36
    "Busta re, 3 7/8 x 7 1/2\"",  // 37
    "6 3/4 Busta, 3 5/8 x 6 1/2\"",  // 38
    "Standard Fanfold americano, 14 7/8 x 11\"",  // 39
    "Standard Fanfold tedesco, 8 1/2 x 12\"",  // 40
    "Legale Fanfold tedesco, 8 1/2 x 13\"",  // 41
    "B4 (ISO) 250 x 353 mm",  // 42
    "Cartolina giapponese 100 x 148 mm",  // 43
    "Foglio 9 x 11\"",  // 44
    "Foglio 10 x 11\"",  // 45
    "Foglio 15 x 11\"",  // 46
    "Busta Invito 220 x 220 mm",  // 47
    "Lettera Extra 9 \\ 275 x 12\"",  // 48
    "Legale Extra 9 \\275 x 15\"",  // 49
    "Compresso Extra 11.69 x 18\"",  // 50
    "A4 Extra 9.27 x 12.69\"",  // 51
    "Lettera Trasversale 8 \\275 x 11\"",  // 52
    "A4 Transversale 210 x 297 mm",  // 53
    "Lettera Extra Trasversale 9\\275 x 12\"",  // 54
    "SuperASuperAA4 227 x 356 mm",  // 55
    "SuperBSuperBA3 305 x 487 mm",  // 56
    "Lettera Plus 8.5 x 12.69\"",  // 57
    "A4 Plus 210 x 330 mm",  // 58
    "A5 Trasversale 148 x 210 mm",  // 59
    "B5 (JIS) Trasversale 182 x 257 mm",  // 60
    "A3 Extra 322 x 445 mm",  // 61
    "A5 Extra 174 x 235 mm",  // 62
    "B5 (ISO) Extra 201 x 276 mm",  // 63
    "A2 420 x 594 mm",  // 64
    "A3 Trasversale 297 x 420 mm",  // 65
    "A3 Extra Trasversale 322 x 445 mm",  // 66
};

// Nine captions, indices 0 to 8: 0 is the page number, 1 an expression, 2 and 3 the date and time,
// 4 to 7 line and column numbers of different kinds, and 8 the total page count.
const std::array<std::string_view, 9> SpecialValueNames = {
    "N\xB0" " pagina",
    "Espressione",
    "Data",
    "Ora",
    "N\xB0" " linea",
    "N\xB0" " linea continuo",
    "N\xB0" " colonna",
    "N\xB0" " linea corrente",
    "Totale Pagine",
};

// Twenty entries, one for each number from 0 to 19, each a single word; entry 0 is empty so that a
// zero adds no text. A lookup at 17 gives "diciassette".
const std::array<std::string_view, 20> UnitWords = {
    "",         "uno",         "due",      "tre",         "quattro",
    "cinque",   "sei",         "sette",    "otto",        "nove",
    "dieci",    "undici",      "dodici",   "tredici",     "quattordici",
    "quindici", "sedici",      "diciassette", "diciotto", "diciannove",
};

// Indexed by the tens digit, so 4 gives "quaranta"; entries 0 and 1 are empty, since 0 to 19 have
// their own words in UnitWords.
const std::array<std::string_view, 10> TensWords = {
    "", "", "venti", "trenta", "quaranta", "cinquanta", "sessanta", "settanta", "ottanta", "novanta",
};

// The fourth group (thousands of milliards) has a plural of its own: two
// million millions are "duemilamiliardi", not "duemiliardi".
const std::array<std::string_view, 10> ThousandWords = {
    "mille",         "mila",
    "unmilione",     "milioni",
    "unmiliardo",    "miliardi",
    "millemiliardi", "milamiliardi",
    "unmilionedimiliardi", "milionidimiliardi",
};

// Each line holds the function name, an equals sign, then three fields split by " |": category,
// call syntax and description, with placeholders <X>, <Y> and <Z> standing for arguments. PI's
// syntax has no parentheses and COUNT's has an empty pair. The 43 names are upper case and each
// appears once, while categories repeat (Statistiche, Conversione, Stringa, Matematiche, Logiche,
// Valuta).
const std::array<std::string_view, 43> FunctionCatalogue = {
    "AVG=Statistiche |AVG(<X>) |Restituisce la media dei valori <X>",
    "COUNT=Statistiche |COUNT() |Restituisce il numero dei record elaborati",
    "FORMATDATETIME=Conversione |FORMATDATETIME(<X>,<Y>) |Restituisce la data <Y> formattata secondo il formato <X>",
    "FORMATFLOAT=Conversione |FORMATFLOAT(<X>,<Y>) |Restituisce il numero <Y> formattato secondo il formato <X>",
    "LOWERCASE=Stringa |LOWERCASE(<X>) |Restituisce la stringa <X> in lettere minuscole",
    "MAX=Statistiche |MAX(<X>) |Restituisce il valore massimo dei valori <X>",
    "MIN=Statistiche |MIN(<X>) |Restituisce il valore minimo dei valori <X>",
    "NAMECASE=Stringa |NAMECASE(<X>) |Restituisce la stringa <X> con la prima lettera maiuscola e le altre minuscole",
    "PHRASECASE=Stringa |PHRASECASE(<X>) |Restituisce la stringa <X> con l'iniziale di ogni parola maiuscola",
    "STRTODATE=Conversione |STRTODATE(<X>) |Restituisce la data corrispondente alla stringa <X>",
    "STRTOTIME=Conversione |STRTOTIME(<X>) |Restituisce l'ora corrispondente alla stringa <X>",
    "SUM=Statistiche |SUM(<X>) |Restituisce la somma dei valori <X>",
    "UPPERCASE=Stringa |UPPERCASE(<X>) |Restituisce la stringa <X> in lettere maiuscole",
    "NUMBERTOLETTER=Stringa |NUMBERTOLETTER(<X>) |Restituisce l'equivalente in lettere del numero <X>",
    "INT=Matematiche |INT(<X>) |Restituisce la parte intera del numero <X>",
    "FRAC=Matematiche |FRAC(<X>) |Restituisce la parte decimale del numero <X>",
    "ROUND=Matematiche |ROUND(<X>) |Restituisce il numero <X> arrotondato all'intero pi\xF9" " vicino",
    "STR=Stringa |STR(<X>) |Restituisce il numero <X> convertito in stringa",
    "COPY=Stringa |COPY(<X>,<Y>,<Z>) |Restituisce <Z> caratteri della stringa <X> a partire dalla posizione <Y>",
    "IF=Logiche |IF(<X>,<Y>,<Z>) |Restituisce <Y> se l'espressione <X> \xE8" " verificata altrimenti restituisce <Z>",
    "TRUNC=Matematiche |TRUNC(<X>) |Restituisce il numero <X> troncato all'intero",
    "ABS=Matematiche |ABS(<X>) |Restituisce il valore assoluto del numero <X>",
    "ARCTAN=Matematiche |ARCTAN(<X>) |Restituisce l'arcotangente del numero <X>",
    "COS=Matematiche |COS(<X>) |Restituisce il coseno dell'angolo <X>",
    "EXP=Matematiche |EXP(<X>) |Restituisce l'esponenziale del numero <X>",
    "LN=Matematiche |LN(<X>) |Restituisce il logaritmo naturale del numero <X>",
    "PI=Matematiche |PI |Restituisce il valore di pi greco",
    "SIN=Matematiche |SIN(<X>) |Restituisce il seno dell'angolo <X>",
    "SQR=Matematiche |SQR(<X>) |Restituisce il quadrato del numero <X>",
    "SQRT=Matematiche |SQRT(<X>) |Restituisce la radice quadrata del numero <X>",
    "POWER=Matematiche |POWER(<X>,<Y>) |Restituisce il numero <X> elevato alla potenza <Y>",
    "CEIL=Matematiche |CEIL(<X>) |Restituisce il pi\xF9" " piccolo intero maggiore o uguale al numero <X>",
    "FLOOR=Matematiche |FLOOR(<X>) |Restituisce il pi\xF9" " grande intero minore o uguale al numero <X>",
    "POS=Stringa |POS(<X>,<Y>) |Restituisce la posizione della stringa <X> nella stringa <Y>",
    "LENGTH=Stringa |LENGTH(<X>) |Restituisce il numero di caratteri della stringa <X>",
    "FILLSTR=Stringa |FILLSTR(<X>,<Y>) |Restituisce una stringa formata da un numero <X> di stringhe <Y>",
    "VAL=Matematiche |VAL(<X>) |Restituisce il valore numerico della stringa <X>",
    "MONEY=Valuta |MONEY(<X>) |Restituisce l'importo <X> nel formato valuta di sistema",
    "EURO=Valuta |EURO(<X>) |Restituisce l'importo <X> nel formato euro",
    "MONEYTOEURO=Valuta |MONEYTOEURO(<X>) |Restituisce nel formato euro il controvalore dell'importo <X>",
    "EUROTOMONEY=Valuta |EUROTOMONEY(<X>) |Restituisce nel formato valuta di sistema il controvalore dell'importo in euro <X>",
    "MONEYTOEUROVAL=Valuta |MONEYTOEUROVAL(<X>) |Restituisce il controvalore in euro dell'importo <X>",
    "EUROTOMONEYVAL=Valuta |EUROTOMONEYVAL(<X>) |Restituisce il controvalore in valuta di sistema dell'importo in euro <X>",
};
