/*
 * NativePath turns a Windows-style path into one that POSIX calls can open. Backslashes become
 * slashes, and each component that does not exist as written is replaced by a directory entry
 * whose name matches it ignoring case. ListingLess compares names with ASCII letters uppercased
 * and picks among case variants. WildcardMatch matches * and ? against names ignoring case.
 */
#include "kernel/Paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

namespace plat {

namespace {

// lstat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals component ignoring case; the first in listing order
// when several do, so the choice does not depend on the order readdir returns them in.
bool FindInsensitive(const std::string& dir, const std::string& component, std::string* found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return false;
    }
    bool any = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, component.c_str()) != 0) {
            continue;
        }
        if (!any || ListingLess(e->d_name, *found)) {
            *found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

}  // namespace

std::string NativePath(const char* path) {
    if (path == nullptr) {
        return std::string();
    }
    std::string in(path);
    for (char& c : in) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= gives a trailing separator a final empty part, and "/a" gets an empty first part,
    // which marks the path as absolute.
    while (start <= in.size()) {
        size_t slash = in.find('/', start);
        if (slash == std::string::npos) {
            slash = in.size();
        }
        parts.push_back(in.substr(start, slash - start));
        start = slash + 1;
    }
    std::string out;
    bool absolute = !in.empty() && in[0] == '/';
    bool lost = false;  // a component did not exist: the rest is taken as given
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) {
            if (i == 0 && absolute) {
                out = "/";
            }
            continue;  // doubled or trailing separators
        }
        std::string dir = out;
        std::string candidate = out;
        if (!candidate.empty() && candidate.back() != '/') {
            candidate += '/';
        }
        std::string base = candidate;
        candidate += part;
        // With a directory data holding maps, "Data\Maps\x.txt" becomes "data/maps/x.txt"; if
        // x.txt has no match either, it is kept as given. "." and ".." are never looked up.
        if (!lost && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindInsensitive(dir.empty() ? "." : dir, part, &found)) {
                candidate = base + found;
            } else {
                lost = true;
            }
        }
        out = candidate;
    }
    if (out.empty() && absolute) {
        out = "/";
    }
    return out;
}

// Once letters are uppercased, '_' (95) is above 'Z' (90), so "a_b" sorts after "aZ"; a name that
// is a prefix of the other sorts first.
bool ListingLess(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

bool WildcardMatch(const char* pattern, const char* name) {
    // Every name matches, including one without a dot.
    if (std::string(pattern) == "*.*") {
        return true;
    }
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    // After a mismatch that follows a star, the star takes one more name character and matching
    // starts again. "*.txt" against "a.b.txt" fails from the first dot and then matches from the
    // second.
    while (*n != '\0') {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                    std::tolower(static_cast<unsigned char>(*n))) {
            ++p;
            ++n;
        } else if (star != nullptr) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars can match nothing, so "abc*" matches "abc"; an empty name matches only a
    // pattern made of stars.
    while (*p == '*') {
        ++p;
    }
    return *p == '\0';
}

}  // namespace plat
