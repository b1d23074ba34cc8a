#pragma once
// The tagged value of the data bundles: one pointer-sized word and a type that
// says what the word holds and whether the value owns it.
//
//   type 3  integer (64 bits)         not owned
//   type 6  NUL-terminated text       owned; an empty text is kept as null
//   type 7  pointer                   not owned
//   type 8  tdatabuffer*              owned; copied as a new buffer of `length` bytes
//   type 9  tdatabundle*              owned; copied key by key, value by value
//   other   the word as stored        not owned
//
// Storing a value always stores a copy by the rule of its type, so a value
// never shares owned memory with the one it was copied from.

#include <cstdint>

struct tdatabuffer;
class tdatabundle;

class tdatavalue {
public:
    enum {
        TYPE_INT = 3,
        TYPE_STRING = 6,
        TYPE_POINTER = 7,
        TYPE_BUFFER = 8,
        TYPE_BUNDLE = 9,
    };

    tdatavalue() = default;
    tdatavalue(int type, intptr_t data);
    tdatavalue(const tdatavalue& other);
    tdatavalue(tdatavalue&& other) noexcept;
    tdatavalue& operator=(const tdatavalue& other);
    tdatavalue& operator=(tdatavalue&& other) noexcept;
    ~tdatavalue();

    static tdatavalue fromInt(long long value) { return tdatavalue(TYPE_INT, static_cast<intptr_t>(value)); }
    static tdatavalue fromString(const char* text) { return tdatavalue(TYPE_STRING, reinterpret_cast<intptr_t>(text)); }
    static tdatavalue fromPointer(void* pointer) { return tdatavalue(TYPE_POINTER, reinterpret_cast<intptr_t>(pointer)); }
    static tdatavalue fromBuffer(const tdatabuffer* buffer);
    static tdatavalue fromBundle(const tdatabundle* bundle);

    // Releases the value held, then stores a copy of (type, data).
    void assign(int type, intptr_t data);
    // Frees what the value owns; the value becomes type 0, word 0.
    void release();

    int type() const { return m_type; }
    intptr_t data() const { return m_data; }
    long long toInt() const { return static_cast<long long>(m_data); }
    const char* toString() const { return m_type == TYPE_STRING ? reinterpret_cast<const char*>(m_data) : nullptr; }
    void* toPointer() const { return reinterpret_cast<void*>(m_data); }
    const tdatabuffer* toBuffer() const;
    const tdatabundle* toBundle() const;

private:
    static intptr_t copyData(int type, intptr_t data);

    intptr_t m_data { 0 };
    int m_type { 0 };
};

static_assert(sizeof(intptr_t) == 8, "a tdatavalue word holds a 64-bit integer");
