// Reads the framing that level files (.wnl) and decoration files (.wnb) share: u16 magic, u16
// version, then chunks of u32 id, u32 size and a body, then the end marker 0xDEADBEEF, all
// big-endian. Nothing stored is trusted: every body must lie inside the file, and once a chunk is
// entered its readers ask Holds before each read, so no read runs into the next chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RtFile;

class CChunkReader {
public:
    static const uint32_t kEndMarker = 0xDEADBEEF;

    struct Chunk {
        uint32_t id;
        uint32_t offset;  // of the body, from the start of the file
        uint32_t length;  // bytes of the body
    };

    // Why a walk over the chunks stopped.
    enum Walk {
        kWalkComplete,     // the end marker, exactly at the end of the file (or no chunks at all)
        kWalkBadCookie,    // a cookie cut short, or four bytes at the end that are not the marker
        kWalkPastEnd,      // a body that runs past the end of the file
        kWalkNoEndMarker,  // the file ends after a body without its marker
    };

    // Body bytes that follow a cookie; the identity unless a format says otherwise.
    typedef uint64_t (*BodyLength)(uint32_t id, uint32_t size);

    CChunkReader();
    ~CChunkReader();  // closes the file

    bool Open(const std::string& path);  // for reading; false when it can't be opened
    void Close();
    RtFile* GetFile() const { return m_pFile; }
    uint32_t GetSize() const { return m_uSize; }

    // From the start of the file; false on a short read or another magic.
    bool ReadHeader(uint16_t magic, uint16_t* version);

    // Walks the cookies that follow the header, appending every chunk (id 0 too) to chunks in file
    // order; the chunks before a failure stay appended.
    Walk ReadChunks(std::vector<Chunk>* chunks, BodyLength bodyLength = nullptr);

    // Seeks to the chunk's body; the reads that follow are bounded by its end.
    bool EnterChunk(const Chunk& chunk);
    // Whether the entered chunk holds bytes more bytes from the current position.
    bool Holds(uint64_t bytes) const;
    uint32_t Tell() const;

private:
    RtFile*  m_pFile;
    uint32_t m_uSize;
    uint64_t m_uChunkEnd;
};
