// The lists of rows that -f takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/RowList.h"

// Runs ParseRowList on a video of 10 frames. The user counts images from 1 and the code counts
// rows from 0, so "5" gives row 4. "1-3,8,2-4" shows the merging: 0-2, 7 and 1-3 overlap and come
// out as 0, 1, 2, 3, 7. "010" is read in base ten and gives row 9.
TEST(RowList, RowListsGiveAscendingRowsEachOnce)
{
  struct Case { const char* text; std::vector<int32_t> rows; };
  const Case cases[] = {
    {"5", {4}},
    {"1,5,9", {0, 4, 8}},
    {"9,1,5", {0, 4, 8}},
    {"3-6", {2, 3, 4, 5}},
    {"1-3,8,2-4", {0, 1, 2, 3, 7}},
    {"7-7", {6}},
    {"010", {9}},
    {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int32_t> rows;
    std::string error;
    EXPECT_TRUE(ParseRowList(c.text, 10, rows, error)) << error;
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(error.empty());
  }
}

// Each refusal must return false and put its reason in the error text. The number with twenty
// digits is too large for a 64-bit integer, yet the message must still quote it as typed.
TEST(RowList, RowListsThatAreNoneOrLeaveTheVideoAreRefusedWithTheReason)
{
  struct Case { const char* text; const char* reason; };
  const Case cases[] = {
    {"", "liste d'images vide ou mal formée"},
    {"1,,2", "liste d'images vide ou mal formée"},
    {"1,", "liste d'images vide ou mal formée"},
    {"x", "« x » n'est pas un numéro d'image"},
    {"ALL", "« ALL » n'est pas un numéro d'image"},
    // A range names the item as written and what is wrong with it.
    {"-3", "« -3 » n'est pas un intervalle d'images : il y manque la première image"},
    {"1-", "« 1- » n'est pas un intervalle d'images : il y manque la dernière image"},
    {"2,5-", "« 5- » n'est pas un intervalle d'images : il y manque la dernière image"},
    {"5-x", "« 5-x » n'est pas un intervalle d'images : « x » n'est pas un numéro d'image"},
    {"1-2-3", "« 1-2-3 » n'est pas un intervalle d'images : un seul tiret entre la première et la dernière image"},
    {"+2", "« +2 » n'est pas un numéro d'image"},
    {" 2", "«  2 » n'est pas un numéro d'image"},
    {"0", "l'image 0 n'existe pas (la liste commence à 1)"},
    {"000", "l'image 000 n'existe pas"},
    {"11", "l'image 11 n'existe pas (la vidéo en a 10)"},
    {"2-11", "l'image 11 n'existe pas (la vidéo en a 10)"},
    {"99999999999999999999", "l'image 99999999999999999999 n'existe pas"},
    {"6-2", "intervalle à l'envers : « 6-2 »"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int32_t> rows {1};
    std::string error;
    EXPECT_FALSE(ParseRowList(c.text, 10, rows, error));
    // The reason is searched for inside the message, so a case may give just the start of a longer
    // text.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::vector<int32_t> rows;
  std::string error;
  // With no frames, a number is refused but "all" succeeds with an empty list, so a caller must be
  // ready for success without any row.
  EXPECT_FALSE(ParseRowList("1", 0, rows, error));
  EXPECT_EQ(error, "la vidéo n'a aucune image");
  EXPECT_TRUE(ParseRowList("all", 0, rows, error));
  EXPECT_TRUE(rows.empty());
}
