// Amounts written out in Italian words, as the NUMBERTOLETTER function
// prints them: the integer part as one word built from groups of three
// digits, " virgola " and the decimal digits read as a number of their own
// (each leading zero read as "zero"), and "meno " in front of a negative
// amount. 21081.05 is "ventunomilaottantuno virgola zero cinque".
#pragma once

#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"

AnsiString AmountToWords(Currency amount);
