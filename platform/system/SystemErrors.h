// What a failed system call means, told to the user in the language of the
// rest of the program's messages. Every text a file, a pipe or a device can
// give the user comes from here, never from the C library (whose texts are
// English in the C locale the programs run under).
#pragma once

#include "platform/system/AnsiString.h"

// The reason for the error number errnum (an errno value): a short Italian
// sentence without a final full stop. A number without a text of its own
// gives a general text that carries it ("Errore di sistema 123").
AnsiString SystemErrorText(int errnum);
