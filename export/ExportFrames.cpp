#include "export/ExportFrames.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "export/ExportFlight.h"
#include "export/ExportNames.h"
#include "export/FileReplace.h"
#include "export/Manifest.h"
#include "export/WriteError.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/memory/ProcessCores.h"
#include "platform/paths/Paths.h"
#include "video/CaptureFacts.h"
#include "video/FrameGetter.h"
#include "video/OpenFailure.h"
#include "video/OpenFailureReason.h"
#include "video/FrameTime.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

// One frame on its way to its file.
struct TJob
{
  int32_t Seq = 0; // place in the request's order
  QImage Frame;
  std::string Path;
  int32_t Row = 0;
  int64_t Time = -1; // when the frame starts, microseconds; -1 when unknown
  int Key = -1;      // whether it is a key frame; -1 when unknown
};

// The work shared by the decoding thread and the encoders, under one lock.
class TPipeline
{
public:
  // Room for one frame until SetCapacity says more.
  TPipeline() = default;

  // The number of frames that may be in flight at once, decoded and not yet written.
  void SetCapacity(size_t Capacity)
  {
    std::lock_guard lock(FLock);
    FCapacity = std::max<size_t>(1, Capacity);
    FRoom.notify_all();
  }

  // Blocks until there is room for one more frame, then returns a picture whose memory the next
  // decode may reuse (empty at first).
  QImage TakeSlot()
  {
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [this] { return FInFlight < FCapacity; });
    ++FInFlight;
    if (FSpare.empty())
      return QImage();
    QImage spare = std::move(FSpare.back());
    FSpare.pop_back();
    return spare;
  }
  // Hands back a slot that carries no job (the decode failed).
  void ReturnSlot(QImage Frame)
  {
    std::lock_guard lock(FLock);
    --FInFlight;
    FSpare.push_back(std::move(Frame));
    FRoom.notify_all();
  }
  void Push(TJob Job)
  {
    std::lock_guard lock(FLock);
    FQueue.push_back(std::move(Job));
    FWork.notify_one();
  }
  // The next job for an encoder; false once the queue is closed and empty. Wanted is false for a
  // job after the first failure, or after a stop, which is to be dropped unwritten. Both are
  // decided under one lock: jobs leave in order, so after a stop the jobs still written are all
  // before the dropped ones.
  bool Pop(TJob& Job, bool& Wanted)
  {
    std::unique_lock lock(FLock);
    FWork.wait(lock, [this] { return !FQueue.empty() || FClosed; });
    if (FQueue.empty())
      return false;
    Job = std::move(FQueue.front());
    FQueue.pop_front();
    Wanted = !FStopped && Job.Seq < FFailedSeq;
    return true;
  }
  // An encoder is done with a job: Failure empty when its file was written; a skipped job
  // was dropped unwritten.
  void Finish(TJob& Job, bool Skipped, const std::string& Failure)
  {
    std::lock_guard lock(FLock);
    --FInFlight;
    if (!Skipped && Failure.empty()) {
      ++FWritten;
      NoteWritten(Job.Seq);
    } else if (!Skipped && Job.Seq < FFailedSeq) {
      FFailedSeq = Job.Seq;
      FFailure = Failure;
    }
    FSpare.push_back(std::move(Job.Frame));
    FRoom.notify_all();
  }
  void Stop()
  {
    std::lock_guard lock(FLock);
    FStopped = true;
  }
  void FailRead(int32_t Seq, const std::string& Failure)
  {
    std::lock_guard lock(FLock);
    if (Seq < FFailedSeq) {
      FFailedSeq = Seq;
      FFailure = Failure;
    }
  }
  void Close()
  {
    std::lock_guard lock(FLock);
    FClosed = true;
    FWork.notify_all();
  }
  bool Failed()
  {
    std::lock_guard lock(FLock);
    return FFailedSeq != INT32_MAX;
  }
  int32_t Written()
  {
    std::lock_guard lock(FLock);
    return FWritten;
  }
  std::string Failure()
  {
    std::lock_guard lock(FLock);
    return FFailure;
  }
  // The first job that failed, or INT32_MAX.
  int32_t FailedSeq()
  {
    std::lock_guard lock(FLock);
    return FFailedSeq;
  }
  // The jobs after Seq whose file was written; asked once the encoders are done.
  std::vector<int32_t> WrittenAfter(int32_t Seq)
  {
    std::lock_guard lock(FLock);
    return std::vector<int32_t>(FAhead.upper_bound(Seq), FAhead.end());
  }
  // Job Seq's file, written beyond the prefix, is gone again.
  void Unwrite(int32_t Seq)
  {
    std::lock_guard lock(FLock);
    if (FAhead.erase(Seq) > 0)
      --FWritten;
  }
  // Whether job Seq's file was written; asked once the encoders are done.
  bool WasWritten(int32_t Seq)
  {
    std::lock_guard lock(FLock);
    return Seq < FPrefix || FAhead.count(Seq) > 0;
  }
  // The last job written (-1 for none) and the jobs before it that were not, in order: encoders
  // finish out of order, so a stop can leave holes below the last file.
  int32_t LastWritten(std::vector<int32_t>& Missing)
  {
    std::lock_guard lock(FLock);
    Missing.clear();
    if (FAhead.empty())
      return FPrefix - 1;
    for (int32_t seq = FPrefix; seq < *FAhead.rbegin(); ++seq)
      if (!FAhead.count(seq))
        Missing.push_back(seq);
    return *FAhead.rbegin();
  }

