/*
 * Opens a file, records its size, checks the u16 magic and reads the version, then walks the id
 * and size cookies after the header into a list of chunk bounds. Entering a chunk seeks to its
 * body and sets the end that Holds checks against. Open must succeed before the other calls;
 * Close, also run by Open and the destructor, resets file, size and chunk end.
 */
#include "game/common/CChunkReader.h"

#include "game/common/BinaryFile.h"

namespace {

// Magic plus version, so the first cookie starts at offset 4.
const uint32_t kHeaderSize = 4;
// A cookie is the u32 id followed by the u32 size.
const uint32_t kCookieSize = 8;

}  // namespace

CChunkReader::CChunkReader() : m_pFile(nullptr), m_uSize(0), m_uChunkEnd(0) {}

CChunkReader::~CChunkReader() { Close(); }

bool CChunkReader::Open(const std::string& path) {
    Close();
    m_pFile = BinaryFileOpen(path.c_str(), "rb");
    if (m_pFile == nullptr) {
        return false;
    }
    // Seeking to the end (whence 2) and asking Tell gives the size; then back to the start (whence
    // 0).
    if (!BinaryFileSeek(m_pFile, 0, 2)) {
        Close();
        return false;
    }
    m_uSize = BinaryFileTell(m_pFile);
    // Offsets are seeked as signed 32-bit values.
    if (m_uSize > 0x7FFFFFFFu || !BinaryFileSeek(m_pFile, 0, 0)) {
        Close();
        return false;
    }
    return true;
}

void CChunkReader::Close() {
    BinaryFileClose(m_pFile);
    m_pFile = nullptr;
    m_uSize = 0;
    m_uChunkEnd = 0;
}

bool CChunkReader::ReadHeader(uint16_t magic, uint16_t* version) {
    uint16_t stored = 0;
    uint16_t storedVersion = 0;
    if (m_pFile == nullptr || !BinaryFileSeek(m_pFile, 0, 0) || !ReadU16BE(m_pFile, &stored) || stored != magic ||
        !ReadU16BE(m_pFile, &storedVersion)) {
        return false;
    }
    *version = storedVersion;
    return true;
}

CChunkReader::Walk CChunkReader::ReadChunks(std::vector<Chunk>* chunks, BodyLength bodyLength) {
    // 64-bit sums keep a huge stored size from wrapping: body 12 plus size 0xFFFFFFFF stays above
    // any file size, so it is reported as past the end.
    uint64_t position = kHeaderSize;
    if (m_pFile == nullptr || !BinaryFileSeek(m_pFile, static_cast<int32_t>(position), 0)) {
        return kWalkBadCookie;
    }
    bool anyChunk = false;
    for (;;) {
        if (position >= m_uSize) {
            // A file that ends right after its header is empty, not cut short.
            return anyChunk ? kWalkNoEndMarker : kWalkComplete;
        }
        uint32_t id = 0;
        if (!ReadU32BE(m_pFile, &id)) {
            return kWalkBadCookie;
        }
        // Exactly four bytes were left for this id, so only the end marker may stand there.
        if (position + 4 == m_uSize) {
            return id == kEndMarker ? kWalkComplete : kWalkBadCookie;
        }
        uint32_t size = 0;
        if (!ReadU32BE(m_pFile, &size)) {
            return kWalkBadCookie;
        }
        const uint64_t length = bodyLength != nullptr ? bodyLength(id, size) : size;
        const uint64_t body = position + kCookieSize;
        if (body + length > m_uSize) {
            return kWalkPastEnd;
        }
        // The casts are exact: body + length is at most m_uSize, which Open kept at or below
        // 0x7FFFFFFF.
        chunks->push_back(Chunk{id, static_cast<uint32_t>(body), static_cast<uint32_t>(length)});
        anyChunk = true;
        position = body + length;
        if (!BinaryFileSeek(m_pFile, static_cast<int32_t>(position), 0)) {
            return kWalkPastEnd;
        }
    }
}

bool CChunkReader::EnterChunk(const Chunk& chunk) {
    if (m_pFile == nullptr || static_cast<uint64_t>(chunk.offset) + chunk.length > m_uSize ||
        !BinaryFileSeek(m_pFile, static_cast<int32_t>(chunk.offset), 0)) {
        m_uChunkEnd = 0;
        return false;
    }
    m_uChunkEnd = static_cast<uint64_t>(chunk.offset) + chunk.length;
    return true;
}

// With no chunk entered m_uChunkEnd is 0, so Holds answers false for any positive count.
bool CChunkReader::Holds(uint64_t bytes) const { return Tell() + bytes <= m_uChunkEnd; }

uint32_t CChunkReader::Tell() const { return BinaryFileTell(m_pFile); }
