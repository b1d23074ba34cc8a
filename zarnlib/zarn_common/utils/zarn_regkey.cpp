/*
 * Maps registry-style calls onto the settings store. A tregkey holds no values, only a path, an
 * access mask and an open flag; queries, writes and deletes rebuild the key text and go to the
 * store. One of the open or create calls must succeed first, otherwise these calls answer
 * ZARN_ERROR_INVALID_HANDLE. Values travel between callers and the store as a type plus raw
 * little-endian bytes, which tregvalue builds and decodes.
 */
#include "zarn_common/utils/zarn_regkey.h"

#include "zarn_common/mlog.h"
#include "zarn_common/utils/tsettingsstore.h"

namespace {

// A null name becomes the empty name, because building a std::u16string from a null pointer is
// undefined.
std::u16string textOf(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

} // namespace

std::unique_ptr<tregvalue> tregvalue::fromDword(int value)
{
    std::unique_ptr<tregvalue> out(new tregvalue);
    out->type = REG_DWORD;
    // The unsigned copy keeps the shifts well defined for negative numbers: 85 becomes 55 00 00 00
    // and -1 becomes FF FF FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    out->data = { static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                  static_cast<uint8_t>(bits >> 24) };
    return out;
}

std::unique_ptr<tregvalue> tregvalue::fromString(const char16_t* text)
{
    std::unique_ptr<tregvalue> out(new tregvalue);
    out->type = REG_SZ;
    // Null and empty text both skip the loop and yield just the two terminator bytes; u"A" yields
    // 41 00 00 00.
    for (const char16_t* p = text; p && *p; ++p) {
        out->data.push_back(static_cast<uint8_t>(*p & 0xFF));
        out->data.push_back(static_cast<uint8_t>(*p >> 8));
    }
    out->data.push_back(0);
    out->data.push_back(0);
    return out;
}

int tregvalue::toDword(int defaultValue) const
{
    if (data.empty()) return defaultValue;
    if (type != REG_DWORD) mlogCheck(false, __FILE__, __LINE__);
    uint32_t bits = 0;
    // Short data leaves the high bytes at 0, so the two bytes 0A 01 read as 266; bytes past the
    // fourth are ignored.
    for (size_t i = 0; i < 4; ++i)
        if (i < data.size()) bits |= static_cast<uint32_t>(data[i]) << (8 * i);
    return static_cast<int>(bits);
}

TWideString tregvalue::toString() const
{
    if (type != REG_SZ) return TWideString();
    std::u16string text;
    // Testing i + 1 drops an odd trailing byte instead of reading past the end, and text without a
    // NUL ends with the data.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (!unit) break;
        text += unit;
    }
    return TWideString(text.c_str(), static_cast<int>(text.size()));
}

const char16_t* tregkey::productKeyPath() { return u"SOFTWARE\\dulkavon\\yarv.cmp"; }

uint32_t tregkey::openProductKey() { return open(productKeyPath()); }

uint32_t tregkey::createProductKey() { return create(productKeyPath()); }

uint32_t tregkey::open(const char16_t* path, uint32_t access)
{
    // Cleared before the lookup, so a failed reopen leaves the key closed even if it was open
    // before, while path() already gives the new path.
    m_open = false;
    m_access = access;
    m_path = TWideString(path);
    if (!tsettingsstore::hasKey(keyText())) return ZARN_ERROR_FILE_NOT_FOUND;
    m_open = true;
    return ZARN_ERROR_SUCCESS;
}

uint32_t tregkey::create(const char16_t* path, uint32_t access)
{
    m_open = false;
    m_access = access;
    m_path = TWideString(path);
    if (!tsettingsstore::createKey(keyText())) return ZARN_ERROR_ACCESS_DENIED;
    m_open = true;
    return ZARN_ERROR_SUCCESS;
}

std::u16string tregkey::keyText() const
{
    return std::u16string(m_path.c_str(), static_cast<size_t>(m_path.length()));
}

uint32_t tregkey::queryValue(const char16_t* name, tregvalue& value) const
{
    if (!m_open) {
        value.type = REG_NONE;
        value.data.clear();
        return ZARN_ERROR_INVALID_HANDLE;
    }
    if (!tsettingsstore::readValue(keyText(), textOf(name), value.type, value.data)) {
        // Resetting both fields keeps old contents of a reused value from passing as an answer;
        // tregvalueref::read depends on this, since it drops the error code.
        value.type = REG_NONE;
        value.data.clear();
        return ZARN_ERROR_FILE_NOT_FOUND;
    }
    return ZARN_ERROR_SUCCESS;
}

uint32_t tregkey::setValue(const char16_t* name, const tregvalue& value)
{
    if (!m_open) return ZARN_ERROR_INVALID_HANDLE;
    return tsettingsstore::writeValue(keyText(), textOf(name), value.type, value.data) ? ZARN_ERROR_SUCCESS
                                                                                         : ZARN_ERROR_ACCESS_DENIED;
}

uint32_t tregkey::setValue(const char16_t* name, uint32_t type, const void* bytes, uint32_t size)
{
    tregvalue value;
    value.type = type;
    // Null bytes or a zero size store an empty value that still carries its type.
    if (bytes && size) value.data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return setValue(name, value);
}

uint32_t tregkey::deleteValue(const char16_t* name)
{
    if (!m_open) return ZARN_ERROR_INVALID_HANDLE;
    // The store answers false both for an absent value and for an unwritable file, so the two
    // share one error code here.
    return tsettingsstore::deleteValue(keyText(), textOf(name)) ? ZARN_ERROR_SUCCESS : ZARN_ERROR_FILE_NOT_FOUND;
}

std::unique_ptr<tregvalue> tregvalueref::read() const
{
    std::unique_ptr<tregvalue> value(new tregvalue);
    m_key.queryValue(m_name, *value);
    return value;
}
