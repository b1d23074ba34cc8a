#pragma once
// The settings window (settingsWindow.xml), opened modally from the main
// window's "设置": the settings of tappsettings written when "确定" is
// pressed (each checked first; a refused value keeps the window open with a
// message), the colour scheme applied and stored at once, and the upkeep of
// the thumbnail and hash cache (tidy, rebuild, delete) with its state shown
// once a second. UI thread only.

#include <cstdint>
#include <functional>

#include "kelm/window/window.h"

namespace kelm {
class Timer;
}

class tsettingsWindow : public kelm::Window {
public:
    explicit tsettingsWindow(kelm::Window* owner);
    ~tsettingsWindow() override;

    const char* className() const override { return "tsettingsWindow"; }

    void onCreate() override;
    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;
    void onNativeWindowDestroyed() override;

    // Starts a cache rebuild (threadCount 0: as many as the library picks;
    // kindFlags as vexo_rebuilddb takes them), or asks a running one to stop.
    void rebuildCache(int threadCount, int kindFlags);
    // The once-a-second refresh of the cache buttons; answers 1 (the timer
    // goes on).
    int updateCacheButtons();
    // Sums the cache files' size on a thread of its own; the view `viewId`
    // of window `windowId` shows it when the window still exists.
    void computeCacheSize(int64_t windowId, int viewId);
    bool isSizeComputing() const { return m_sizeComputing; }

    // What the window asks of the comparison library and the search; tests
    // give their own. Every member must be set.
    struct tcachelibrary {
        std::function<bool()> isSearching;
        std::function<bool()> isRefreshing;   // a tidy or a rebuild runs
        std::function<bool()> isRebuilding;
        std::function<bool()> isBreakRequested;
        std::function<void()> requestBreak;
        std::function<void(int imageStart, int mediaStart)> refresh;
        std::function<void(int imageStart, int mediaStart, int threadCount, int kindFlags)> rebuild;
        std::function<int64_t()> recordCount;     // any thread
        std::function<int64_t()> filesSize;       // any thread
        std::function<void()> clear;
    };
    // Null restores the library's own.
    static void setCacheLibraryForTesting(const tcachelibrary* library);

    // The value a text of the frame-position box gives in milliseconds, or
    // -1 when it is no number; 0 or less is refused by the caller.
    static int64_t framePositionMs(const TWideString& text);
    // The text the box shows for a position in milliseconds ("0.5" for 500).
    static TWideString framePositionText(int milliseconds);

private:
    kelm::View* view(const char* name);
    // The whole of "确定": false when a value was refused (the window stays).
    bool saveSettings();
    void loadSettings();
    void putDefaults();
    void applyTheme(const char* themeName);
    void markCurrentTheme();
    void refreshCache();
    void clearCache();
    void setUpRebuildMenu();
    void onCacheSizeComputed(int viewId, int64_t records, int64_t bytes);
    TWideString rebuildLabel();

    bool m_cacheOpSeen { false };
    bool m_sizeComputing { false };
    kelm::Timer* m_timer { nullptr };
};
