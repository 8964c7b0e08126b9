#include "cli/RowList.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// A number of at most Count written in the list's way: digits only, no sign, no spaces. A negative
// Count checks the form and that the number is not 0. Item is the list's item that holds Text, named
// in the reason when Text is not a number.
bool ReadRowNumber(const std::string& Text, const std::string& Item, int32_t Count, int32_t& Number, std::string& Error)
{
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) {
    if (Text == Item)
      Error = "« " + Text + " » n'est pas un numéro d'image";
    else if (Text.empty())
      Error = "« " + Item + " » n'est pas un intervalle d'images : il y manque " +
              (Item.front() == '-' ? "la première image" : "la dernière image");
    else
      Error = "« " + Item + " » n'est pas un intervalle d'images : « " + Text + " » n'est pas un numéro d'image";
    return false;
  }
  const std::string digits = Text.substr(std::min(Text.find_first_not_of('0'), Text.size() - 1));
  if (digits == "0") {
    Error = "l'image " + Text + " n'existe pas (la liste commence à 1)";
    return false;
  }
  if (Count < 0) {
    Number = digits.size() > 10 ? INT32_MAX : static_cast<int32_t>(std::min<long long>(std::stoll(digits), INT32_MAX));
    return true;
  }
  if (digits.size() > 10 || std::stoll(digits) > Count) {
    Error = Count > 0 ? "l'image " + Text + " n'existe pas (la vidéo en a " + std::to_string(Count) + ")"
                      : "la vidéo n'a aucune image";
    return false;
  }
  Number = static_cast<int32_t>(std::stoll(digits));
  return true;
}

// The list's items as ranges of numbers, in the list's order. A negative Count checks the form
// alone: any number from 1 up is taken.
bool ParseRanges(const std::string& Text, int32_t Count, std::vector<std::pair<int32_t, int32_t>>& ranges,
                 std::string& Error)
{
  size_t at = 0;
  while (true) {
    const size_t comma = Text.find(',', at);
    const std::string item = Text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.empty()) {
      Error = "liste d'images vide ou mal formée : « " + Text + " »";
      return false;
    }
    const size_t dash = item.find('-');
    if (dash != std::string::npos && item.find('-', dash + 1) != std::string::npos) {
      Error = "« " + item + " » n'est pas un intervalle d'images : un seul tiret entre la première et la dernière image";
      return false;
    }
    int32_t first = 0;
    if (!ReadRowNumber(item.substr(0, dash), item, Count, first, Error))
      return false;
    int32_t last = first;
    if (dash != std::string::npos) {
      if (!ReadRowNumber(item.substr(dash + 1), item, Count, last, Error))
        return false;
      if (last < first) {
        Error = "intervalle à l'envers : « " + item + " »";
        return false;
      }
    }
    ranges.emplace_back(first - 1, last - 1);
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  return true;
}

} // namespace

bool RowListIsWellFormed(const std::string& Text, std::string& Error)
{
  std::vector<std::pair<int32_t, int32_t>> ranges;
  Error.clear();
  return Text == "all" || ParseRanges(Text, -1, ranges, Error);
}

bool ParseRowList(const std::string& Text, int32_t Count, std::vector<int32_t>& Rows, std::string& Error)
{
  Rows.clear();
  Error.clear();
  if (Text == "all") {
    for (int32_t row = 0; row < Count; ++row)
      Rows.push_back(row);
    return true;
  }
  // Ranges first: the list's rows, not the video's, set what this costs.
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!ParseRanges(Text, Count, ranges, Error))
    return false;
  std::sort(ranges.begin(), ranges.end());
  int64_t next = 0; // the first row not yet taken
  for (const auto& [first, last] : ranges) {
    for (int64_t row = std::max<int64_t>(first, next); row <= last; ++row)
      Rows.push_back(static_cast<int32_t>(row));
    next = std::max<int64_t>(next, int64_t {last} + 1);
  }
  return true;
}
