/*
 * Lays video frames out as a grid of labelled tiles under a text header and writes the grid as one
 * picture. ExportContactSheet settles the path and the stream, reads and shrinks the frames one by
 * one, then has DrawContactSheet paint them where ContactSheetLayout says. SpreadRows and
 * SheetHeaderOf produce the rows and the header that a caller passes in. A layout with an empty
 * Size means the sheet is refused, which travels up as a null picture and then as a failure text.
 * The layout measures fonts, so Qt's application object must exist first.
 */
#include "export/ContactSheet.h"

#include <QFontMetrics>
#include <QPainter>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "export/ExportNames.h"
#include "export/PictureFile.h"
#include "export/ScaleToFit.h"
#include "export/WriteError.h"
#include "fileinfo/PictureTexts.h"
#include "fileinfo/StatusTexts.h"
#include "platform/fonts/Fonts.h"
#include "engine/FileOnlyOpen.h"
#include "platform/paths/Paths.h"
#include "video/FrameGetter.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"

namespace {

// The sheet's measures, in pixels, at every tile width: read at 240, still at 120.
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kTitlePixels = 17;
constexpr int kFactsPixels = 13;
constexpr int kLabelPixels = 13;

QFont SheetFont(int Pixels, bool Bold = false)
{
  QFont font = WindowFont();
  font.setPixelSize(Pixels);
  font.setBold(Bold);
  return font;
}

int HeaderHeight()
{
  // The title line, 4 pixels, the facts line: DrawContactSheet places the facts with the same 4,
  // so the two must change together.
  return QFontMetrics(SheetFont(kTitlePixels, true)).height() + 4 + QFontMetrics(SheetFont(kFactsPixels)).height();
}

// "Durée 00:02:00.000 · 1920x1080 · h264 · 45,8 Mo", the facts that are known.
QString FactsText(const TSheetHeader& Header)
{
  QStringList facts;
  // A length of 0 is known and shown; only a negative one is left out.
  if (Header.Duration >= 0)
    facts << QStringLiteral("Durée ") + QString::fromStdString(FrameTimeText(Header.Duration));
  if (!Header.FrameSize.empty())
    facts << QString::fromStdString(Header.FrameSize);
  if (!Header.Codec.empty())
    facts << QString::fromStdString(Header.Codec);
  if (Header.FileSize >= 0)
    facts << QString::fromStdString(FileSizePanelText(Header.FileSize));
  return facts.join(QStringLiteral(" · "));
}

// The codec of the file's first video stream as FFmpeg names it, read from the container's
// header alone.
std::string CodecOf(const std::string& FileName)
{
  // Opened as the engine opens videos: a file may name other files or addresses to read.
  const FormatContextPtr context = OpenFileOnly(FileName, false);
  if (!context)
    return {};
  std::string name;
  for (unsigned k = 0; k < context->nb_streams; ++k)
    if (context->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      name = avcodec_get_name(context->streams[k]->codecpar->codec_id);
      break;
    }
  // FFmpeg names an unidentified codec "none"; as an empty text it is left out of the facts.
  return name == "none" ? std::string() : name;
}

// A stream the sheet opened itself, closed on every way out.
struct TSheetStream
{
  // Stays null when the caller lends its stream, so a borrowed stream is never closed here.
  TVideoStream Stream = nullptr;
  ~TSheetStream() { CloseVideoStream(Stream); }
};

} // namespace

QRect TSheetLayout::Tile(int K) const
{
  // A layout that was never computed has 0 columns, which would divide by zero below.
  if (Columns <= 0)
    return {};
  const int column = K % Columns, line = K / Columns;
  return QRect(kMargin + column * (TileSize.width() + kGap),
               Header.bottom() + 1 + kMargin + line * (TileSize.height() + kGap), TileSize.width(),
               TileSize.height());
}

