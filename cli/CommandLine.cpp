#include "cli/CommandLine.h"

#include <cstdint>
#include <exception>
#include <ostream>

#include "export/ExportFrames.h"
#include "fileinfo/StatusTexts.h"
#include "video/VideoStream.h"

const char* const StillcutExportUsage =
    "Usage : stillcut-export [-f LISTE] [-t jpg|bmp|png] [-o DOSSIER] [-y] VIDEO\n"
    "        stillcut-export --info VIDEO\n"
    "\n"
    "Écrit des images de la vidéo VIDEO dans des fichiers NOM-NNNNNN.EXT : NOM est le nom de la\n"
    "vidéo sans son extension, NNNNNN le numéro de l'image dans la liste (1 pour « Image1 »).\n"
    "\n"
    "  -f LISTE    les images à écrire : 5, 1,5,9, 10-20, leurs combinaisons (1-3,8),\n"
    "              ou all, toutes (par défaut)\n"
    "  -t TYPE     jpg (par défaut), bmp ou png\n"
    "  -o DOSSIER  le dossier des fichiers, créé s'il manque (par défaut le dossier courant)\n"
    "  -y          remplace les fichiers qui existent déjà\n"
    "  --info      affiche le résumé de la vidéo, une valeur par ligne (nom, date, taille,\n"
    "              format, images, img/sec, durée), sans rien écrire\n"
    "  -h          affiche cette aide\n"
    "\n"
    "Code de sortie : 0 quand tout est écrit, 1 quand la vidéo ne peut être lue ou un fichier\n"
    "ne peut être écrit (ceux déjà écrits restent), 2 pour une erreur d'utilisation (alors rien\n"
    "n'est écrit).\n";

namespace {

const char* const Program = "stillcut-export";

struct TStream
{
  TVideoStream Handle = nullptr;
  ~TStream() { CloseVideoStream(Handle); }
};

// Draws "[#####.....] 42/250" over the line it drew before.
void DrawProgress(std::ostream& Err, int32_t Done, int32_t Total)
{
  constexpr int width = 30;
  const int filled = Total > 0 ? static_cast<int>(int64_t {Done} * width / Total) : width;
  Err << '\r' << '[' << std::string(static_cast<size_t>(filled), '#')
      << std::string(static_cast<size_t>(width - filled), '.') << "] " << Done << '/' << Total << std::flush;
}

int UsageError(std::ostream& Err, const std::string& Reason)
{
  Err << Program << " : " << Reason << "\nEssayez « " << Program << " -h ».\n";
  return 2;
}

int Failure(std::ostream& Err, const std::string& Reason)
{
  Err << Program << " : " << Reason << '\n';
  return 1;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Line, std::string& Error)
{
  Line = TCommandLine();
  bool writeOption = false;
  bool optionsEnd = false;
  std::vector<std::string> videos;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      videos.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-h" || arg == "--help") {
      Line.Help = true;
    } else if (arg == "--info") {
      Line.Info = true;
    } else if (arg == "-y") {
      Line.Replace = true;
      writeOption = true;
    } else if (arg == "-f" || arg == "-t" || arg == "-o") {
      if (i + 1 >= Args.size()) {
        Error = "l'option " + arg + " demande une valeur";
        return false;
      }
      const std::string& value = Args[++i];
      writeOption = true;
      if (arg == "-f") {
        Line.List = value;
      } else if (arg == "-o") {
        if (value.empty()) {
          Error = "l'option -o demande un dossier";
          return false;
        }
        Line.Folder = value;
      } else if (value == "jpg") {
        Line.Kind = TPictureKind::Jpeg;
      } else if (value == "bmp") {
        Line.Kind = TPictureKind::Bmp;
      } else if (value == "png") {
        Line.Kind = TPictureKind::Png;
      } else {
        Error = "type inconnu « " + value + " » (jpg, bmp ou png)";
        return false;
      }
    } else {
      Error = "option inconnue « " + arg + " »";
      return false;
    }
  }
  if (Line.Help)
    return true;
  if (Line.Info && writeOption) {
    Error = "--info n'écrit rien : il ne se combine pas avec -f, -t, -o ou -y";
    return false;
  }
  if (videos.size() != 1) {
    Error = videos.empty() ? "il manque la vidéo" : "une seule vidéo à la fois";
    return false;
  }
  Line.Video = videos.front();
  // The list's form is checked now; its rows against the video once it is open.
  if (!RowListIsWellFormed(Line.List, Error))
    return false;
  return true;
}

int RunStillcutExport(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err, bool ProgressBar)
{
  TCommandLine line;
  std::string error;
  if (!ParseCommandLine(Args, line, error))
    return UsageError(Err, error);
  if (line.Help) {
    Out << StillcutExportUsage;
    return 0;
  }

  TStream stream;
  AVISTREAMINFOA info {};
  try {
    stream.Handle = OpenVideoStream(line.Video);
  } catch (const std::exception&) {
    stream.Handle = nullptr;
  }
  if (!stream.Handle || AVIStreamInfoA(stream.Handle, &info, sizeof info) != AVIERR_OK)
    return Failure(Err, "impossible de lire « " + line.Video + " » : ce n'est pas une vidéo que ce programme lit");
  if (info.fccType != streamtypeVIDEO)
    return Failure(Err, "« " + line.Video + " » n'a pas de flux vidéo en premier");

  if (line.Info) {
    try {
      ForEachSummaryText(line.Video, info, [&Out](int, const std::string& text) { Out << text << '\n'; });
    } catch (const std::exception& failure) {
      Out.flush();
      return Failure(Err, failure.what());
    }
    return 0;
  }

  // The rows as the window lists them: a length above 2147483647 is negative and lists none.
  const int32_t count = static_cast<int32_t>(info.dwLength) > 0 ? static_cast<int32_t>(info.dwLength) : 0;
  CloseVideoStream(stream.Handle);
  TExportRequest request;
  request.VideoFileName = line.Video;
  request.Folder = line.Folder;
  request.Kind = line.Kind;
  if (!ParseRowList(line.List, count, request.Rows, error))
    return UsageError(Err, error);

  if (!line.Replace) {
    const std::vector<std::string> existing = ExistingExportFiles(request);
    if (!existing.empty())
      return Failure(Err, std::to_string(existing.size()) + " fichier" + (existing.size() > 1 ? "s existent" : " existe") +
                              " déjà (« " + existing.front() + " »), rien n'est écrit ; -y les remplace");
  }

  TExportProgress progress;
  if (ProgressBar)
    progress = [&Err](int32_t Done, int32_t Total) {
      DrawProgress(Err, Done, Total);
      return true;
    };
  const TExportResult result = ExportFrames(request, progress);
  if (ProgressBar && !request.Rows.empty())
    Err << '\n';
  if (!result.Failure.empty())
    return Failure(Err, result.Failure);
  return 0;
}
