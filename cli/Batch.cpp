#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/BatchFiles.h"
#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "cli/Messages.h"
#include "cli/VideoRun.h"
#include "export/NamePattern.h"
#include "engine/memory/StreamMemory.h"
#include "platform/paths/Paths.h"

namespace {

// "3 vidéos", "1 vidéo"; Word takes an "s" past one.
std::string Counted(size_t Count, const std::string& Word)
{
  return std::to_string(Count) + ' ' + Word + (Count > 1 ? "s" : "");
}

// "[#####.....] 3/12 vidéos, 420/610 images" on a terminal: the videos finished and the frames
// written of the videos begun.
class TBatchBar
{
public:
  TBatchBar(std::ostream& Err, bool Enabled, size_t Videos) : FErr(Err), FEnabled(Enabled), FVideos(Videos) {}

  void Draw(size_t Finished, int64_t Frames, int64_t Total)
  {
    if (!FEnabled)
      return;
    constexpr size_t width = 30;
    const size_t filled = FVideos > 0 ? Finished * width / FVideos : width;
    const std::string line = '[' + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                             std::to_string(Finished) + '/' + Counted(FVideos, "vidéo") + ", " +
                             std::to_string(Frames) + '/' + Counted(static_cast<size_t>(Total), "image");
    FErr << '\r' << line << std::string(FWidth > line.size() ? FWidth - line.size() : 0, ' ') << std::flush;
    FWidth = std::max(FWidth, line.size());
  }
  void Wipe()
  {
    if (FWidth > 0)
      FErr << '\r' << std::string(FWidth + 2, ' ') << '\r' << std::flush;
    FWidth = 0;
  }

private:
  std::ostream& FErr;
  const bool FEnabled;
  const size_t FVideos;
  size_t FWidth = 0;
};

// The same name for two videos: the reason, with the field that would keep them apart.
std::string ClashText(const std::string& One, const std::string& Other, const std::string& Pattern,
                      const std::string& What)
{
  if (One == Other)
    return "« " + One + " » est donnée deux fois";
  const std::string field = Pattern.find("{nom") == std::string::npos ? "{nom}" : "{dossier}";
  return "« " + One + " » et « " + Other + " » donneraient " + What + " : ajoutez " + field +
         " au modèle de nom (--nom)";
}

// The file names of the videos, and their manifests, are each their own; else the reason.
bool NamesApart(const TCommandLine& Line, const std::vector<std::string>& Videos, std::string& Error)
{
  const std::string patternText = Line.NamePattern.empty() ? std::string(DefaultNamePattern) : Line.NamePattern;
  TNamePattern pattern;
  if (!pattern.Parse(patternText, Error))
    return false;
  std::map<std::string, size_t> keys, manifests;
  for (size_t k = 0; k < Videos.size(); ++k) {
    TNameFields fields;
    fields.Video = Videos[k];
    fields.Folder = VideoFolderName(Videos[k]);
    const auto [at, fresh] = keys.emplace(pattern.VideoKey(fields), k);
    if (!fresh) {
      Error = ClashText(Videos[at->second], Videos[k], patternText, "les mêmes noms de fichiers");
      return false;
    }
    if (Line.Manifest.empty())
      continue;
    const auto [same, apart] = manifests.emplace(ManifestPathFor(Line.Manifest, Videos[k]), k);
    if (!apart) {
      Error = Videos[same->second] == Videos[k]
                  ? ClashText(Videos[k], Videos[k], patternText, "")
                  : "« " + Videos[same->second] + " » et « " + Videos[k] + " » auraient le même manifeste « " +
                        same->first + " » : mettez {nom} ou {dossier} dans son nom";
      return false;
    }
  }
  return true;
}

// The budget of each open stream while Jobs run side by side: a share of the one budget, back to
// what it was when the batch ends.
class TBudgetShare
{
public:
  explicit TBudgetShare(int Jobs)
  {
    if (Jobs > 1)
      FPrevious = SetStreamMemoryBudget(StreamMemoryBudget() / Jobs);
  }
  ~TBudgetShare()
  {
    if (FPrevious)
      SetStreamMemoryBudget(*FPrevious);
  }
  TBudgetShare(const TBudgetShare&) = delete;
  TBudgetShare& operator=(const TBudgetShare&) = delete;

private:
  std::optional<int64_t> FPrevious;
};

} // namespace

