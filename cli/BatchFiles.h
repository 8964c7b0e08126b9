#pragma once
// The files of one video of a batch: its manifest's name, and whether an earlier run wrote them all.

#include <string>
#include <vector>

// The manifest's name for one video: {nom} and {dossier} in its file name replaced as in the
// names of the files (the video's name part, its folder's name), so that each video of a batch
// gets its own. Anything else as it is.
std::string ManifestPathFor(const std::string& Manifest, const std::string& Video);

// Whether an export of these files is done: every file is there and, when a manifest is asked
// for, it is there too and lists as many files.
bool ExportIsComplete(const std::vector<std::string>& Paths, const std::string& Manifest);
