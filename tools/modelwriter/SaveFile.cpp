/*
 * Writes the bytes under the path plus ".tmp" and renames that file over the path only after a
 * successful flush; on a failed write or rename the temporary is removed and false comes back, and
 * empty bytes fail before anything is created.
 */
#include "tools/modelwriter/SaveFile.h"

#include <fstream>
#include <system_error>

namespace modelwriter {

bool SaveReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return false;
    }
    const std::filesystem::path temporary = path.string() + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written = static_cast<bool>(out.flush());
    }
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, path, error);
    }
    if (!written || error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace modelwriter