int RunBatch(const TCommandLine& Line, std::ostream& Out, std::ostream& Err, bool ProgressBar)
{
  std::vector<std::string> videos;
  std::string error;
  if (!ExpandVideos(Line.Videos, std::cin, videos, error))
    return UsageError(Err, error);
  if (videos.empty())
    return UsageError(Err, "aucune vidéo à traiter");
  const bool writes = !Line.Info && !Line.Choice.List;
  if (writes && !NamesApart(Line, videos, error))
    return UsageError(Err, error);

  const TBudgetShare share(Line.Batch.Jobs);
  const TInterruptCatcher interruptions;
  std::mutex lock;
  TBatchBar bar(Err, ProgressBar, videos.size());
  // Under the lock: what each video has written of how many, and its standard output, given out
  // in the videos' order.
  std::vector<std::pair<int64_t, int64_t>> frames(videos.size(), {0, 0});
  std::vector<std::optional<std::string>> outputs(videos.size());
  size_t nextOutput = 0, finished = 0, done = 0, failed = 0, skipped = 0;
  int stoppedBy = 0;
  const auto redraw = [&] {
    int64_t written = 0, total = 0;
    for (const auto& [one, of] : frames) {
      written += one;
      total += of;
    }
    bar.Draw(finished, written, total);
  };

  std::atomic<size_t> next {0};
  const auto work = [&] {
    for (size_t k = next++; k < videos.size() && interruptions.Signal() == 0; k = next++) {
      TCommandLine one = Line;
      one.Video = videos[k];
      one.Videos = {videos[k]};
      TVideoHooks hooks;
      hooks.Resume = Line.Batch.Resume;
      hooks.ListPrefix = videos[k] + '\t';
      hooks.Signal = [&interruptions] { return interruptions.Signal(); };
      hooks.Progress = [&, k](int32_t Done, int32_t Total) {
        const std::lock_guard guard(lock);
        frames[k] = {Done, Total};
        redraw();
        return interruptions.Signal() == 0;
      };
      std::ostringstream out, err;
      int status = 1;
      try {
        status = ExportVideo(one, out, err, false, &hooks);
      } catch (const std::exception& failure) {
        err << Program << " : « " << videos[k] << " » : " << failure.what() << '\n';
      }
      // A failure that does not name its video, as the reasons of a list or a name do, is said
      // of it.
      std::string message = err.str();
      const std::string prefix = std::string(Program) + " : ";
      if (status != 0 && message.find("« " + videos[k] + " »") == std::string::npos && message.rfind(prefix, 0) == 0)
        message.insert(prefix.size(), "« " + videos[k] + " » : ");
      const std::lock_guard guard(lock);
      bar.Wipe();
      Err << message;
      ++finished;
      if (status == 128 + SIGINT || status == 128 + SIGTERM)
        stoppedBy = status - 128;
      else if (status != 0)
        ++failed;
      else if (hooks.Skipped)
        ++skipped;
      else
        ++done;
      // The summaries of --info in text are kept apart by an empty line.
      outputs[k] = (Line.Info && !Line.Choice.Json && k > 0 ? "\n" : "") + out.str();
      for (; nextOutput < outputs.size() && outputs[nextOutput]; ++nextOutput)
        Out << *outputs[nextOutput];
      Out.flush();
      redraw();
    }
  };
  const size_t jobs = std::min(videos.size(), static_cast<size_t>(std::max(1, Line.Batch.Jobs)));
  std::vector<std::thread> threads;
  for (size_t j = 1; j < jobs; ++j)
    threads.emplace_back(work);
  work();
  for (std::thread& thread : threads)
    thread.join();
  // A video whose output waits behind one that a stop left unstarted.
  for (; nextOutput < outputs.size(); ++nextOutput)
    if (outputs[nextOutput])
      Out << *outputs[nextOutput];
  Out.flush();
  bar.Wipe();
  if (stoppedBy == 0)
    stoppedBy = interruptions.Signal();

  std::string summary = Counted(videos.size(), "vidéo") + ", " + Counted(done, "traitée") + ", " +
                        std::to_string(failed) + " en échec";
  if (skipped > 0)
    summary += ", " + std::to_string(skipped) + " déjà faite" + (skipped > 1 ? "s" : "");
  if (finished < videos.size() || stoppedBy != 0) {
    const size_t left = videos.size() - done - failed - skipped;
    summary += ", " + std::to_string(left) + " non traitée" + (left > 1 ? "s" : "") + " (interrompu par " +
               (stoppedBy == SIGTERM ? "SIGTERM" : "SIGINT") + ")";
  }
  Err << summary << '\n';
  Err.flush();
  if (stoppedBy != 0)
    return 128 + stoppedBy;
  return failed > 0 ? 1 : 0;
}
