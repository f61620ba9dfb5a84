// A file replaced whole goes through a file made beside it, in the same
// folder and so on the same file system: the new contents are written
// there, and a rename puts them in place at once. The old file is left as
// it was until then, and for good when the new contents never come whole.
// The saves of TAtomicFileStream and the print jobs into a file share these.
#pragma once

#include <sys/stat.h>

#include <string>

// The file a name leads to, symbolic links followed, so that a link stays a
// link and the file it names is the one replaced (it need not exist yet).
// False, with errno telling why, for a link that cannot be read or a loop.
bool FollowSymbolicLinks(const std::string& path, std::string& file);

// Makes a new, empty file beside target, named after it
// ("<target>.tmp<pid>_<n>"), open for reading and writing: its descriptor,
// with its name in path; -1, with errno telling why, when the folder takes
// no new file. A file that will replace an existing one is made private
// (0600) until it gets that file's owner and mode (GiveOwnerAndMode); a new
// one gets the usual mode of new files.
int CreateFileBeside(const std::string& target, bool replacing, std::string& path);

// Gives the file open on fd the owner (where the process may give it; where
// it may not, the file stays the writer's, as any new file would be) and the
// permissions of the file it replaces, described by replaced. 0, or the
// errno of what failed.
int GiveOwnerAndMode(int fd, const struct stat& replaced);
