// Writing a made file whole or not at all: the bytes go under a temporary name beside it and are
// renamed over it, so a failed write never leaves a half file in the data tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace modelwriter {

// False (and nothing left behind) for empty bytes or a failed write or rename.
bool SaveReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace modelwriter
