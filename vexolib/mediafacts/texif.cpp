/*
 * Loads a picture's EXIF tables and answers tag queries by copying the value into one reusable
 * buffer. A load must come first, and each query overwrites the previous answer.
 */
#include "vexolib/mediafacts/texif.h"

#include <cstring>

int texif::load(const char16_t* path, bool required)
{
    int code = 0;
    m_tables = exif_readIfdTablesFromFile(path, &code);
    // The reader's code is not consulted: without `required`, empty tables still give 1.
    return m_tables.empty() && required ? -1 : 1;
}

const uint8_t* texif::getTag(uint16_t tag, int* length, uint16_t ifdKind)
{
    for (const auto& table : m_tables) {
        if (table->kind != ifdKind)
            continue;
        for (const texiftagnode& node : table->nodes) {
            if (node.tag != tag)
                continue;
            if (node.error || node.count == 0)
                return nullptr;
            bool isBytes = !node.bytes.empty();
            // Numbers are copied as 32-bit units: a rational 1/125 is two of them, 8 bytes, with
            // the zero byte at index 8.
            size_t size = isBytes ? node.bytes.size() : node.numbers.size() * sizeof(uint32_t);
            if (m_value.size() < size + 1)
                m_value.resize(size + 1);
            memcpy(m_value.data(), isBytes ? static_cast<const void*>(node.bytes.data()) : node.numbers.data(), size);
            m_value[size] = 0;
            if (length)
                *length = int(size);
            return m_value.data();
        }
        return nullptr;
    }
    return nullptr;
}
