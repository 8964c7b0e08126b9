/*
 * Turns an open failure into a French string literal, which lives as long as the program and is
 * not freed.
 */
#include "video/OpenFailureReason.h"

const char* OpenFailureReasonText(TOpenFailure Why)
{
  switch (Why) {
  case TOpenFailure::NoSuchFile:
    return "ce fichier n'existe pas";
  case TOpenFailure::Unreadable:
    return "ce fichier ne peut pas être lu";
  case TOpenFailure::NoVideoStream:
    return "ce fichier ne contient aucun flux vidéo";
  case TOpenFailure::NotVideoFile:
  case TOpenFailure::None:
    break;
  }
  // Outside the switch, so even a value not in the enumeration gets a text and never null.
  return "ce n'est pas un fichier vidéo que Stillcut sait lire";
}
