#pragma once
// Memory for the loaded tables: large chunks asking for transparent huge pages, handed
// out by a bump pointer and given back all at once. Filling a few hundred thousand
// fresh 4 KB pages one fault at a time costs more than reading the files; a huge page
// is one fault for 2 MB, and fewer pages also mean fewer TLB misses while decoding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nk {

class Arena {
public:
    // huge: ask for huge pages (worth it for large data only: each huge page is
    // cleared whole when first touched).
    Arena(size_t chunkSize, bool huge) : m_chunkSize(chunkSize), m_huge(huge) {}
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Uninitialized room for n objects of a trivially copyable type.
    template <class T>
    T* make(size_t n)
    {
        return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
    }
    void* allocate(size_t bytes, size_t align);
    // Gives back the end of the last allocation when it shrinks to newBytes.
    void shrinkLast(const void* p, size_t oldBytes, size_t newBytes);
    // Forgets every allocation but keeps the first chunk for reuse.
    void reset();

private:
    struct Chunk {
        char* base;
        size_t size;
        size_t used;
    };
    size_t m_chunkSize;
    bool m_huge;
    std::vector<Chunk> m_chunks;
};

// A fixed array in an arena (or empty).
template <class T>
struct Array {
    T* ptr = nullptr;
    size_t count = 0;

    void allocate(Arena& arena, size_t n)
    {
        ptr = n ? arena.make<T>(n) : nullptr;
        count = n;
    }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T* data() { return ptr; }
    const T* data() const { return ptr; }
    T& operator[](size_t i) { return ptr[i]; }
    const T& operator[](size_t i) const { return ptr[i]; }
    T* begin() { return ptr; }
    T* end() { return ptr + count; }
    const T* begin() const { return ptr; }
    const T* end() const { return ptr + count; }
};

} // namespace nk
