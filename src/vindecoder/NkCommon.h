#pragma once
// Helpers shared by the decoder's steps: run-time failures, bounds-checked access,
// the byte reader of the data files and text helpers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nk {

// A run-time failure inside a step: its number and text.
struct Failure {
    int32_t number;
    std::string text;
};

[[noreturn]] void subscript();

// The run time's own message for an error number.
std::string standardMessage(int32_t number);

std::string trim(const std::string& s);
std::string upper(std::string s);

template <class T>
const T& at(const std::vector<T>& v, long i)
{
    if (i < 0 || static_cast<size_t>(i) >= v.size())
        subscript();
    return v[static_cast<size_t>(i)];
}

// Reads little-endian numbers and texts from a file image, never past its end.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t pos) : m_b(bytes.data()), m_size(bytes.size()), m_pos(pos) {}
    Reader(const uint8_t* bytes, size_t size, size_t pos) : m_b(bytes), m_size(size), m_pos(pos) {}
    size_t pos() const { return m_pos; }
    uint8_t u8()
    {
        need(1);
        return m_b[m_pos++];
    }
    int16_t i16()
    {
        need(2);
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(m_b[m_pos] | (m_b[m_pos + 1] << 8)));
        m_pos += 2;
        return v;
    }
    int32_t i32()
    {
        need(4);
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | m_b[m_pos + static_cast<size_t>(i)];
        m_pos += 4;
        return static_cast<int32_t>(v);
    }
    std::string text(size_t n)
    {
        const char* p = bytes(n);
        return std::string(p, n);
    }
    // The next n bytes, in place.
    const char* bytes(size_t n)
    {
        need(n);
        const char* p = reinterpret_cast<const char*>(m_b + m_pos);
        m_pos += n;
        return p;
    }
    void skip(size_t n) { bytes(n); }

private:
    void need(size_t n) const
    {
        if (m_pos > m_size || m_size - m_pos < n)
            throw Failure{62, "Input past end of file"};
    }
    const uint8_t* m_b;
    size_t m_size;
    size_t m_pos;
};

} // namespace nk
