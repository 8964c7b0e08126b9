/*
 * Turns the arguments into a TCommandLine, then does the work for one video: summary, list of
 * frames, contact sheet or picture files. ParseCommandLine refuses what can be judged without
 * opening the video; ExportVideo opens it, resolves the rows, narrows them with ChooseByRule when
 * asked, and hands one TExportRequest to the sheet or the export. Without hooks, ExportVideo draws
 * its own progress bar and catches signals itself; with hooks, it leaves both to its caller. The
 * stream opened at the start serves every later step, so it has to outlive the request.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>

#include "cli/BatchFiles.h"
#include "cli/Interruption.h"
#include "cli/Messages.h"
#include "cli/TrackLines.h"
#include "cli/SheetRun.h"
#include "cli/VideoRun.h"
#include "export/ExportFrames.h"
#include "export/ExportNames.h"
#include "export/NamePattern.h"
#include "fileinfo/FileManager.h"
#include "fileinfo/PictureTexts.h"
#include "fileinfo/StatusTexts.h"
#include "engine/memory/FrameCache.h"
#include "engine/subtitles/SubtitleOverlay.h"
#include "engine/subtitles/SubtitleTracks.h"
#include "video/OpenFailure.h"
#include "video/OpenFailureReason.h"
#include "video/FrameMarking.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

// The limits and defaults told here are set in code, so both have to change together: the 1 to 100
// of -q, for one, is tested in ParseCommandLine.
const char* const StillcutExportUsage =
    "Usage : stillcut-export [-f LISTE] [-t jpg|bmp|png|png16|webp|avif|jxl] [-o DOSSIER] [-y]\n"
    "                        [--pixels] [--deinterlace] [--nom MODELE] [-q N | --sans-perte]\n"
    "                        [--taille LxH] [--sans-meta] [--manifeste FICHIER.csv] [--piste N]\n"
    "                        [--sous-titres [N|FICHIER]] [--jobs N] [--reprendre] VIDEO...\n"
    "        stillcut-export [-f LISTE] --every N|Ns|--scenes [S]|--distinct [S] [--plan-min D]\n"
    "                        [--nette [N]] [--list] ...\n"
    "        stillcut-export --planche CxR [--list] [-t TYPE] [-q N] [--taille Lx] ... VIDEO...\n"
    "        stillcut-export --info [--json] VIDEO...\n"
    "\n"
    "Écrit des images de la vidéo VIDEO dans des fichiers NOM-NNNNNN.EXT : NOM est le nom de la\n"
    "vidéo sans son extension, NNNNNN le numéro de l'image dans la liste (1 pour « Image1 »),\n"
    "ou comme --nom les nomme.\n"
    "Chaque image est celle que montrent les lecteurs : redressée, à ses proportions d'affichage.\n"
    "\n"
    "  -f LISTE       les images à écrire : 5, 1,5,9, 10-20, leurs combinaisons (1-3,8 ou\n"
    "                 « 1-3 8 »), ou all, toutes (par défaut) ; un élément avec deux-points ou en\n"
    "                 secondes est un instant, l'image affichée à ce moment : 1:05, 0:12.5,\n"
    "                 1:02:03.25, 272s, 0.5s, 0:10-0:20\n"
    "  --every N      une image toutes les N images (à partir de la première de chaque partie\n"
    "                 de la liste) ; --every Ns : l'image affichée à chaque multiple de N\n"
    "                 secondes (10s, 0.5s)\n"
    "  --scenes [S]   la première image de chaque plan ; S, la sensibilité, de 1 à 100 (60 par\n"
    "                 défaut) : plus elle est haute, plus de changements comptent\n"
    "  --distinct [S] la première image de chaque suite d'images semblables (diapositives,\n"
    "                 captures d'écran) ; sensibilité de 1 à 100 (40 par défaut)\n"
    "                 Avec -f, ces règles ne cherchent que dans les images de la liste.\n"
    "  --plan-min D   avec --scenes, la durée la plus courte d'un plan : 0.5s (par défaut),\n"
    "                 2s, ou un nombre d'images (12) ; deux plans plus proches n'en font qu'un\n"
    "  --nette [N]    pour chaque image choisie (par la règle ou par -f), la plus nette des N\n"
    "                 images de part et d'autre (par défaut un quart de seconde) ; pour un\n"
    "                 plan, parmi ses propres images\n"
    "  --list         affiche les images choisies au lieu de les écrire : une ligne par image,\n"
    "                 son numéro, une tabulation, son instant hh:mm:ss.mmm ; avec --scenes,\n"
    "                 une tabulation et le numéro de la dernière image du plan\n"
    "  -t TYPE        jpg (par défaut), bmp, png, png16 (PNG de 16 bits par canal, dans les\n"
    "                 couleurs de la vidéo), webp, avif ou jxl (JPEG XL)\n"
    "  -o DOSSIER     le dossier des fichiers, créé s'il manque (par défaut le dossier courant)\n"
    "  -y             remplace les fichiers qui existent déjà (sans -y, rien n'est remplacé,\n"
    "                 pas même un fichier apparu pendant l'export : l'export s'y arrête)\n"
    "  --pixels       les pixels stockés dans le fichier, sans rotation ni mise à l'échelle\n"
    "  --deinterlace  désentrelace les images d'une vidéo entrelacée\n"
    "  --piste N      la Nième piste vidéo du fichier (par défaut la première ; les images de\n"
    "                 couverture ne comptent pas)\n"
    "  --sous-titres [N|FICHIER]\n"
    "                 dessine sur chaque image le sous-titre affiché à son instant, comme un\n"
    "                 lecteur : la première piste de sous-titres de la vidéo, la Nième, ou le\n"
    "                 fichier FICHIER (.srt, .ass, .ssa, .vtt)\n"
    "  --sous-titres [N|FICHIER]\n"
    "                 dessine sur chaque image le sous-titre affiché à son instant, comme un\n"
    "                 lecteur : la première piste de sous-titres de la vidéo, la Nième, ou le\n"
    "                 fichier FICHIER (.srt, .ass, .ssa, .vtt)\n"
    "  --nom MODELE   le nom des fichiers, sans extension (par défaut {nom}-{image:06}) :\n"
    "                 {nom} le nom de la vidéo, {image} le numéro de l'image ({image:06} sur\n"
    "                 6 chiffres), {temps} son heure hh-mm-ss.mmm, {n} le rang dans l'export,\n"
    "                 {dossier} le nom du dossier de la vidéo\n"
    "  -q N           la qualité des JPEG, WebP, AVIF et JPEG XL, de 1 à 100 (par défaut 100 en\n"
    "                 JPEG, 92 en WebP, 86 en AVIF, 92 en JPEG XL)\n"
    "  --sans-perte   WebP et JPEG XL sans perte : chaque pixel exactement\n"
    "  --taille LxH   la plus grande taille : 640x (largeur), x360 (hauteur) ou 640x360\n"
    "                 (dans les deux), proportions gardées ; une image plus petite reste telle\n"
    "  --sans-meta    n'écrit dans les fichiers ni la vidéo, l'image, l'heure et le programme, ni\n"
    "                 l'EXIF (date, lieu et appareil de la prise de vue)\n"
    "  --manifeste FICHIER.csv\n"
    "                 écrit la liste des fichiers (nom, image, heure, image clé, taille,\n"
    "                 SHA-256, et avec --scenes la dernière image du plan), en CSV UTF-8\n"
    "  --info         affiche le résumé de la vidéo, une valeur par ligne (nom, date, taille,\n"
    "                 format, images, img/sec, durée, taille d'affichage, rotation, couleurs,\n"
    "                 entrelacement), sans rien écrire ; avec --json, en un objet JSON (les\n"
    "                 sept valeurs, le nombre d'images, la cadence en fraction, la durée en\n"
    "                 secondes, la date en ISO 8601 et la taille en octets) ; les pistes\n"
    "                 vidéo et de sous-titres, une par ligne, quand la vidéo en a plusieurs\n"
    "                 ou des sous-titres\n"
    "  --planche CxR  écrit une planche NOM-planche.EXT au lieu des images : C colonnes et R\n"
    "                 rangées d'images réparties sur la durée, chacune avec son instant, sous un\n"
    "                 en-tête (nom, durée, taille, format, taille du fichier) ; avec --every,\n"
    "                 --scenes, --distinct ou -f, les images choisies, C par rangée ; --taille Lx\n"
    "                 la largeur d'une case (240 par défaut)\n"
    "\n"
    "Plusieurs vidéos : chaque option vaut pour chacune, et les fichiers de chacune portent son\n"
    "nom ({nom}, {dossier}). Un dossier donne les vidéos qu'il contient directement ; « - » lit\n"
    "les noms sur l'entrée standard, un par ligne. Une vidéo en échec n'arrête pas les autres.\n"
    "  --jobs N       traite N vidéos à la fois (1 par défaut)\n"
    "  --reprendre    passe les vidéos dont tous les fichiers (et le manifeste) sont écrits et\n"
    "                 refait les autres, en remplaçant leurs fichiers\n"
    "  -h             affiche cette aide\n"
    "\n"
    "Code de sortie : 0 quand tout est écrit, 1 quand la vidéo ne peut être lue ou un fichier\n"
    "ne peut être écrit (le message nomme le premier fichier non écrit ; ceux d'avant restent,\n"
    "ceux d'après sont retirés), 2 pour une erreur d'utilisation (alors rien n'est écrit).\n"
    "Avec plusieurs vidéos, une ligne les compte à la fin (« 12 vidéos, 11 traitées, 1 en\n"
    "échec ») et le code est 1 quand l'une a échoué.\n"
    "Interrompu par SIGINT (Ctrl+C) ou SIGTERM, il achève les fichiers en cours, dit lesquels\n"
    "sont écrits, puis se termine par ce signal (130 ou 143 pour le shell).\n";

namespace {

// Closes the stream on each of the many ways out of ExportVideo. It is the handle's one owner and
// must not be copied, or two destructors would close the same stream; the request only borrows the
// handle.
struct TStream
{
  TVideoStream Handle = nullptr;
  ~TStream() { CloseVideoStream(Handle); }
};

// "[#####.....] 42/250" on a terminal, redrawn over itself, and wiped before a message so that
// the message starts its line.
class TProgressBar
{
public:
  TProgressBar(std::ostream& Err, bool Enabled) : FErr(Err), FEnabled(Enabled) {}

  void Draw(int32_t Done, int32_t Total)
  {
    // Nothing is written and FWidth stays 0 when the bar is off, so End and Wipe do nothing either
    // and callers need not ask whether it is shown.
    if (!FEnabled)
      return;
    constexpr int width = 30;
    // The product is made in 64 bits because Done * 30 leaves 32 bits above some 71 million
    // frames. For 42 of 250 it is 1260 / 250, so 5 marks and 25 dots; a total of 0 draws a full
    // bar instead of dividing by it.
    const int filled = Total > 0 ? static_cast<int>(int64_t {Done} * width / Total) : width;
    const std::string line = '[' + std::string(static_cast<size_t>(filled), '#') +
                             std::string(static_cast<size_t>(width - filled), '.') + "] " + std::to_string(Done) +
                             '/' + std::to_string(Total);
    FErr << '\r' << line << std::flush;
    // The line has no newline, so the next Draw starts over it. The widest one is remembered
    // because Wipe must cover whatever is left of it.
    FWidth = std::max(FWidth, line.size());
  }
  // Leaves the bar as it is and goes to the next line.
  void End()
  {
    if (FWidth > 0)
      FErr << '\n';
    // Forgetting the width keeps a later Wipe from blanking the new line, which is no longer the
    // bar's.
    FWidth = 0;
  }
  // Blanks the bar's line, and the "^C" the terminal may have echoed after it.
  void Wipe()
  {
    // A carriage return alone erases nothing, so spaces go over the old text and a second return
    // puts the cursor back at the start. The 2 extra spaces cover the two characters of "^C".
    if (FWidth > 0)
      FErr << '\r' << std::string(FWidth + 2, ' ') << '\r' << std::flush;
    FWidth = 0;
  }

private:
  std::ostream& FErr;
  const bool FEnabled;
  size_t FWidth = 0; // the widest line drawn since the last End or Wipe; 0 when none is shown
};

// A value on one line: a file name may hold any byte but '/' and NUL, so the bytes that would
// break or garble the line are written as C writes them in a string, and so is the backslash, so
// that the line reads back unambiguously. Other bytes, UTF-8 or not, are written as they are.
std::string OneLine(const std::string& Text)
{
  std::string line;
  for (const char c : Text) {
    // char may be signed, and the bytes of UTF-8 text above 0x7F would then be negative and pass
    // for control bytes in the test below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '\\': line += "\\\\"; break;
    case '\n': line += "\\n"; break;
    case '\r': line += "\\r"; break;
    case '\t': line += "\\t"; break;
    default:
      if (byte < 0x20 || byte == 0x7F) {
        // Three octal digits always, so that a digit after it is not read as part of it.
        line += '\\';
        // The byte's top two bits, then three, then three: 0x1B (27) gives 0, 3, 3 and is written
        // \033; 0x7F (127) is written \177.
        line += static_cast<char>('0' + (byte >> 6));
        line += static_cast<char>('0' + ((byte >> 3) & 7));
        line += static_cast<char>('0' + (byte & 7));
      } else {
        line += c;
      }
    }
  }
  return line;
}

// Rows (from 0) as a list that -f takes: "44,46-48".
std::string RowListText(const std::vector<int32_t>& Rows)
{
  // Rows must be in ascending order without duplicates for neighbours to join. {43, 45, 46, 47}
  // gives "44", then a run from index 1 to 3 written "46-48". Two neighbours make a run too: {4,
  // 5} is "5-6".
  std::string text;
  for (size_t i = 0; i < Rows.size();) {
    size_t j = i;
    while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1)
      ++j;
    if (!text.empty())
      text += ',';
    // Widened before adding 1, so that the largest row number does not overflow when counted from
    // 1.
    text += std::to_string(int64_t {Rows[i]} + 1);
    if (j > i)
      text += '-' + std::to_string(int64_t {Rows[j]} + 1);
    i = j + 1;
  }
  return text;
}

// What an interrupted export leaves: how many files, and whether every row asked for up to the
// last one written has its file, or which have none.
std::string InterruptionText(int Signal, const TExportResult& Result, int32_t Total)
{
  std::string text = std::string("interrompu par ") + (Signal == SIGTERM ? "SIGTERM" : "SIGINT") + " : ";
  // With no file written there is no last image to name, so LastRow is not read.
  if (Result.Written == 0)
    return text + "aucun fichier écrit";
  text += std::to_string(Result.Written) + (Result.Written > 1 ? " fichiers écrits" : " fichier écrit") + " sur " +
          std::to_string(Total);
  const std::string last = std::to_string(int64_t {Result.LastRow} + 1);
  // Without missing rows the text can promise everything up to the last image. Otherwise the gaps
  // are listed in the form -f takes, so that the user can ask for just those in a second run.
  if (Result.MissingRows.empty())
    return text + ", toutes les images demandées jusqu'à l'image " + last;
  return text + ", jusqu'à l'image " + last + " ; il manque " +
         (Result.MissingRows.size() > 1 ? "les images " : "l'image ") + RowListText(Result.MissingRows);
}

// The texts of the status bar's summary, in panel order, the frame size as Picture shows it.
std::vector<std::string> SummaryTexts(const std::string& Video, const AVISTREAMINFOA& Info,
                                      const TStreamPicture* Picture)
{
  // Gathered in the order ForEachSummaryText gives them; the index it passes is not kept, so a
  // text's place in the vector is all that tells which value it is. Picture may be null when the
  // stream could not be described.
  std::vector<std::string> texts;
  ForEachSummaryText(Video, Info, Picture, [&texts](int, const std::string& text) { texts.push_back(text); });
  return texts;
}

// Narrows Rows to those the command line's rule chooses among them, or moves each to the
// sharpest frame near it (--nette alone), with each shot's last row in Ends for --scenes; 0, or
// the exit status.
int ChooseByRule(std::ostream& Err, bool ProgressBar, const TCommandLine& Line, TVideoStream Stream,
                 std::vector<int32_t>& Rows, std::vector<int32_t>& Ends, const TVideoHooks* Hooks)
{
  // With hooks no bar is drawn, since several videos may be under way on the same Err.
  TProgressBar bar(Err, ProgressBar && !Hooks);
  TMarkResult marked;
  int signal = 0;
  {
    // A batch catches the signals once for all its videos.
    std::optional<TInterruptCatcher> catcher;
    // The catcher lives only in this block, while frames are being read. It goes away before the
    // messages below, and ExportVideo makes another for the writing.
    if (!Hooks)
      catcher.emplace();
    const auto caught = [&catcher, Hooks] { return Hooks ? Hooks->Signal() : catcher->Signal(); };
    int64_t drawn = -1;
    const TMarkProgress progress = [&bar, &caught, &drawn](int64_t Done, int64_t Total) {
      // Redrawn only when the whole percentage changes: over 5000 steps, once every 50 calls.
      // Starting from -1 lets 0 % be drawn too.
      if (Total > 0 && Done * 100 / Total != drawn) {
        drawn = Done * 100 / Total;
        bar.Draw(static_cast<int32_t>(Done), static_cast<int32_t>(Total));
      }
      // False asks the search to stop, so a signal is noticed at the next progress call and not at
      // once.
      return caught() == 0;
    };
    // A rule takes precedence; --nette given with it goes along in Line.Shots. The other branch is
    // for --nette alone, which moves the listed rows without choosing among them.
    if (Line.Choice.Rule) {
      marked = MarkFrames(Stream, WithShotOptions(*Line.Choice.Rule, Line.Shots), SpansOfRows(Rows), progress);
    } else {
      // --nette without a number is stored as kSharpestByDefault, since the radius it stands for
      // depends on the stream and is not known while parsing.
      const int32_t radius =
          *Line.Shots.Sharpest == kSharpestByDefault ? DefaultSharpestRadius(Stream) : *Line.Shots.Sharpest;
      marked = SharpestNear(Stream, Rows, radius, {}, progress);
      // Two rows close together can settle on the same frame: 10 and 12 may both move to 11, which
      // must be written once. std::unique drops only neighbours that are equal, hence the sort
      // first.
      std::sort(marked.Rows.begin(), marked.Rows.end());
      marked.Rows.erase(std::unique(marked.Rows.begin(), marked.Rows.end()), marked.Rows.end());
    }
    // Read while the catcher still exists. A search that was not cancelled keeps its result and
    // counts as uninterrupted.
    signal = marked.Cancelled ? caught() : 0;
  }
  bar.Wipe();
  if (signal != 0) {
    Err << Program << " : interrompu par " << (signal == SIGTERM ? "SIGTERM" : "SIGINT")
        << " pendant le choix des images : rien n'est écrit\n";
    // The shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    return 128 + signal;
  }
  if (marked.Failed)
    return Failure(Err, "impossible de lire les images de « " + Line.Video + " »");
  // The caller's rows are replaced only here, so an interrupted or failed search leaves them as
  // they were. Ends goes with Rows by index.
  Rows = std::move(marked.Rows);
  Ends = std::move(marked.ShotEnds);
  return 0;
}

} // namespace

// Reads the arguments from left to right, then checks combinations once all are known, so that an
// option may come before or after the one it conflicts with. When it returns false, Line may be
// partly filled and only Error is of use. The names stay as typed: folders and "-" are not
// expanded here.
bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Line, std::string& Error)
{
  Line = TCommandLine();
  // Notes that an option was given, whatever its value: "-t jpg" repeats the default and still
  // conflicts with --info. hasQuality does the same for -q.
  bool writeOption = false;
  bool optionsEnd = false;
  bool hasQuality = false;
  std::vector<std::string> videos;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // A lone "-" is a name, the one that stands for standard input. After "--" everything is a
    // name, which is how a video whose name starts with a dash can be given.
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
    } else if (arg == "--sans-meta") {
      Line.Metadata = false;
      writeOption = true;
    } else if (arg == "--sans-perte") {
      Line.Lossless = true;
      writeOption = true;
    } else if (arg == "--nom" || arg == "-q" || arg == "--taille" || arg == "--manifeste") {
      if (i + 1 >= Args.size()) {
        Error = "l'option " + arg + " demande une valeur";
        return false;
      }
      // The next argument is taken as the value whatever it looks like, even with a leading dash.
      // arg still refers to the option itself, so the tests below can go on using it.
      const std::string& value = Args[++i];
      writeOption = true;
      if (arg == "--nom") {
        TNamePattern pattern;
        // Parsed only to refuse a bad pattern before any video is opened; what is kept is its
        // text.
        if (!pattern.Parse(value, Error))
          return false;
        Line.NamePattern = value;
      } else if (arg == "-q") {
        // The tests go from left to right and the length comes before std::stoi, which then gets
        // one to three digits and can neither throw nor overflow: "007" is 7, "1000" is refused by
        // its length.
        if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(value) < 1 || std::stoi(value) > 100) {
          Error = "qualité invalide « " + value + " » : un nombre de 1 à 100";
          return false;
        }
        Line.Quality = std::stoi(value);
        hasQuality = true;
      } else if (arg == "--taille") {
        if (!ParseMaxSize(value, Line.MaxSize, Error))
          return false;
      } else {
        if (value.empty()) {
          Error = "l'option --manifeste demande un fichier";
          return false;
        }
        Line.Manifest = value;
      }
    } else if (arg == "--piste") {
      if (i + 1 >= Args.size()) {
        Error = "l'option --piste demande une valeur";
        return false;
      }
      const std::string& value = Args[++i];
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) < 1) {
        Error = "piste vidéo invalide « " + value + " » : un nombre à partir de 1";
        return false;
      }
      // Counted from 0 from here on; messages add the 1 back. writeOption is not set, because
      // --info may be asked about a given track.
      Line.VideoTrack = std::stoi(value) - 1;
    } else if (arg == "--sous-titres") {
      // The value is optional: a number is a track, a subtitle file's name a file; anything else
      // (the video, the next option) is not the option's.
      Line.Subtitles = true;
      writeOption = true;
      // The next argument is only looked at, and i moves on just when it is taken. With
      // "--sous-titres film.mkv" it stays put and the next turn of the loop reads film.mkv as the
      // video.
      if (i + 1 < Args.size()) {
        const std::string& value = Args[i + 1];
        // Up to five digits are read as a track, so a video named "12" right after this option
        // needs "--" before it. "0" is an error and is not taken for a video.
        if (!value.empty() && value.size() < 6 && value.find_first_not_of("0123456789") == std::string::npos) {
          if (std::stoi(value) < 1) {
            Error = "piste de sous-titres invalide « " + value + " » : un nombre à partir de 1";
            return false;
          }
          Line.SubtitleTrack = std::stoi(value) - 1;
          ++i;
        } else if (IsSubtitleFileName(value)) {
          Line.SubtitleFile = value;
          ++i;
        }
      }
    } else if (arg == "--pixels") {
      Line.Options.StoredPixels = true;
      writeOption = true;
    } else if (arg == "--deinterlace") {
      Line.Options.Deinterlace = true;
      writeOption = true;
    } else if (arg == "-f" || arg == "-t" || arg == "-o") {
      if (i + 1 >= Args.size()) {
        Error = "l'option " + arg + " demande une valeur";
        return false;
      }
      const std::string& value = Args[++i];
      writeOption = true;
      // -f is stored unread, its form being checked at the end; what is neither -f nor -o is -t,
      // so the chain goes on with the names of the types.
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
      } else if (value == "png16") {
        Line.Kind = TPictureKind::Png16;
      } else if (value == "webp") {
        Line.Kind = TPictureKind::Webp;
      } else if (value == "avif") {
        Line.Kind = TPictureKind::Avif;
      } else if (value == "jxl") {
        Line.Kind = TPictureKind::Jxl;
      } else {
        Error = "type inconnu « " + value + " » (jpg, bmp, png, png16, webp, avif ou jxl)";
        return false;
      }
    } else if (const int taken = ReadChoiceOption(Args, i, Line.Choice, Error)) {
      // The three readers share one convention: 0 means the option is not theirs and the next one
      // is tried, above 0 it was taken and i moved past its value, below 0 Error is set.
      if (taken < 0)
        return false;
    } else if (const int shot = ReadShotOption(Args, i, Line.Shots, Error)) {
      if (shot < 0)
        return false;
    } else if (const int taken = ReadBatchOption(Args, i, Line.Batch, Error)) {
      if (taken < 0)
        return false;
    } else {
      // Reached only when all three readers have answered 0.
      Error = "option inconnue « " + arg + " »";
      return false;
    }
  }
  // Help needs no video and ignores conflicts, so it leaves before the checks. A bad option
  // anywhere on the line has already been refused by the loop.
  if (Line.Help)
    return true;
  if (!ChoiceOptionsAgree(Args, Line.Info, Line.Choice, Error) || !ShotOptionsAgree(Line.Shots, Line.Info, Line.Choice, Error))
    return false;
  if (Line.Info && writeOption) {
    Error = "--info n'écrit rien : il ne se combine pas avec -f, -t, -o, -y, --pixels, --deinterlace, --nom, -q, "
            "--sans-perte, --taille, --sans-meta, --manifeste ou --sous-titres";
    return false;
  }
  // Checked after the loop because -t may follow -q. Kind holds its default when -t is not given,
  // so -q alone is judged against that type.
  if (hasQuality && !HasQualityChoice(Line.Kind)) {
    Error = "-q est la qualité des JPEG, WebP, AVIF et JPEG XL : il ne se combine pas avec -t bmp, -t png ou -t png16";
    return false;
  }
  if (Line.Lossless && !HasLosslessChoice(Line.Kind)) {
    Error = "--sans-perte ne va qu'avec -t webp ou -t jxl";
    return false;
  }
  // Both options fit WebP and JPEG XL, so "-t webp -q 80 --sans-perte" passes the two checks above
  // and is stopped here.
  if (Line.Lossless && hasQuality) {
    Error = "-q et --sans-perte ne se combinent pas : un fichier sans perte n'a pas de qualité à choisir";
    return false;
  }
  if (videos.empty()) {
    Error = "il manque la vidéo";
    return false;
  }
  if (!BatchOptionsAgree(Line, Error))
    return false;
  // ExportVideo reads Video and not Videos, so a run over several videos needs a line with Video
  // set for each one.
  Line.Video = videos.front();
  Line.Videos = videos;
  // The list's form is checked now; its rows against the video once it is open.
  if (!FrameListIsWellFormed(Line.List, Error))
    return false;
  return true;
}

// The steps go from what writes nothing to what does: open, summary, rows, list, then sheet or
// files. A refusal about the arguments ends in UsageError, one about the video or its files in
// Failure, a signal in 128 plus its number. Hooks is null for a single video; otherwise it
// supplies the progress call, the signal, the prefix of list lines and the resume mode, and gets
// Skipped back.
int ExportVideo(const TCommandLine& line, std::ostream& Out, std::ostream& Err, bool ProgressBar, TVideoHooks* Hooks)
{
  std::string error;

  TStream stream;
  AVISTREAMINFOA info {};
  TOpenFailure why = TOpenFailure::None;
  // A plain export decodes each of its rows once, in their order, and never looks around them as
  // the rules do: the pictures a decoder keeps for stepping back would only hold memory (tens of
  // megabytes at 4K).
  if (!line.Info && !line.Choice.Rule && !line.Shots.Sharpest)
    FrameCache::SetDefaultBudget(0);
  // An exception while opening is told as a file that is no video, so that it ends in the same
  // message as an ordinary refusal.
  try {
    stream.Handle = OpenVideoStream(line.Video, line.VideoTrack, why);
  } catch (const std::exception&) {
    stream.Handle = nullptr;
    why = TOpenFailure::NotVideoFile;
  }
  // A stream that opens but gives no description is refused as well: why is set here and tested
  // below, while TStream still closes the handle.
  if (stream.Handle && !GetVideoStreamInfo(stream.Handle, info))
    why = TOpenFailure::NotVideoFile;
  // The track is named only when --piste asked for one after the first: "--piste 2" is stored as 1
  // and told as 2. Without it, the general message below says what is wrong.
  if (!stream.Handle && why == TOpenFailure::NoVideoStream && line.VideoTrack > 0)
    return Failure(Err, "« " + line.Video + " » n'a pas de piste vidéo " + std::to_string(line.VideoTrack + 1));
  if (!stream.Handle || why != TOpenFailure::None)
    return Failure(Err, "impossible d'ouvrir « " + line.Video + " » : " + OpenFailureReasonText(why));
  if (info.fccType != streamtypeVIDEO)
    return Failure(Err, "« " + line.Video + " » n'a pas de flux vidéo en premier");

  // How the pictures are shown: the size as the status bar writes it, then the picture's own
  // description.
  TStreamPicture picture;
  // When the picture cannot be described, the summary goes on with a null pointer in its place, so
  // --info still prints what it has.
  const bool described = line.Info && GetStreamPicture(stream.Handle, picture);
  if (line.Info && line.Choice.Json) {
    try {
      const TInfoFile file {GetFileDateIso8601(line.Video), GetFileSizeByName(line.Video)};
      WriteInfoJson(Out, SummaryTexts(line.Video, info, described ? &picture : nullptr), info.dwLength, info.dwRate,
                    info.dwScale, GetVideoDuration(stream.Handle), described ? &picture : nullptr, &file);
    } catch (const std::exception& failure) {
      return Failure(Err, failure.what());
    }
    return 0;
  }
  if (line.Info) {
    try {
      // Each text goes through OneLine, since a line break in a file name would otherwise split
      // one value over two lines.
      ForEachSummaryText(line.Video, info, described ? &picture : nullptr,
                         [&Out](int, const std::string& text) { Out << OneLine(text) << '\n'; });
      if (described)
        ForEachPictureText(picture, [&Out](const std::string& text) { Out << OneLine(text) << '\n'; });
      WriteTrackLines(Out, line.Video);
    } catch (const std::exception& failure) {
      // Pushes out the lines already written before the failure goes to Err, so that the two keep
      // their order when both reach the same terminal.
      Out.flush();
      return Failure(Err, failure.what());
    }
    return 0;
  }

  // The rows as the window lists them: a length above 2147483647 is negative and lists none.
  const int32_t count = static_cast<int32_t>(info.dwLength) > 0 ? static_cast<int32_t>(info.dwLength) : 0;
  TExportRequest request;
  request.VideoFileName = line.Video;
  // The stream opened above, index and all: the file is read once.
  request.Stream = stream.Handle;
  request.Folder = line.Folder;
  request.Kind = line.Kind;
  request.Options = line.Options;
  // Shared with the request's options, and kept here as well so that the overlay can be asked for
  // its problems once the export is over.
  std::shared_ptr<SubtitleOverlay> subtitles;
  if (line.Subtitles) {
    // A subtitle that cannot be read leaves the pictures as they are: said once, never a failure.
    std::string why;
    // A subtitle file takes the video's place as the source, and its first track is read; without
    // one, the tracks are the video's own and --sous-titres N picks among them.
    subtitles = SubtitleOverlay::Load(line.SubtitleFile.empty() ? line.Video : line.SubtitleFile,
                                      line.SubtitleFile.empty() ? line.SubtitleTrack : 0, why);
    if (!subtitles)
      Err << Program << " : " << why << " Les images sont écrites sans sous-titres.\n";
    request.Options.Subtitles = subtitles;
  }
  // An empty pattern means --nom was not given, and the request keeps its own default.
  if (!line.NamePattern.empty())
    request.NamePattern = line.NamePattern;
  // 0 means -q was not given. The pointer is used unchecked, so Quality may be above 0 only for a
  // type that has a quality, which ParseCommandLine sees to.
  if (line.Quality > 0)
    *QualityField(request.FileOptions, line.Kind) = line.Quality;
  request.FileOptions.Lossless = line.Lossless;
  request.FileOptions.MaxSize = line.MaxSize;
  request.Provenance = line.Metadata;
  // Each video of a batch its own manifest, by the fields of its name.
  request.Manifest = line.Manifest.empty() ? std::string() : ManifestPathFor(line.Manifest, line.Video);
  // Without -y, a file that appears after the check below is not replaced either.
  request.Replace = line.Replace || (Hooks && Hooks->Resume);
  // A video without frames has nothing to write or list, whatever rows are asked (all of them
  // too): the arguments are right, the video is what fails, as in the window.
  if (count == 0)
    return Failure(Err, "impossible d'ouvrir « " + line.Video + " » : " + OpenFailureReasonText(TOpenFailure::NoFrames));
  const auto startOf = [&stream](int32_t row) { return GetVideoFrameTime(stream.Handle, row); };
  // The start times turn instants such as 1:05 into rows, so the list can be resolved only with
  // the stream open. A row the video does not have is the arguments' fault, hence the usage error.
  if (!ResolveFrameList(line.List, count, startOf, GetVideoDuration(stream.Handle), request.Rows, error))
    return UsageError(Err, error);
  // Done before the list, the sheet and the files part ways, so that all three work on the chosen
  // rows.
  if (line.Choice.Rule || line.Shots.Sharpest) {
    const int status = ChooseByRule(Err, ProgressBar, line, stream.Handle, request.Rows, request.ShotEnds, Hooks);
    if (status != 0)
      return status;
  }
  const bool sheet = line.Batch.SheetColumns > 0;
  // A list left at "all" gives a sheet as many frames as it has tiles, spread over the video: 20
  // for 4x5. With a rule or another list the chosen rows stay, however many they are.
  if (sheet && !line.Choice.Rule && line.List == "all")
    request.Rows = SpreadRows(count, line.Batch.SheetColumns * line.Batch.SheetRows, GetVideoDuration(stream.Handle),
                              startOf);
  if (line.Choice.List) {
    for (size_t k = 0; k < request.Rows.size(); ++k) {
      Out << (Hooks ? Hooks->ListPrefix : std::string()) << ListLine(request.Rows[k], startOf(request.Rows[k]));
      // ShotEnds matches Rows by index and is empty unless the rule gave shots; the test leaves
      // the column out then.
      if (k < request.ShotEnds.size())
        Out << '\t' << int64_t {request.ShotEnds[k]} + 1; // the shot's last row
      Out << '\n';
    }
    // Output is buffered, so a full disk or a closed pipe may show only at the flush; the stream's
    // state is tested after it for that reason.
    Out.flush();
    return Out ? 0 : Failure(Err, "la liste des images ne peut être écrite");
  }
  if (sheet)
    return WriteSheetOf(line, request, Err, Hooks);
  // Names that clash are the arguments' fault, found before anything is written.
  std::vector<std::string> paths;
  if (!ExportFilePaths(request, stream.Handle, paths, error))
    return UsageError(Err, error);
  // The paths worked out above are needed for this test. Skipped tells the caller that this 0
  // means nothing had to be done, as opposed to a video just exported.
  if (Hooks && Hooks->Resume && ExportIsComplete(paths, request.Manifest)) {
    Hooks->Skipped = true;
    return 0;
  }

  // Looked up for all the files before the first is written, so a single existing one stops the
  // export with nothing done. Resuming sets Replace and passes by, since it redoes videos left
  // half-written.
  if (!request.Replace) {
    const std::vector<std::string> existing = ExistingExportFiles(request);
    if (!existing.empty())
      return Failure(Err, std::to_string(existing.size()) + " fichier" + (existing.size() > 1 ? "s existent" : " existe") +
                              " déjà (« " + existing.front() + " »), rien n'est écrit ; -y les remplace");
  }

  TProgressBar bar(Err, ProgressBar && !Hooks);
  TExportResult result;
  int signal = 0;
  // With hooks the caller's progress call decides when to stop and its signal is read back. Alone,
  // a catcher lasts as long as the export and the bar is drawn from the same call.
  if (Hooks) {
    result = ExportFrames(request, Hooks->Progress);
    signal = result.Cancelled ? Hooks->Signal() : 0;
  } else {
    const TInterruptCatcher interruptions;
    result = ExportFrames(request, [&bar, &interruptions](int32_t Done, int32_t Total) {
      bar.Draw(Done, Total);
      // False once a signal has come, which makes ExportFrames stop and return what it has written
      // with Cancelled set.
      return interruptions.Signal() == 0;
    });
    // Has to be read inside this block, as the catcher is gone after it.
    signal = result.Cancelled ? interruptions.Signal() : 0;
  }
  // Comes before the ordinary failure because an interrupted export may have failed as well: both
  // are then said, and the status is the signal's.
  if (signal != 0) {
    bar.Wipe();
    Err << Program << " : " << InterruptionText(signal, result, static_cast<int32_t>(request.Rows.size())) << '\n';
    if (!result.Failure.empty())
      Err << Program << " : " << AfterProgramName(result.Failure) << '\n';
    return 128 + signal;
  }
  // Trouble met while drawing subtitles is told but leaves the exit status alone. It comes before
  // the failure test so that a failed export reports it too.
  if (subtitles) {
    const std::string problem = subtitles->TakeProblem();
    if (!problem.empty()) {
      bar.Wipe();
      Err << Program << " : " << problem << '\n';
    }
  }
  if (!result.Failure.empty()) {
    bar.Wipe();
    return Failure(Err, result.Failure);
  }
  // Only a full success leaves the bar on screen; the ways out with a message wipe it first.
  bar.End();
  return 0;
}
