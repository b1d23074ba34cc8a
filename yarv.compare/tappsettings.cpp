/*
 * Keeps the settings in memory and mirrors them to a registry-style store. Construction opens or
 * creates the key and then loads every value, falling back to the default for what is missing or
 * of the wrong type. Reads are afterwards answered from the fields, while the setters store a
 * changed value first and update the field only after that succeeded. The program-wide record is
 * made on demand and can be released and made again.
 */
#include "yarv.compare/tappsettings.h"

#include <memory>
#include <string>

#include "zarn_common/mlog.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "yv.app";

// Holds the program's record; it is empty before the first instance() call and again after
// releaseInstance().
std::unique_ptr<tappsettings>& programRecord()
{
    static std::unique_ptr<tappsettings> record;
    return record;
}

// The result is copied into a std::string, so it stays valid after the temporary wide and UTF-8
// strings are gone.
std::string nameOf(const char16_t* name) { return TWideString(name).toUtf8().c_str(); }

} // namespace

tappsettings* tappsettings::instance()
{
    std::unique_ptr<tappsettings>& record = programRecord();
    if (!record) record.reset(new tappsettings());
    // The pointer is valid until releaseInstance(), so callers should ask again rather than keep
    // it across a release.
    return record.get();
}

void tappsettings::releaseInstance() { programRecord().reset(); }

tappsettings::tappsettings()
{
    // Creation is tried only when opening failed. If both fail, the load below still runs and
    // leaves the defaults in place.
    if (m_key.openProductKey() != ZARN_ERROR_SUCCESS && m_key.createProductKey() != ZARN_ERROR_SUCCESS)
        MLOG(MLOG_ERROR, kTag, "settings store unavailable, running on defaults");
    load();
}

void tappsettings::load()
{
    // Each field still holds its initial value from the class definition here, so passing the
    // field itself makes that value the default.
    m_minSim = readNumber(u"minsim", m_minSim);
    m_minFileSize = readNumber(u"minFileSize", m_minFileSize);
    // The number travels as an int and is cast back, so values above INT_MAX survive: 4294967295
    // is read as -1 and becomes 4294967295 again.
    m_lastRebuildIndex = static_cast<unsigned>(readNumber(u"last_rebuildIndex", 0));
    m_lastRefreshType = static_cast<unsigned>(readNumber(u"m_last_refresh_type", 0));
    m_lastRebuildIndexMedia = static_cast<unsigned>(readNumber(u"last_rebuildIndex_med", 0));
    m_lastRefreshTypeMedia = static_cast<unsigned>(readNumber(u"m_last_refresh_type_med", 0));
    m_videoGrabFramePosTime = readNumber(u"videoGrabFramePosTime", m_videoGrabFramePosTime);
    m_theme = readText(u"theme");
    m_useThumbCache = readBool(u"useThumbCache", m_useThumbCache);
    m_useThumb = readBool(u"useThumb", m_useThumb);
    m_confirmDelete = readBool(u"confirmDelete", m_confirmDelete);
    m_confirmMove = readBool(u"confirmMove", m_confirmMove);
    m_thumbMiddle = readBool(u"thumbMiddle", m_thumbMiddle);
}

int tappsettings::readNumber(const char16_t* name, int defaultValue) const
{
    tregvalue value;
    if (m_key.queryValue(name, value) != ZARN_ERROR_SUCCESS) return defaultValue;
    // Both the type and the size are checked, so a damaged value of, say, 2 bytes is not taken for
    // a number.
    if (value.type != REG_DWORD || value.data.size() != 4) {
        MLOG(MLOG_ERROR, kTag, "setting %s is not a number (type %u, %d bytes), default %d kept", nameOf(name).c_str(),
             value.type, static_cast<int>(value.data.size()), defaultValue);
        return defaultValue;
    }
    return value.toDword(defaultValue);
}

