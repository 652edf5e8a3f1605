/*
 * Implements the Arena. On Unix, chunks come from anonymous private mmap without swap reservation,
 * and with huge set they are aligned to 2 MB and advised for huge pages; elsewhere they come from
 * operator new. allocate bumps an offset in the newest chunk and opens a new chunk when the
 * request does not fit. shrinkLast hands back the tail of the newest allocation, reset unmaps
 * every chunk but the first, and the destructor unmaps them all.
 */
#include "Arena.h"

#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace nk {

namespace {

// 2 << 20 = 2,097,152 bytes.
constexpr size_t hugePage = size_t(2) << 20;

char* mapChunk(size_t size, bool huge)
{
#if defined(__unix__)
    if (!huge) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<char*>(p);
    }
    // One huge page more, so that the chunk can start on a huge-page boundary.
    void* p = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char* base = static_cast<char*>(p);
    // Rounds up to the next multiple of 2 MB; for example, base 0x7f0000123000 becomes
    // 0x7f0000200000.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + hugePage - 1) & ~(hugePage - 1));
    if (aligned != base)
        munmap(base, static_cast<size_t>(aligned - base));
    // This works out to hugePage minus the head: 0x123000 in the example above, and the whole
    // extra 2 MB when base was already aligned.
    const size_t tail = static_cast<size_t>(base + size + hugePage - (aligned + size));
    if (tail)
        munmap(aligned + size, tail);
#if defined(MADV_HUGEPAGE)
    madvise(aligned, size, MADV_HUGEPAGE);  // a hint: without huge pages the chunk works as well
#endif
    return aligned;
#else
    (void)huge;
    // Without mmap there is no huge-page alignment or advice; the chunk only has operator new's
    // default alignment.
    return static_cast<char*>(::operator new(size));
#endif
}

// size must be the one the chunk was mapped with, because munmap releases exactly that range.
void unmapChunk(char* base, size_t size)
{
#if defined(__unix__)
    munmap(base, size);
#else
    (void)size;
    ::operator delete(base);
#endif
}

} // namespace

Arena::~Arena()
{
    for (const Chunk& c : m_chunks)
        unmapChunk(c.base, c.size);
}

void* Arena::allocate(size_t bytes, size_t align)
{
    if (!m_chunks.empty()) {
        Chunk& c = m_chunks.back();
        // Rounds used up to a multiple of align, which must be a power of two for the mask to
        // work; for example, used 13 with align 8 gives 16.
        const size_t at = (c.used + align - 1) & ~(align - 1);
        // Checking at <= c.size first keeps c.size - at from wrapping around when the padding
        // already runs past the end.
        if (at <= c.size && c.size - at >= bytes) {
            c.used = at + bytes;
            return c.base + at;
        }
    }
    // A request larger than the chunk size gets a chunk of its own, rounded up to a multiple of 2
    // MB; for example, 3 MB with 1 MB chunks maps 4 MB. Free space left in the previous chunk is
    // not used again.
    const size_t size = bytes > m_chunkSize ? (bytes + hugePage - 1) & ~(hugePage - 1) : m_chunkSize;
    // The new allocation starts at offset 0, so used is just bytes.
    m_chunks.push_back(Chunk{mapChunk(size, m_huge), size, bytes});
    return m_chunks.back().base;
}

void Arena::shrinkLast(const void* p, size_t oldBytes, size_t newBytes)
{
    if (m_chunks.empty() || newBytes > oldBytes)
        return;
    Chunk& c = m_chunks.back();
    // Only an allocation that ends exactly at the newest chunk's used mark shrinks; any other
    // pointer is left as it is.
    if (static_cast<const char*>(p) + oldBytes == c.base + c.used)
        c.used -= oldBytes - newBytes;
}

void Arena::reset()
{
    // Keeps the first chunk and unmaps the rest.
    while (m_chunks.size() > 1) {
        unmapChunk(m_chunks.back().base, m_chunks.back().size);
        m_chunks.pop_back();
    }
    if (!m_chunks.empty())
        m_chunks.back().used = 0;
}

} // namespace nk