TSheetLayout ContactSheetLayout(int Columns, int Tiles, QSize FrameSize, int TileWidth)
{
  TSheetLayout layout;
  layout.Columns = std::max(1, Columns);
  // Rounded up, so a last line may be partly filled: 10 tiles in 4 columns make (10 + 3) / 4 = 3
  // lines. No tiles still make one line.
  layout.Lines = std::max(1, (Tiles + layout.Columns - 1) / layout.Columns);
  // Rounded to the nearest pixel and at least 1: a 1080x1920 frame at width 240 gives 426.67, so
  // 427. Without a frame size the tile is 16:9, 240x135.
  const int tileHeight = FrameSize.width() > 0 && FrameSize.height() > 0
                             ? std::max<int>(1, static_cast<int>((int64_t {TileWidth} * FrameSize.height() +
                                                                  FrameSize.width() / 2) / FrameSize.width()))
                             : TileWidth * 9 / 16;
  layout.TileSize = QSize(TileWidth, tileHeight);
  // Summed in 64 bits, as many columns of wide tiles can pass an int. Four columns of 240 make 20
  // + 960 + 18 = 998.
  const int64_t width = 2 * kMargin + int64_t {layout.Columns} * TileWidth + int64_t {layout.Columns - 1} * kGap;
  layout.Header = QRect(kMargin, kMargin, static_cast<int>(std::min<int64_t>(width, INT32_MAX)) - 2 * kMargin,
                        HeaderHeight());
  const int64_t height = kMargin + HeaderHeight() + kMargin + int64_t {layout.Lines} * tileHeight +
                         int64_t {layout.Lines - 1} * kGap + kMargin;
  // Each side has its own limit besides the pixel count: 998x40000 is only 40 million pixels, yet
  // its height refuses it. Size then stays empty while the other fields are filled in.
  if (width * height <= kMaxSheetPixels && width < 32768 && height < 32768)
    layout.Size = QSize(static_cast<int>(width), static_cast<int>(height));
  return layout;
}

