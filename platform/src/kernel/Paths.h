// Path translation for the kernel layer: '\' becomes '/', and each component is matched
// without regard to case, because the data was named on a case-insensitive system. Every reader
// of a data file opens it here, as a regular file only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The native path for a Windows-shaped one: separators turned, each existing component
// resolved to the spelling on disk (exact match first, then a case-insensitive scan of its
// directory). Components that do not exist keep the spelling given, so new files are created
// as named.
std::string NativePath(const char* path);

// Listing order: names compared code unit by code unit after mapping a-z to A-Z, so '_' sorts
// after letters (the order the data's original file system listed it in).
bool ListingLess(const std::string& a, const std::string& b);

// Case-insensitive wildcard match of one file name against a pattern with '*' and '?'.
// "*.*" matches every name, also names without a dot.
bool WildcardMatch(const char* pattern, const char* name);

// Opens a native path as open(2) with `flags` (O_CLOEXEC and O_NOCTTY added), but a regular file
// only, and never waiting: a FIFO, device, socket or folder put where a data file should be would
// block the open or the reads forever, so it is refused before either. Returns the descriptor in
// blocking mode, with the file's size in *bytes when asked; or -1 with errno set, EPERM for a path
// that is there but no regular file.
int OpenRegularFile(const std::string& native, int flags, uint64_t* bytes = nullptr);

// Reads the whole of a regular file (opened as above, its use noted) of at most `limit` bytes. A
// longer one is refused by its size before a byte is read, so a sparse file that claims a
// gigabyte costs nothing; one that grows past the limit meanwhile is refused too. `bytes` is
// empty on every refusal.
enum class FileRead { Read, Missing, NotRegular, TooLarge, Unreadable };
FileRead ReadRegularFile(const std::string& native, uint64_t limit, std::vector<unsigned char>& bytes);

// Notes a use of a file in the record tests read (plat::FileUses), while it is on.
void NoteFileUse(const std::string& native, bool found, bool write);

}  // namespace plat
