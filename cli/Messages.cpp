/*
 * Formats error messages and pairs them with exit statuses; only failures pass through
 * AfterProgramName, while a usage reason is written as given.
 */
#include "cli/Messages.h"

#include <ostream>

const char* const Program = "stillcut-export";

std::string AfterProgramName(std::string Reason)
{
  // The second byte decides: "Im" is lowered, "AVI" stays.
  if (Reason.size() >= 2 && Reason[0] >= 'A' && Reason[0] <= 'Z' && !(Reason[1] >= 'A' && Reason[1] <= 'Z'))
    Reason[0] = static_cast<char>(Reason[0] - 'A' + 'a');
  return Reason;
}

int UsageError(std::ostream& Err, const std::string& Reason)
{
  Err << Program << " : " << Reason << "\nEssayez « " << Program << " -h ».\n";
  return 2;
}

int Failure(std::ostream& Err, const std::string& Reason)
{
  Err << Program << " : " << AfterProgramName(Reason) << '\n';
  return 1;
}
