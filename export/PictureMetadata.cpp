/*
 * Turns a still's origin into text for the picture file. MetadataTexts decides which entries exist
 * and in what order, and the comment and the description only join its pairs differently, so an
 * entry added there appears in both.
 */
#include "export/PictureMetadata.h"

#include <QString>

#include "video/TimeText.h"

#ifndef STILLCUT_FILE_VERSION
// Used when the build defines no version; the name then reads "Stillcut 0".
#define STILLCUT_FILE_VERSION "0"
#endif

std::string ProgramNameAndVersion()
{
  return std::string("Stillcut ") + STILLCUT_FILE_VERSION;
}

std::string ValidUtf8(const std::string& Text)
{
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toStdString();
}

std::vector<std::pair<std::string, std::string>> MetadataTexts(const TPictureMetadata& Metadata)
{
  std::vector<std::pair<std::string, std::string>> texts = {
      {"Software", ProgramNameAndVersion()},
      {"Video", ValidUtf8(Metadata.Video)},
  };
  // Row 0 is a real frame, written as 1; only a negative row leaves the entry out.
  if (Metadata.Row >= 0)
    texts.emplace_back("Frame", std::to_string(int64_t {Metadata.Row} + 1));
  if (Metadata.Time >= 0)
    texts.emplace_back("Time", FrameTimeText(Metadata.Time));
  return texts;
}

std::string MetadataComment(const TPictureMetadata& Metadata)
{
  std::string comment;
  for (const auto& [key, value] : MetadataTexts(Metadata)) {
    if (!comment.empty())
      comment += '\n';
    comment += key + ": " + value;
  }
  return comment;
}

std::string MetadataDescription(const TPictureMetadata& Metadata)
{
  std::string description;
  for (const auto& [key, value] : MetadataTexts(Metadata)) {
    // Skipped before the separator test, so the description never starts with "; ".
    if (key == "Software")
      continue;
    if (!description.empty())
      description += "; ";
    description += key + ": " + value;
  }
  return description;
}