QImage DrawContactSheet(const TSheetHeader& Header, const std::vector<TSheetTile>& Tiles, int Columns, int TileWidth,
                        QSize FrameSize)
{
  QSize frameSize = FrameSize;
  // A size given by the caller wins, since the pictures may already be shrunk and their rounded
  // sizes would bend the aspect a little. Otherwise the first tile that has a picture decides.
  for (const TSheetTile& tile : Tiles)
    if (frameSize.isEmpty() && !tile.Picture.isNull()) {
      frameSize = tile.Picture.size();
      break;
    }
  const TSheetLayout layout = ContactSheetLayout(Columns, static_cast<int>(Tiles.size()), frameSize, TileWidth);
  if (layout.Size.isEmpty())
    return {};
  QImage sheet(layout.Size, QImage::Format_RGB32);
  if (sheet.isNull())
    return {};
  // A new QImage's pixels are uninitialised, so the whole sheet is filled before anything is
  // drawn.
  sheet.fill(QColor(250, 250, 250));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // The header: the name, then the facts, each cut with an ellipsis to the sheet's width.
  const QFont title = SheetFont(kTitlePixels, true), facts = SheetFont(kFactsPixels);
  const QFontMetrics titleMetrics(title), factsMetrics(facts);
  painter.setPen(QColor(20, 20, 20));
  painter.setFont(title);
  painter.drawText(QRect(layout.Header.left(), layout.Header.top(), layout.Header.width(), titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(QString::fromStdString(ValidUtf8(Header.FileName)), Qt::ElideMiddle,
                                           layout.Header.width()));
  painter.setFont(facts);
  painter.setPen(QColor(70, 70, 70));
  painter.drawText(QRect(layout.Header.left(), layout.Header.top() + titleMetrics.height() + 4, layout.Header.width(),
                         factsMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   factsMetrics.elidedText(FactsText(Header), Qt::ElideRight, layout.Header.width()));

  const QFont label = SheetFont(kLabelPixels);
  const QFontMetrics labelMetrics(label);
  painter.setFont(label);
  for (size_t k = 0; k < Tiles.size(); ++k) {
    const QRect place = layout.Tile(static_cast<int>(k));
    // The black stays visible as bars beside a frame of another shape, and as the whole tile where
    // there is no picture.
    painter.fillRect(place, Qt::black);
    const QImage& picture = Tiles[k].Picture;
    if (!picture.isNull()) {
      // A frame of another shape than the first fits inside its place, centred.
      const QSize fitted = picture.size().scaled(place.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
      const QImage scaled = ScalePicture(picture, fitted);
      if (!scaled.isNull())
        painter.drawImage(QPoint(place.left() + (place.width() - fitted.width()) / 2,
                                 place.top() + (place.height() - fitted.height()) / 2),
                          scaled);
    }
    // Only the label is skipped; the picture is already drawn.
    if (Tiles[k].Time < 0)
      continue;
    const QString text = QString::fromStdString(FrameTimeText(Tiles[k].Time));
    // On a tile lower than a line of text the band shrinks to the tile, so it never covers the
    // tile above.
    const int bandHeight = std::min(place.height(), labelMetrics.height() + 4);
    const QRect band(place.left(), place.bottom() + 1 - bandHeight, place.width(), bandHeight);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    // Cut on the left when too long, which keeps the end of the time, the part that differs
    // between close frames. The 8 is the two 4-pixel insets.
    painter.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                     labelMetrics.elidedText(text, Qt::ElideLeft, band.width() - 8));
  }
  // The painter must let go of the sheet before it is returned, as its own destructor would run
  // only afterwards.
  painter.end();
  return sheet;
}

std::vector<int32_t> SpreadRows(int32_t Count, int Tiles, int64_t Duration,
                                const std::function<int64_t(int32_t)>& StartOf)
{
  std::vector<int32_t> rows;
  if (Count <= 0 || Tiles <= 0)
    return rows;
  for (int k = 0; k < Tiles; ++k) {
    int32_t row = -1;
    // Aims at the middle of each of Tiles equal spans, so neither the very start nor the very end
    // is picked: 12 seconds over 4 tiles gives 1.5, 4.5, 7.5 and 10.5 s. The product is taken in
    // 128 bits because a long duration times 2k + 1 may not fit 64.
    if (Duration >= 0) {
      // (k + 0.5) x Duration / Tiles, exactly: twice over, so that no half is lost.
      const int64_t at = static_cast<int64_t>((static_cast<__int128>(2 * k + 1) * Duration) / (2 * Tiles));
      row = FindFrameAt(Count, at, StartOf);
    }
    // Reached when the duration is unknown or no row was found for the time. 10 frames over 4
    // tiles give rows 1, 3, 6 and 8.
    if (row < 0)
      row = static_cast<int32_t>((int64_t {2 * k + 1} * Count) / (2 * Tiles));
    row = std::clamp(row, 0, Count - 1);
    // Keeps the rows strictly ascending, so a short video yields fewer rows than tiles: 3 frames
    // over 5 tiles compute 0, 0, 1, 2, 2 and return 0, 1, 2.
    if (rows.empty() || row > rows.back())
      rows.push_back(row);
  }
  return rows;
}

std::string ContactSheetPath(const TExportRequest& Request)
{
  TNamePattern pattern;
  std::string error;
  // The empty path is the signal that ExportContactSheet turns into a message quoting the pattern.
  if (!pattern.Parse(Request.NamePattern, error))
    return {};
  TNameFields fields;
  fields.Video = Request.VideoFileName;
  fields.Folder = VideoFolderName(Request.VideoFileName);
  std::string folder = Request.Folder.empty() ? std::string(".") : Request.Folder;
  if (folder.back() != '/')
    folder += '/';
  return folder + pattern.ApplyForVideo(fields, "planche") + PictureKindExtension(Request.Kind);
}

TSheetHeader SheetHeaderOf(const std::string& FileName, TVideoStream Stream)
{
  TSheetHeader header;
  header.FileName = ExtractFileName(FileName);
  header.Duration = GetVideoDuration(Stream);
  TStreamPicture picture;
  if (GetStreamPicture(Stream, picture))
    header.FrameSize = DisplaySizeText(picture);
  // FileName is opened again here and its size read below, so it must be a path that leads to the
  // file, not the bare name. What cannot be read keeps its "unknown" default.
  header.Codec = CodecOf(FileName);
  struct stat facts {};
  if (::stat(FileName.c_str(), &facts) == 0)
    header.FileSize = facts.st_size;
  return header;
}

TExportResult ExportContactSheet(const TExportRequest& Request, int Columns, int TileWidth, const TSheetHeader& Header,
                                 const TExportProgress& Progress, const std::string& Path)
{
  TExportResult result;
  const std::string path = Path.empty() ? ContactSheetPath(Request) : Path;
  if (path.empty()) {
    result.Failure = "Exportation impossible : le modèle de nom « " + Request.NamePattern + " » n'en est pas un";
    return result;
  }
  std::string refused;
  // The name is checked before the video is opened, so a bad one costs no decoding.
  if (!CheckFileNames({ExtractFileName(path)}, refused)) {
    result.Failure = "Exportation impossible : " + refused;
    return result;
  }
  // Declared before the getter so that it is destroyed after it: the stream must outlive the
  // getter reading from it.
  TSheetStream own;
  TVideoStream stream = Request.Stream;
  if (!stream) {
    try {
      own.Stream = OpenVideoStream(Request.VideoFileName);
    } catch (const std::exception&) {
      // A thrown error and a null stream end in the same failure text below.
      own.Stream = nullptr;
    }
    stream = own.Stream;
  }
  if (!stream) {
    result.Failure = "Impossible d'ouvrir « " + Request.VideoFileName + " »";
    return result;
  }
  TFrameGetter getter(stream, Request.StreamShared ? TGetterKind::Own : TGetterKind::Stream);
  getter.SetOptions(PictureOptionsFor(Request));

  const int32_t total = static_cast<int32_t>(Request.Rows.size());
  std::vector<TSheetTile> tiles;
  tiles.reserve(Request.Rows.size());
  // The first frame's own size shapes the tiles, before it is made small.
  QSize frameSize;
  for (const int32_t row : Request.Rows) {
    // Asked before each read with the number already done: 12 rows report 0 to 11 here, and 12
    // after the loop.
    if (Progress && !Progress(static_cast<int32_t>(tiles.size()), total)) {
      result.Cancelled = true;
      return result;
    }
    TSheetTile tile;
    bool read = false;
    try {
      read = GetGetterFrame(getter.Get(), tile.Picture, row) == FrameImageResult::Delivered && !tile.Picture.isNull();
    } catch (const std::exception&) {
      read = false;
    }
    // One unreadable row fails the whole sheet; no gap is left in its place.
    if (!read) {
      result.Failure = UnreadableRowText(Request.VideoFileName, row);
      return result;
    }
    if (frameSize.isEmpty())
      frameSize = tile.Picture.size();
    // Only the tile's size is kept: a long list of large frames would fill the memory.
    const QSize small = tile.Picture.size().scaled(QSize(TileWidth, 1 << 20), Qt::KeepAspectRatio);
    // The height bound of 1 << 20 is far above usual frames, so the width decides: 1920x1080
    // becomes 240x135. A narrower frame is kept as it is and enlarged when drawn.
    if (small.width() < tile.Picture.width())
      tile.Picture = ScalePicture(tile.Picture, small.expandedTo(QSize(1, 1)));
    tile.Time = GetVideoFrameTime(stream, row);
    tiles.push_back(std::move(tile));
  }
  // The last chance to cancel, with nothing yet created on disk.
  if (Progress && !Progress(total, total)) {
    result.Cancelled = true;
    return result;
  }
  const QImage sheet = DrawContactSheet(Header, tiles, Columns, TileWidth, frameSize);
  if (sheet.isNull()) {
    result.Failure = TWriteError(path, "la planche serait trop grande").what();
    return result;
  }
  const std::string folder = ExtractFilePath(path);
  // Made only once the sheet is drawn, so a cancelled or failed run leaves no new folder behind.
  if (const int error = MakeFolderPath(folder.empty() ? std::string(".") : folder)) {
    result.Failure = "Impossible de créer le dossier « " + folder + " » : " + SystemErrorText(error);
    return result;
  }
  TWriteOptions options = Request.FileOptions;
  // The tiles have their width already: the sheet is written as drawn.
  options.MaxSize = TMaxSize();
  options.MayReplace = Request.Replace;
  // The sheet belongs to no single frame, so both numbers after the video's name are -1.
  if (Request.Provenance)
    options.Metadata = TPictureMetadata {ExtractFileName(Request.VideoFileName), -1, -1};
  std::string failure;
  // A refusal that comes without a text is reported as an unknown file type.
  if (!WritePictureFile(path, sheet, options, failure)) {
    result.Failure = failure.empty() ? TWriteError(path, "type de fichier inconnu").what() : failure;
    return result;
  }
  result.Written = 1;
  return result;
}
