#pragma once
// The process-wide entry to the display: holds the installed port's screen
// for the life of the process. UI thread only.

namespace kelm {

class PlatformScreen;

class Screen {
public:
    // Made on first use from PlatformPort::instance(); null while no port is
    // installed.
    static Screen* instance();

    PlatformScreen* getPlatformScreen() const { return m_screen; }

private:
    explicit Screen(PlatformScreen* screen);
    PlatformScreen* m_screen { nullptr }; // owned, never freed
};

} // namespace kelm
