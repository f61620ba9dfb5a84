/*
 * Turns an errno value into a fixed Italian sentence through one switch, grouped by the kind of
 * failure: names, rights and disk state, pipes and devices, then program and system limits. A
 * number with no case of its own falls to a general text that carries the number in decimal.
 */
#include "platform/system/SystemErrors.h"

#include <cerrno>
#include <string>

AnsiString SystemErrorText(int errnum) {
  switch (errnum) {
    // Names that lead nowhere, or to something else than a file.
    case ENOENT: return "Impossibile trovare il file specificato";
    // ENOTDIR comes when some part of a path is not a folder, so the text speaks of the path
    // rather than the file.
    case ENOTDIR: return "Impossibile trovare il percorso specificato";
    case EISDIR: return "Il nome indica una cartella";
    case ENAMETOOLONG: return "Il nome del file \xE8 troppo lungo";
    case ELOOP: return "Troppi collegamenti simbolici nel percorso";
    case EILSEQ: return "Il nome del file contiene caratteri non validi";
    case EEXIST: return "Il file esiste gi\xE0";
    case ENOTEMPTY: return "La cartella non \xE8 vuota";
    // Rights and the state of the disk.
    case EACCES:
    // Both rights errors share one text: the user cannot act on either difference.
    case EPERM: return "Accesso negato";
    case EROFS: return "Il disco \xE8 di sola lettura";
    case ENOSPC:
    // A full disk and a spent quota read the same to the user.
    case EDQUOT: return "Spazio insufficiente sul disco";
    case EFBIG:
    // A size past the file's limit and a size past what the call can represent both become the
    // same text.
    case EOVERFLOW: return "Il file \xE8 troppo grande";
    case EXDEV: return "Impossibile spostare il file su un altro disco";
    case EMLINK: return "Il file ha troppi collegamenti";
    case ETXTBSY: return "Il file \xE8 in uso da parte di un programma in esecuzione";
    case EBUSY: return "Il file o il dispositivo \xE8 occupato";
    case ESTALE: return "Il file non \xE8 pi\xF9 disponibile sul disco di rete";
    case EUCLEAN: return "Il file system \xE8 danneggiato";
    case EIO: return "Errore di lettura o scrittura sul dispositivo";
    case ENOMEDIUM: return "Nessun supporto nell'unit\xE0";
    // Pipes, terminals and devices.
    case ENXIO: return "Nessun programma o dispositivo riceve i dati";
    // EPIPE comes from writing to a pipe whose reading end has been closed.
    case EPIPE: return "Il programma che riceveva i dati ha smesso di leggerli";
    case ECONNRESET: return "La connessione \xE8 stata interrotta dall'altra parte";
    case ENODEV: return "Dispositivo inesistente";
    case ESPIPE: return "Impossibile spostarsi all'interno di una pipe o di un dispositivo";
    case ENOTTY: return "Operazione non valida per questo dispositivo";
    case ETIMEDOUT: return "Tempo di attesa scaduto";
    // The program and the system.
    case EMFILE: return "Il programma ha troppi file aperti";
    case ENFILE: return "Il sistema ha troppi file aperti";
    case ENOMEM: return "Memoria insufficiente";
    case EAGAIN: return "Risorsa momentaneamente non disponibile: riprovare";
    case EINTR: return "Operazione interrotta";
    case EINVAL: return "Operazione non valida per questo file";
    case EBADF: return "Il file non \xE8 aperto per questa operazione";
    case ENOTSUP: return "Operazione non supportata";
    case ENOSYS: return "Funzione non disponibile nel sistema";
    // std::to_string keeps the sign, so -5 gives "Errore di sistema -5"; 0 has no case and gives
    // "Errore di sistema 0".
    default: return "Errore di sistema " + std::to_string(errnum);
  }
}