private:
  // Under the lock. Jobs 0 .. FPrefix - 1 are all written; FAhead holds those written beyond, at
  // most the jobs in flight.
  void NoteWritten(int32_t Seq)
  {
    if (Seq != FPrefix) {
      FAhead.insert(Seq);
      return;
    }
    ++FPrefix;
    while (!FAhead.empty() && *FAhead.begin() == FPrefix) {
      FAhead.erase(FAhead.begin());
      ++FPrefix;
    }
  }

  std::mutex FLock;
  std::condition_variable FRoom;
  std::condition_variable FWork;
  size_t FCapacity = 1;
  size_t FInFlight = 0;
  std::vector<QImage> FSpare;
  std::deque<TJob> FQueue;
  bool FClosed = false;
  bool FStopped = false;
  int32_t FWritten = 0;
  int32_t FPrefix = 0;
  std::set<int32_t> FAhead;
  int32_t FFailedSeq = INT32_MAX;
  std::string FFailure;
};

// Encodes and writes one frame with the save command's writer; the failure's sentence, or empty.
std::string WriteFrame(const std::string& Path, const QImage& Frame, const TWriteOptions& Options,
                       TWrittenFile* Written, TFileIdentity* Identity)
{
  std::string failure;
  if (WritePictureFile(Path, Frame, Options, failure, Written, Identity))
    return {};
  return failure.empty() ? TWriteError(Path, "type de fichier inconnu").what() : failure;
}

// The stream of the file as the export's own, closed on every way out.
class TOwnStream
{
public:
  explicit TOwnStream(const std::string& FileName)
  {
    try {
      FStream = OpenVideoStream(FileName, FFailure);
    } catch (...) {
      FStream = nullptr;
      FFailure = TOpenFailure::NotVideoFile;
    }
  }
  ~TOwnStream() { CloseVideoStream(FStream); }
  TOwnStream(const TOwnStream&) = delete;
  TOwnStream& operator=(const TOwnStream&) = delete;
  TVideoStream Get() const { return FStream; }
  // Why the open failed, when Get() is empty.
  TOpenFailure Failure() const { return FFailure; }

private:
  TVideoStream FStream = nullptr;
  TOpenFailure FFailure = TOpenFailure::None;
};

} // namespace

