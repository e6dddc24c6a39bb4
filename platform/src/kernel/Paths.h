// Path translation for the kernel layer: '\' becomes '/', and each component is matched
// without regard to case, because the data was named on a case-insensitive system.
#pragma once
#include <string>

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

// Notes a use of a file in the record tests read (plat::FileUses), while it is on.
void NoteFileUse(const std::string& native, bool found, bool write);

}  // namespace plat
