#pragma once
// The application's settings: one record, loaded from the settings file
// ($XDG_CONFIG_HOME/dulkavon/yarv.cmp.ini, through the registry values of the
// base library) when it is made, and written back one value at a time, only
// when the value really changes.
//
// Values of the file, read in this order ("name" type default):
//   "minsim" DWORD 85, "minFileSize" DWORD 10 (KB), "last_rebuildIndex" DWORD 0,
//   "m_last_refresh_type" DWORD 0 (1 tidy, 2 rebuild), "last_rebuildIndex_med" DWORD 0,
//   "m_last_refresh_type_med" DWORD 0, "videoGrabFramePosTime" DWORD 500 (ms),
//   "theme" REG_SZ empty, and the bools (DWORD, non-zero true) "useThumbCache",
//   "useThumb", "confirmDelete", "confirmMove", "thumbMiddle", all 1.
// A missing value keeps its default; a value of another type is logged and
// its default kept. When the file cannot be read or written the record holds
// the defaults and every setter answers false.
//
// UI thread only. The program has one record, `instance`, which the
// application object releases at shut-down; tests make their own.

#include <cstdint>

#include "zarn_common/tansistring.h"
#include "zarn_common/utils/zarn_regkey.h"

class tappsettings {
public:
    // Opens the settings key, creating it when it does not exist, and loads
    // every value; never writes a value.
    tappsettings();
    ~tappsettings() = default;
    tappsettings(const tappsettings&) = delete;
    tappsettings& operator=(const tappsettings&) = delete;

    // The program's record, made and loaded on the first call; never null.
    static tappsettings* instance();
    // Destroys the program's record (the next instance() loads a new one).
    static void releaseInstance();

    // False when the settings file could be neither opened nor created.
    bool isStoreOpen() const { return m_key.isOpen(); }

    int minSim() const { return m_minSim; }
    int minFileSize() const { return m_minFileSize; } // KB
    const TAnsiString& theme() const { return m_theme; } // ANSI code page
    int videoGrabFramePosTime() const { return m_videoGrabFramePosTime; } // ms
    bool useThumbCache() const { return m_useThumbCache; }
    bool useThumb() const { return m_useThumb; }
    bool confirmDelete() const { return m_confirmDelete; }
    bool confirmMove() const { return m_confirmMove; }
    bool thumbMiddle() const { return m_thumbMiddle; }
    // `media`: the media-facts cache's value instead of the hash cache's.
    unsigned lastRebuildIndex(bool media) const { return media ? m_lastRebuildIndexMedia : m_lastRebuildIndex; }
    unsigned lastRefreshType(bool media) const { return media ? m_lastRefreshTypeMedia : m_lastRefreshType; }

    // Every setter: a value equal to the one held answers true and writes
    // nothing; otherwise the value is written, and the record takes it only
    // when the write succeeded (false: the old value stays).
    // `name` in the ANSI code page; null counts as empty.
    bool setTheme(const char* name);
    bool setLastRebuildIndex(bool media, unsigned index);
    bool setLastRefreshType(bool media, unsigned type);
    bool setMinSim(int percent);
    bool setMinFileSize(int kilobytes);
    bool setVideoGrabFramePosTime(int milliseconds);
    bool setUseThumbCache(bool on);
    bool setUseThumb(bool on);
    bool setConfirmDelete(bool on);
    bool setConfirmMove(bool on);
    bool setThumbMiddle(bool on);

private:
    void load();
    int readNumber(const char16_t* name, int defaultValue) const;
    bool readBool(const char16_t* name, bool defaultValue) const;
    TAnsiString readText(const char16_t* name) const;
    bool writeNumber(const char16_t* name, uint32_t value);
    template <typename T>
    bool change(T& field, T value, const char16_t* name);

    tregkey m_key;
    int m_minSim { 85 };
    int m_minFileSize { 10 };
    TAnsiString m_theme;
    int m_videoGrabFramePosTime { 500 };
    bool m_useThumbCache { true };
    bool m_useThumb { true };
    bool m_confirmDelete { true };
    bool m_confirmMove { true };
    bool m_thumbMiddle { true };
    unsigned m_lastRebuildIndex { 0 };
    unsigned m_lastRebuildIndexMedia { 0 };
    unsigned m_lastRefreshType { 0 };
    unsigned m_lastRefreshTypeMedia { 0 };
};
