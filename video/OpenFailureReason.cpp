#include "video/OpenFailureReason.h"

const char* OpenFailureReasonText(TOpenFailure Why)
{
  switch (Why) {
  case TOpenFailure::NoSuchFile:
    return "ce fichier n'existe pas";
  case TOpenFailure::Unreadable:
    return "ce fichier ne peut pas être lu";
  case TOpenFailure::Folder:
    return "c'est un dossier";
  case TOpenFailure::Incomplete:
    return "ce fichier est incomplet, son index manque";
  case TOpenFailure::NoVideoStream:
    return "ce fichier ne contient aucun flux vidéo";
  case TOpenFailure::NoFrames:
    return "cette vidéo ne contient aucune image";
  case TOpenFailure::OutOfMemory:
    return "la mémoire ne suffit pas pour lire cette vidéo";
  case TOpenFailure::NotVideoFile:
  case TOpenFailure::None:
    break;
  }
  return "ce n'est pas un fichier vidéo que Stillcut sait lire";
}
