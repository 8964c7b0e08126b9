// The save command's pure parts: the proposed name and the extension completion.
#include <gtest/gtest.h>

#include <climits>

#include "export/SaveCommand.h"

namespace {

struct ProposalCase
{
  const char* video;
  int32_t count;
  const char* proposed;
};

// The count is written over the right end of the name followed by "_00000", so five digits or
// fewer keep the underscore and longer counts eat into the name. For clip, 42 gives clip_00042,
// while 1234567 covers seven of the ten characters of clip_00000 and leaves cli1234567.
TEST(SaveCommand, ProposedNameNumbersTheVideosNameFromTheRight)
{
  // The folder and the last extension go first, and a dot in a folder's name counts for nothing.
  // Digits replace characters, not bytes: eight of them leave the whole é of été. INT32_MIN has
  // ten digits, which cover all of clip_00000, and its sign is dropped.
  const ProposalCase cases[] = {
    {"/videos/clip.avi", 1, "clip_00001"},
    {"/videos/clip.avi", 3, "clip_00003"},
    {"/videos/clip.avi", 42, "clip_00042"},
    {"/videos/clip.avi", 99999, "clip_99999"},
    {"/videos/clip.avi", 123456, "clip123456"},
    {"/videos/clip.avi", 1234567, "cli1234567"},
    {"/videos/my.clip.avi", 7, "my.clip_00007"},
    {"/videos/a.avi", 1234567, "1234567"},
    {"/videos/a.avi", 0, "a_00000"},
    {"/vid.eos/clip", 2, "clip_00002"},
    {"clip.avi", 5, "clip_00005"},
    {"", 1, "_00001"},
    {"/videos/été.avi", 12345678, "é12345678"},
    {"/videos/clip.avi", INT32_MIN, "2147483648"},
  };
  for (const ProposalCase& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " " + std::to_string(c.count));
    EXPECT_EQ(ProposedSaveName(c.video, c.count), c.proposed);
  }
}

struct CompletionCase
{
  const char* chosen;
  // Counted from 1, in the order of the dialog's entries; 0 and 8 stand for no entry and leave the
  // name as it is.
  int filterIndex;
  const char* completed;
};

// Which extensions count as already complete depends on the entry. Under 1 and 2 only JPEG and BMP
// names are kept, so name.png becomes name.png.jpg; under 3 and 4 PNG names are kept too. A kept
// name may disagree with the entry: name.BMP stays under the JPEG one.
TEST(SaveCommand, CompletionAppendsTheChosenFiltersExtensionToNamesOfNoPictureKind)
{
  const CompletionCase cases[] = {
    {"/x/clip_00001", 1, "/x/clip_00001.jpg"},
    {"/x/clip_00001", 2, "/x/clip_00001.bmp"},
    {"/x/clip_00001", 3, "/x/clip_00001.png"},
    {"/x/clip_00001", 4, "/x/clip_00001.png"}, // PNG 16 bits
    {"/x/clip_00001", 5, "/x/clip_00001.webp"},
    {"/x/clip_00001", 6, "/x/clip_00001.avif"},
    {"/x/clip_00001", 7, "/x/clip_00001.jxl"},
    {"/x/clip_00001", 8, "/x/clip_00001"},
    // Under the WebP, AVIF and JPEG XL entries a name of any picture kind is kept; under the first
    // four, their names are completed as every name of no kind of theirs always was.
    {"/x/name.webp", 5, "/x/name.webp"},
    {"/x/name.JXL", 7, "/x/name.JXL"},
    {"/x/name.avif", 5, "/x/name.avif"},
    {"/x/name.png", 6, "/x/name.png"},
    {"/x/name.jpg", 7, "/x/name.jpg"},
    {"/x/name.webp", 1, "/x/name.webp.jpg"},
    {"/x/name.webp", 3, "/x/name.webp.png"},
    {"/x/name.avif", 4, "/x/name.avif.png"},
    {"/x/name.jxl", 2, "/x/name.jxl.bmp"},
    {"/x/name.png", 4, "/x/name.png"},
    {"/x/name.jpg", 4, "/x/name.jpg"},
    {"/x/name.png", 3, "/x/name.png"},
    {"/x/name.PNG", 3, "/x/name.PNG"},
    {"/x/name.jpg", 3, "/x/name.jpg"},
    {"/x/name.bmp", 3, "/x/name.bmp"},
    {"/x/clip_00001", 0, "/x/clip_00001"},
    {"/x/my.clip_00007", 1, "/x/my.clip_00007.jpg"},
    {"/x/name.png", 1, "/x/name.png.jpg"},
    {"/x/name.png", 2, "/x/name.png.bmp"},
    {"/x/name.", 2, "/x/name..bmp"},
    {"/x/name.BMP", 1, "/x/name.BMP"},
    {"/x/name.jpeg", 2, "/x/name.jpeg"},
    {"/x/name.Jpg", 2, "/x/name.Jpg"},
    {"/x.jpg/name", 2, "/x.jpg/name.bmp"},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " " + std::to_string(c.filterIndex));
    EXPECT_EQ(CompleteExtension(c.chosen, c.filterIndex), c.completed);
  }
}

TEST(SaveCommand, EachFilterEntryNamesItsKindOfFile)
{
  // Indexed by the filter's position, so the loop below must end at the table's last index, 8.
  // Both ends, 0 and 8, lie outside the entries and give None.
  const TPictureKind kinds[] = {TPictureKind::None, TPictureKind::Jpeg, TPictureKind::Bmp,  TPictureKind::Png,
                                TPictureKind::Png16, TPictureKind::Webp, TPictureKind::Avif, TPictureKind::Jxl,
                                TPictureKind::None};
  for (int index = 0; index <= 8; ++index)
    EXPECT_EQ(FilterKind(index), kinds[index]) << index;
  // Checked apart from the loop, as a negative index has no place in the table.
  EXPECT_EQ(FilterKind(-1), TPictureKind::None);
  EXPECT_EQ(FilterKind(kPng16FilterIndex), TPictureKind::Png16);
}

} // namespace