int MakeFolderPath(const std::string& Folder)
{
  size_t end = 0;
  do {
    end = Folder.find('/', end + 1);
    const std::string part = Folder.substr(0, end);
    struct stat facts {};
    if (::stat(part.c_str(), &facts) == 0) {
      if (!S_ISDIR(facts.st_mode))
        return ENOTDIR;
      continue;
    }
    if (errno != ENOENT)
      return errno;
    if (::mkdir(part.c_str(), 0777) == 0)
      continue;
    const int error = errno;
    // Another program may make it between the two calls; what counts is that it is a folder.
    if (error != EEXIST)
      return error;
    if (::stat(part.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
      return ENOTDIR;
  } while (end != std::string::npos);
  return 0;
}

std::string UnreadableRowText(const std::string& VideoFileName, int32_t Row)
{
  return "Impossible de lire l'image " + std::to_string(int64_t {Row} + 1) + " de « " + VideoFileName + " »";
}

TPictureOptions PictureOptionsFor(const TExportRequest& Request)
{
  TPictureOptions options = Request.Options;
  options.DeepColour = Request.Kind == TPictureKind::Png16;
  return options;
}

TExportResult ExportFrames(const TExportRequest& Request, const TExportProgress& Progress,
                           const std::function<bool()>& StopAsked)
{
  TExportResult result;
  const int32_t total = static_cast<int32_t>(Request.Rows.size());
  if (total == 0)
    return result;
  // Temporaries written before this moment by a run that is gone are left-overs.
  const timespec started = FileClockNow();

  // A pattern that names no file, or two files alike, stops the export before anything is made;
  // one that reads the frames' times is checked once the stream is open, still before the first
  // file.
  TNamePattern pattern;
  std::vector<std::string> paths;
  std::string refused;
  if (!pattern.Parse(Request.NamePattern, refused) ||
      (!pattern.UsesTime() && !ExportFilePaths(Request, nullptr, paths, refused))) {
    result.Failure = "Exportation impossible : " + refused;
    return result;
  }
  const std::string folder = Request.Folder.empty() ? std::string(".") : Request.Folder;
  if (const int error = MakeFolderPath(folder)) {
    result.Failure = "Impossible de créer le dossier « " + folder + " » : " + SystemErrorText(error);
    return result;
  }
  RemoveStaleTemporaries(folder, started);
  if (!Request.Manifest.empty())
    RemoveStaleTemporaries(ExtractFilePath(Request.Manifest), started);
  std::unique_ptr<TOwnStream> own;
  TVideoStream stream = Request.Stream;
  if (!stream) {
    own = std::make_unique<TOwnStream>(Request.VideoFileName);
    stream = own->Get();
    if (!stream) {
      result.Failure = "Impossible d'ouvrir « " + Request.VideoFileName + " » : " + OpenFailureReasonText(own->Failure());
      return result;
    }
  }
  if (pattern.UsesTime() && !ExportFilePaths(Request, stream, paths, refused)) {
    result.Failure = "Exportation impossible : " + refused;
    return result;
  }
  const bool timed = Request.Provenance || !Request.Manifest.empty();
  // When and where the video was shot, read once for all its stills.
  const TCaptureFacts capture = Request.Provenance ? ReadCaptureFacts(Request.VideoFileName) : TCaptureFacts();
  // Which file each one is once written, by place, to tell ours from another program's; and,
  // for the manifest, what it holds and what the manifest says of it.
  std::vector<TFileIdentity> identities(static_cast<size_t>(total));
  std::vector<TWrittenFile> written(Request.Manifest.empty() ? 0 : static_cast<size_t>(total));
  std::vector<TJob> done(written.size());
  // A key frame is what the list marks: a row the stream's index says a decode can start from.
  const std::vector<int32_t> keys = done.empty() ? std::vector<int32_t>() : GetKeyFrames(stream);

  // One frame getter for the whole export, so that its decoder goes on from one row to the next.
  TFrameGetter getter(stream, Request.StreamShared ? TGetterKind::Own : TGetterKind::Stream);
  getter.SetOptions(PictureOptionsFor(Request));

  // The frames in flight bound the memory whatever the number of rows; how many there are, and
  // how many encoders, follows the cores and what the first frame weighs (see ExportFlight), and
  // they are claimed of the process's memory budget while the export runs.
  TPipeline pipeline;
  MemoryClaim flightMemory;
  std::vector<std::thread> threads;
  const unsigned cores = static_cast<unsigned>(std::max(1, ProcessCores()));
  // The encoders that take threads of their own (WebP, AVIF, JPEG XL) share the cores between
  // the files written at once: all of them for a single file, one each for many.
  const int threadsPerFile = static_cast<int>(cores / std::min<unsigned>(cores, static_cast<unsigned>(total)));
  const auto startEncoders = [&](const QImage& First) {
    AVISTREAMINFOA info {};
    GetVideoStreamInfo(stream, info);
    // The first frame's shape, and no smaller than the stream's own size: later frames may be
    // larger.
    const TFrameShape shape {First.width(), First.height(), First.depth() > 32, First.hasAlphaChannel()};
    const int64_t weight =
      std::max(ExportFrameWeight(shape, Request.Kind, Request.FileOptions.MaxSize),
               ExportFrameWeight({info.rcFrame.right - info.rcFrame.left, info.rcFrame.bottom - info.rcFrame.top,
                                  shape.Deep, shape.Alpha},
                                 Request.Kind, Request.FileOptions.MaxSize));
    const TExportFlight flight =
      ExportFlightFor(ProcessCores(), weight, std::min(UnclaimedMemory(), FramesInFlightShare()));
    flightMemory = MemoryClaim::Take(weight * flight.Frames);
    pipeline.SetCapacity(static_cast<size_t>(flight.Frames));
    for (int i = 0; i < flight.Encoders; ++i)
      threads.emplace_back([&pipeline, &Request, &written, &identities, &capture, threadsPerFile] {
        TJob job;
        bool wanted = false;
        TWriteOptions options = Request.FileOptions;
        options.MayReplace = Request.Replace;
        options.Threads = threadsPerFile;
        while (pipeline.Pop(job, wanted)) {
          options.Metadata.reset();
          if (Request.Provenance)
            options.Metadata = TPictureMetadata {ExtractFileName(Request.VideoFileName), job.Row, job.Time, capture};
          TWrittenFile* facts = written.empty() ? nullptr : &written[static_cast<size_t>(job.Seq)];
          TFileIdentity* identity = &identities[static_cast<size_t>(job.Seq)];
          pipeline.Finish(job, !wanted,
                          wanted ? WriteFrame(job.Path, job.Frame, options, facts, identity) : std::string());
          job = TJob();
        }
      });
  };

  auto keepGoing = [&] {
    if (Progress && !Progress(pipeline.Written(), total)) {
      result.Cancelled = true;
      pipeline.Stop();
    }
    return !result.Cancelled && !pipeline.Failed();
  };
  // Asked while a frame decodes: a stop, or a failure of another frame, gives the frame up.
  const std::function<bool()> giveUp = [&] {
    if (!result.Cancelled && StopAsked && StopAsked()) {
      result.Cancelled = true;
      pipeline.Stop();
    }
    return result.Cancelled || pipeline.Failed();
  };
  for (int32_t seq = 0; seq < total && keepGoing(); ++seq) {
    const int32_t row = Request.Rows[static_cast<size_t>(seq)];
    QImage frame = pipeline.TakeSlot();
    bool read = false;
    bool gaveUp = false;
    try {
      const FrameImageResult got = GetGetterFrame(getter.Get(), frame, row, giveUp);
      gaveUp = got == FrameImageResult::Abandoned;
      read = got == FrameImageResult::Delivered && !frame.isNull();
    } catch (...) {
      read = false;
    }
    if (gaveUp) {
      pipeline.ReturnSlot(QImage());
      break;
    }
    if (!read) {
      pipeline.ReturnSlot(QImage());
      pipeline.FailRead(seq, UnreadableRowText(Request.VideoFileName, row));
      break;
    }
    if (threads.empty())
      startEncoders(frame);
    TJob job {seq, std::move(frame), paths[static_cast<size_t>(seq)], row, -1, -1};
    if (timed)
      job.Time = GetVideoFrameTime(stream, row);
    if (!done.empty()) {
      job.Key = keys.empty() ? -1 : std::binary_search(keys.begin(), keys.end(), row) ? 1 : 0;
      done[static_cast<size_t>(seq)] = TJob {seq, QImage(), job.Path, row, job.Time, job.Key};
    }
    pipeline.Push(std::move(job));
  }
  pipeline.Close();
  for (std::thread& thread : threads)
    thread.join();
  flightMemory.Release();

  // Encoders that were ahead of the first failure wrote files after it: they go, so that what
  // stays is what the message says, every file before the one that failed. A file that is no
  // longer ours (another program put its own under the name) is not touched.
  if (!result.Cancelled && pipeline.Failed())
    for (const int32_t seq : pipeline.WrittenAfter(pipeline.FailedSeq())) {
      RemoveWrittenFile(paths[static_cast<size_t>(seq)], identities[static_cast<size_t>(seq)]);
      pipeline.Unwrite(seq);
    }

  result.Written = pipeline.Written();
  std::string manifestFailure;
  std::vector<int32_t> missing;
  const int32_t last = pipeline.LastWritten(missing);
  if (last >= 0)
    result.LastRow = Request.Rows[static_cast<size_t>(last)];
  for (int32_t seq : missing)
    result.MissingRows.push_back(Request.Rows[static_cast<size_t>(seq)]);
  if (!Request.Manifest.empty()) {
    // The files written, in the request's order, whatever stopped the export: each is whole.
    std::vector<TManifestLine> lines;
    for (size_t seq = 0; seq < written.size(); ++seq) {
      if (!pipeline.WasWritten(static_cast<int32_t>(seq)))
        continue;
      lines.push_back({ExtractFileName(done[seq].Path), done[seq].Row, done[seq].Time, done[seq].Key,
                       written[seq].Width, written[seq].Height, written[seq].Sha256});
      if (seq < Request.ShotEnds.size())
        lines.back().ShotLast = Request.ShotEnds[seq];
    }
    const std::string text = ManifestText(lines, !Request.ShotEnds.empty());
    try {
      ReplaceFileContents(Request.Manifest, text.data(), text.size(), Request.Replace);
    } catch (const TWriteError& error) {
      manifestFailure = error.what();
    } catch (const std::bad_alloc&) {
      manifestFailure = TWriteError(Request.Manifest, SystemErrorText(ENOMEM)).what();
    }
  }
  // A manifest that could not be written is said also after a stop: the files are there, their
  // list is not.
  if (result.Cancelled)
    result.Failure = manifestFailure;
  if (!result.Cancelled) {
    result.Failure = pipeline.Failure();
    if (result.Failure.empty())
      result.Failure = manifestFailure;
    if (Progress && result.Failure.empty())
      Progress(result.Written, total);
  }
  return result;
}
