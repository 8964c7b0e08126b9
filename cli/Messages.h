#pragma once
// How stillcut-export says what went wrong: each message on standard error after the program's
// name.

#include <iosfwd>
#include <string>

// The name each message starts with.
extern const char* const Program;

// Reason as it reads after the program's name: a sentence's capital made lower case ("Impossible
// de lire ..." gives "impossible de lire ..."), an acronym left as it is.
std::string AfterProgramName(std::string Reason);

// Writes a usage error and the hint to -h on Err; returns the exit status 2.
int UsageError(std::ostream& Err, const std::string& Reason);

// Writes a failure after the program's name on Err; returns the exit status 1.
int Failure(std::ostream& Err, const std::string& Reason);
