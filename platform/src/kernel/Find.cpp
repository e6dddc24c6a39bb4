// Directory listings with wildcards, sorted in listing order (see Paths.h).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "kernel/Handles.h"
#include "kernel/Paths.h"

using plat::FindObject;
using plat::HandleAs;
using plat::HandleKind;

// "*.txt" lists "." with mask "*.txt", "Maps\*.dat" lists "Maps", and "/x" lists "/". Every match
// is read and stat'ed now, and FindNextFileA only walks the stored entries.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string whole(pattern);
    size_t cut = whole.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string(".") : whole.substr(0, cut);
    std::string mask = cut == std::string::npos ? whole : whole.substr(cut + 1);
    if (dir.empty()) {
        dir.assign(1, '/');
    }
    std::string native = plat::NativePath(dir.c_str());
    DIR* d = opendir(native.c_str());
    if (d == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FindObject* find = new FindObject();
    while (dirent* e = readdir(d)) {
        // cFileName holds MAX_PATH bytes including the terminator, so longer names are skipped.
        // "." and ".." stay when the mask matches them.
        if (!plat::WildcardMatch(mask.c_str(), e->d_name) || strlen(e->d_name) >= MAX_PATH) {
            continue;
        }
        WIN32_FIND_DATAA entry;
        memset(&entry, 0, sizeof entry);
        strcpy(entry.cFileName, e->d_name);
        struct stat st;
        std::string full = native + "/" + e->d_name;
        if (stat(full.c_str(), &st) == 0) {
            entry.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            entry.nFileSizeLow = static_cast<DWORD>(st.st_size);
            entry.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
        } else {
            // An entry that stat cannot reach is still listed, with size zero.
            entry.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        find->entries.push_back(entry);
    }
    closedir(d);
    // The result does not depend on the order readdir returns.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
                  return plat::ListingLess(a.cFileName, b.cFileName);
              });
    // A handle that is returned therefore always has at least one entry.
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return find;
}

// Entries come out one per call; after the last, ERROR_NO_MORE_FILES is set.
BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    FindObject* find = HandleAs<FindObject>(handle, HandleKind::Find);
    if (find == nullptr || data == nullptr) {
        return FALSE;
    }
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++];
    return TRUE;
}

// This is the only release of a search handle, since CloseHandle refuses it.
BOOL FindClose(HANDLE handle) {
    FindObject* find = HandleAs<FindObject>(handle, HandleKind::Find);
    if (find == nullptr) {
        return FALSE;
    }
    delete find;
    return TRUE;
}