bool tappsettings::readBool(const char16_t* name, bool defaultValue) const
{
    // Bools share the number format and its checks: a default of true is passed as 1, and any
    // stored value but 0 reads as true.
    return readNumber(name, defaultValue ? 1 : 0) != 0;
}

TAnsiString tappsettings::readText(const char16_t* name) const
{
    tregvalue value;
    if (m_key.queryValue(name, value) != ZARN_ERROR_SUCCESS) return TAnsiString();
    if (value.type != REG_SZ) {
        MLOG(MLOG_ERROR, kTag, "setting %s is not a text (type %u), default kept", nameOf(name).c_str(), value.type);
        return TAnsiString();
    }
    // The store holds wide text, but the record keeps the theme in the ANSI code page, the form
    // setTheme compares against.
    return value.toString().toAnsi();
}

bool tappsettings::writeNumber(const char16_t* name, uint32_t value)
{
    return m_key.setValue(name, *tregvalue::fromDword(static_cast<int>(value))) == ZARN_ERROR_SUCCESS;
}

// Shared by the numeric and bool setters. T is deduced from both the field and the value, so the
// two must have exactly the same type.
template <typename T>
bool tappsettings::change(T& field, T value, const char16_t* name)
{
    // Setting the default on a fresh record therefore succeeds without creating the value in the
    // store: setMinSim(85) writes nothing while 85 is held.
    if (field == value) return true;
    // Writing comes before the assignment, so a failed write leaves the field as it was and a
    // later call with the same value tries again.
    if (!writeNumber(name, static_cast<uint32_t>(value))) return false;
    field = value;
    return true;
}

bool tappsettings::setTheme(const char* name)
{
    const TAnsiString wanted(name);
    if (wanted == m_theme) return true;
    const TWideString text = TWideString().fromAnsi(wanted.c_str());
    // An empty result from a non-empty name means the conversion failed; storing it would wipe the
    // theme kept so far.
    if (text.isEmpty() && !wanted.isEmpty()) {
        MLOG(MLOG_ERROR, kTag, "theme name cannot be converted, not stored");
        return false;
    }
    if (m_key.setValue(u"theme", *tregvalue::fromString(text.c_str())) != ZARN_ERROR_SUCCESS) return false;
    m_theme = wanted;
    return true;
}

bool tappsettings::setLastRebuildIndex(bool media, unsigned index)
{
    // The field and the value name are chosen together and must match the pair used in load(), or
    // the number would come back in the other field after a restart.
    return media ? change(m_lastRebuildIndexMedia, index, u"last_rebuildIndex_med")
                 : change(m_lastRebuildIndex, index, u"last_rebuildIndex");
}

bool tappsettings::setLastRefreshType(bool media, unsigned type)
{
    // The "m_" prefix is part of the stored name; dropping it would orphan the values already
    // saved.
    return media ? change(m_lastRefreshTypeMedia, type, u"m_last_refresh_type_med")
                 : change(m_lastRefreshType, type, u"m_last_refresh_type");
}

bool tappsettings::setMinSim(int percent) { return change(m_minSim, percent, u"minsim"); }

bool tappsettings::setMinFileSize(int kilobytes) { return change(m_minFileSize, kilobytes, u"minFileSize"); }

bool tappsettings::setVideoGrabFramePosTime(int milliseconds)
{
    return change(m_videoGrabFramePosTime, milliseconds, u"videoGrabFramePosTime");
}

bool tappsettings::setUseThumbCache(bool on) { return change(m_useThumbCache, on, u"useThumbCache"); }

bool tappsettings::setUseThumb(bool on) { return change(m_useThumb, on, u"useThumb"); }

bool tappsettings::setConfirmDelete(bool on) { return change(m_confirmDelete, on, u"confirmDelete"); }

bool tappsettings::setConfirmMove(bool on) { return change(m_confirmMove, on, u"confirmMove"); }

bool tappsettings::setThumbMiddle(bool on) { return change(m_thumbMiddle, on, u"thumbMiddle"); }
