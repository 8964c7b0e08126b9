#pragma once
#include <stdexcept>
#include <string>

// A picture file that could not be written. what() is the sentence shown to the user:
// "Impossible d'enregistrer « <file> » : <reason>".
class TWriteError : public std::runtime_error
{
public:
  TWriteError(const std::string& FileName, const std::string& Reason);
  const std::string& FileName() const { return FFileName; }
  const std::string& Reason() const { return FReason; }

private:
  std::string FFileName;
  std::string FReason;
};

// The French text of a system error number (errno), as the user reads it.
std::string SystemErrorText(int ErrorNumber);
