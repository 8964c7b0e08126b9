/*
 * Builds the French sentence for a picture file that could not be written, and the system reasons
 * that fill it. Reason goes after the colon unchanged, whether it comes from SystemErrorText or
 * from an encoder, so it should be a fragment rather than a full sentence.
 */
#include "export/WriteError.h"

#include <cerrno>

TWriteError::TWriteError(const std::string& FileName, const std::string& Reason)
  : std::runtime_error("Impossible d'enregistrer « " + FileName + " » : " + Reason),
    FFileName(FileName), FReason(Reason)
{
}

// Takes the number as an argument and never reads errno, so the caller must pick it up before
// another call changes it.
std::string SystemErrorText(int ErrorNumber)
{
  // Our own table: the interface speaks French whatever locale the system has installed.
  switch (ErrorNumber) {
  case EACCES: return "Permission non accordée";
  case EPERM: return "Opération non permise";
  case ENOENT: return "Aucun fichier ou dossier de ce type";
  case ENOTDIR: return "N'est pas un dossier";
  case EISDIR: return "Est un dossier";
  case ENOSPC: return "Aucun espace disponible sur le périphérique";
  case EDQUOT: return "Quota de disque dépassé";
  case EROFS: return "Système de fichiers accessible en lecture seulement";
  case EFBIG: return "Fichier trop volumineux";
  case ENAMETOOLONG: return "Nom de fichier trop long";
  case EIO: return "Erreur d'entrée/sortie";
  case ENOMEM: return "Mémoire insuffisante";
  case ELOOP: return "Trop de niveaux de liens symboliques";
  case EMFILE:
  case ENFILE: return "Trop de fichiers ouverts";
  case EBUSY: return "Périphérique ou ressource occupé";
  case ETXTBSY: return "Fichier texte occupé";
  case EXDEV: return "Lien croisé de périphérique non valable";
  case EINVAL: return "Argument invalide";
  // A number outside the table still reaches the user: 999 gives "Erreur système 999".
  default: return "Erreur système " + std::to_string(ErrorNumber);
  }
}
