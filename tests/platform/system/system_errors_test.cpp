#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/SystemErrors.h"

namespace {

// What saving, opening, renaming, pipes and devices can give, each in the
// words the user reads after "Impossibile creare il file ...".
TEST(SystemErrorText, TellsEveryErrorAFileOrADeviceCanGiveInItalian) {
  const struct {
    int errnum;
    const char* text;
  } cases[] = {
      {ENOENT, "Impossibile trovare il file specificato"},
      {ENOTDIR, "Impossibile trovare il percorso specificato"},
      {EACCES, "Accesso negato"},
      {EPERM, "Accesso negato"},
      {EISDIR, "Il nome indica una cartella"},
      {ENOSPC, "Spazio insufficiente sul disco"},
      {EDQUOT, "Spazio insufficiente sul disco"},
      {EFBIG, "Il file \xE8 troppo grande"},
      {EROFS, "Il disco \xE8 di sola lettura"},
      {EEXIST, "Il file esiste gi\xE0"},
      {ENXIO, "Nessun programma o dispositivo riceve i dati"},
      {EPIPE, "Il programma che riceveva i dati ha smesso di leggerli"},
      {ECONNRESET, "La connessione \xE8 stata interrotta dall'altra parte"},
      {EIO, "Errore di lettura o scrittura sul dispositivo"},
      {EBUSY, "Il file o il dispositivo \xE8 occupato"},
      {ETXTBSY, "Il file \xE8 in uso da parte di un programma in esecuzione"},
      {EMFILE, "Il programma ha troppi file aperti"},
      {ENFILE, "Il sistema ha troppi file aperti"},
      {ENAMETOOLONG, "Il nome del file \xE8 troppo lungo"},
      {ELOOP, "Troppi collegamenti simbolici nel percorso"},
      {EXDEV, "Impossibile spostare il file su un altro disco"},
      {EINVAL, "Operazione non valida per questo file"},
      {ENOMEM, "Memoria insufficiente"},
      {EAGAIN, "Risorsa momentaneamente non disponibile: riprovare"},
      {EINTR, "Operazione interrotta"},
      {ENODEV, "Dispositivo inesistente"},
      {ESPIPE, "Impossibile spostarsi all'interno di una pipe o di un dispositivo"},
      {ENOTEMPTY, "La cartella non \xE8 vuota"},
      {ENOTSUP, "Operazione non supportata"},
      {ENOSYS, "Funzione non disponibile nel sistema"},
      {ESTALE, "Il file non \xE8 pi\xF9 disponibile sul disco di rete"},
      {ENOMEDIUM, "Nessun supporto nell'unit\xE0"},
      // Without a text of its own: the general one, with the number.
      {ECHRNG, "Errore di sistema 44"},
      {0, "Errore di sistema 0"},
      {9999, "Errore di sistema 9999"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.errnum), c.text) << c.errnum;
}

// No error number falls back to the C library's text, which is English
// under the locale the programs run with.
TEST(SystemErrorText, NeverFallsBackToTheLibrarysEnglish) {
  for (int e = 1; e < 200; ++e) {
    const AnsiString text = SystemErrorText(e);
    EXPECT_NE(text, std::strerror(e)) << e;
    EXPECT_FALSE(text.empty()) << e;
  }
}

}  // namespace
