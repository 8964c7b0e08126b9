#pragma once
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

// Which file a write left under its name: what a later look at the name is compared with, so that
// a file that another program has put there since is told from ours.
struct TFileIdentity
{
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// Gives the file FileName exactly the Size bytes at Data. The bytes go to a new file in the same
// folder first (a hidden temporary, locked while it is written, see RemoveStaleTemporaries), which
// then takes the place of FileName in one rename: a failure leaves an existing file as it was and
// no partial file behind. An existing file that the user may not write is not replaced. With
// MayReplace false no file is ever replaced, also one that appears while the bytes are written:
// the write then fails with FileAppearedReason. Safe to call from several threads at once. Throws
// TWriteError with the system's reason. Written, when given, gets the file written.
void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size, bool MayReplace = true,
                         TFileIdentity* Written = nullptr);

// The reason of a write without replacing that found a file under its name.
extern const char* const FileAppearedReason;

// Removes the file FileName when it is still the one Identity names; false when it is not or the
// removal failed.
bool RemoveWrittenFile(const std::string& FileName, const TFileIdentity& Identity);

// The ways RenameWithoutReplacing tries, in its order: each one where the filesystem lacks the one before.
enum class TNoReplaceRename
{
  Rename,      // renameat2 with RENAME_NOREPLACE
  Link,        // a hard link to the new name, then the old name removed
  Placeholder, // the new name made exclusively, empty, then replaced by the rename
};

// Renames From to To unless a file or folder is named To: 0, EEXIST when one is, or the errno of
// the failure. Starts with the way First and goes to the next one where the filesystem has no
// such operation.
int RenameWithoutReplacing(const std::string& From, const std::string& To,
                           TNoReplaceRename First = TNoReplaceRename::Rename);

// Now, by the clock that stamps the files written: a file written after it is never stamped
// before it.
timespec FileClockNow();

// Removes from Folder the temporaries of ReplaceFileContents that a program that ended before it
// could remove them (killed, or the machine stopped) left behind: the entries named as it names
// them, regular files of this user last written before Before, that no process holds locked. Any
// other file stays. The number of temporaries removed.
int RemoveStaleTemporaries(const std::string& Folder, const timespec& Before);

// For tests: called before the bytes of each file are written, with the file's name as given; a
// result other than 0 makes that write fail with that errno (ENOSPC as from a full disk). Empty
// for none. Set it while no write is running.
void SetWriteFault(std::function<int(const std::string& FileName)> Fault);
