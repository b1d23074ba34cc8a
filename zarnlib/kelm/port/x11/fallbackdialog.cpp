/*
 * Shows a small modal window with a path field and returns the path only if OK accepts it. run
 * sets up the window, input context and device, then turns the framework's loop until m_done;
 * events come back through the port's handler to handle, which calls onKey, press or draw. onKey
 * edits m_text, press has acceptable judge it, and draw repaints the whole canvas from m_text and
 * m_message. The state belongs to one run: it is reset at the start, and the X resources go at the
 * end, whether accepted, cancelled or timed out.
 */
#include "kelm/port/x11/fallbackdialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/paint.h"
#include "gk/typeface.h"
#include "kelm/platform/platformapplication.h"
#include "kelm/port/x11/bitmapplatformdevice_x11.h"
#include "kelm/port/x11/platformport_x11.h"
#include "kelm/port/x11/x11keymap.h"
#include "kelm/window/application.h"
#include "zarn_common/datetime/tdatetime.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tcharset.h"

namespace kelm {

namespace {

const char* const kTag = "filedialog";
const int kWidth = 480;
const int kHeight = 140;
const RectInt kField { 12, 40, 456, 30 };
const RectInt kOk { 300, 98, 78, 30 };
const RectInt kCancel { 390, 98, 78, 30 };
std::string s_snapshotPath; // UI thread only
int s_timeoutMs = 0;        // UI thread only

std::u16string u16(const char* utf8)
{
    TWideString wide;
    wide.fromUtf8(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(wide.c_str()), static_cast<size_t>(wide.length()));
}

TWideString wideOf(const std::u16string& text) { return TWideString(text.c_str(), static_cast<int>(text.size())); }

// stat follows symbolic links, so a link to a folder counts as a folder. False also covers a path
// whose parent may not be searched.
bool statOf(const TWideString& path, struct stat& info)
{
    return stat(fileNameToBytes(path).c_str(), &info) == 0;
}

// The folder part of a path ("" for a bare name).
TWideString folderOf(const TWideString& path)
{
    int slash = -1;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == u'/')
            slash = i;
    if (slash < 0)
        return TWideString();
    // For /home/a.txt this gives /home. For /a.txt the slash is at 0 and the cut would be empty,
    // which acceptable reads as a bare name, so the root is named outright.
    return slash == 0 ? TWideString(u"/") : path.substr(0, slash);
}

} // namespace

void FallbackFileDialog::setSnapshotPath(const char* path) { s_snapshotPath = path ? path : ""; }

void FallbackFileDialog::setTimeoutMs(int ms) { s_timeoutMs = ms; }

bool FallbackFileDialog::acceptable(const tFileDialogRequest& request, const TWideString& path,
                                    bool overwriteConfirmed, std::u16string& refusal)
{
    // Works from its arguments and the file system alone, so it can be called without a window. On
    // true, refusal is left empty.
    struct stat info {};
    refusal.clear();
    if (path.isEmpty()) {
        refusal = u16("请输入路径");
        return false;
    }
    switch (request.kind) {
    case tFileDialogRequest::Folder:
        if (statOf(path, info) && S_ISDIR(info.st_mode))
            return true;
        refusal = u16("文件夹不存在");
        return false;
    case tFileDialogRequest::Open:
        if (statOf(path, info) && S_ISREG(info.st_mode))
            return true;
        refusal = u16("文件不存在");
        return false;
    case tFileDialogRequest::Save: {
        const TWideString folder = folderOf(path);
        // A bare name skips the folder test; stat then looks for it in the process's current
        // folder.
        if (!folder.isEmpty() && !(statOf(folder, info) && S_ISDIR(info.st_mode))) {
            refusal = u16("文件夹不存在");
            return false;
        }
        if (statOf(path, info) && S_ISDIR(info.st_mode)) {
            refusal = u16("这是一个文件夹");
            return false;
        }
        if (request.confirmOverwrite && statOf(path, info) && !overwriteConfirmed) {
            refusal = u16("文件已存在，再按确定覆盖它");
            return false;
        }
        return true;
    }
    }
    return false;
}

bool FallbackFileDialog::run(const tFileDialogRequest& request, TWideString& chosen)
{
    Display* display = m_port->display();
    if (!display)
        return false;
    // Borrowed from the caller: press and draw read it, so it is valid only until run clears it.
    m_request = &request;
    m_done = m_accepted = m_overwriteAsked = false;
    m_message.clear();
    // For Open the field starts with startFolder; a folder there is refused until a file name is
    // added.
    const TWideString& start = request.kind == tFileDialogRequest::Save ? request.initialName : request.startFolder;
    m_text.assign(reinterpret_cast<const char16_t*>(start.c_str()), static_cast<size_t>(start.length()));
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes {};
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask;
    attributes.background_pixmap = None;
    // Centred across, with a third of the free height above: on 1920 by 1080 the window goes to
    // 720, 313.
    m_window = XCreateWindow(display, DefaultRootWindow(display), (DisplayWidth(display, screen) - kWidth) / 2,
                             (DisplayHeight(display, screen) - kHeight) / 3, kWidth, kHeight, 0, CopyFromParent,
                             InputOutput, nullptr, CWEventMask | CWBackPixmap, &attributes);
    XClassHint classHint { const_cast<char*>(windowClass()), const_cast<char*>(windowClass()) };
    XSetClassHint(display, m_window, &classHint);
    const char* title = request.kind == tFileDialogRequest::Folder ? "选择文件夹"
                        : request.kind == tFileDialogRequest::Open ? "打开文件"
                                                                   : "保存文件";
    XChangeProperty(display, m_window, m_port->atom("_NET_WM_NAME"), m_port->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
    // Without this protocol a window manager may close the window by cutting the whole connection;
    // with it handle gets a ClientMessage.
    Atom deleteWindow = m_port->atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, m_window, &deleteWindow, 1);
    m_gc = XCreateGC(display, m_window, 0, nullptr);
    if (XIM inputMethod = static_cast<XIM>(m_port->inputMethod()))
        m_inputContext = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   m_window, XNFocusWindow, m_window, nullptr);
    // Opaque, because the window takes the root's visual and draw presents with argb false.
    m_device = BitmapPlatformDevice_X11::create(display, kWidth, kHeight, true);
    XMapRaised(display, m_window);
    XFlush(display);
    MLOG(18, kTag, "zenity is missing: the framework's own path dialog.");

    Application* application = Application::instance();
    std::unique_ptr<PlatformApplication> loop(m_port->createApplication(application));
    // Its events reach it through the port, so the framework's loop can
    // turn for everything else meanwhile.
    m_port->setEventHandler(m_window, [this](XEvent& event) { handle(event); });
    const double deadline = s_timeoutMs > 0 ? mgetTimeSeconds() + s_timeoutMs / 1000.0 : 0;
    while (!m_done) {
        if (deadline > 0 && mgetTimeSeconds() > deadline) {
            MLOG(MLOG_ERROR, kTag, "the path dialog was not answered in time,it is closed.");
            break;
        }
        if (!loop->pumpOneMessage(application))
            m_port->waitForEvents(50);
    }
    // The handler goes first, since it captures this and the window is about to vanish; the input
    // context goes before the window it is tied to.
    m_port->setEventHandler(m_window, nullptr);
    if (m_inputContext)
        XDestroyIC(static_cast<XIC>(m_inputContext));
    XFreeGC(display, static_cast<GC>(m_gc));
    XDestroyWindow(display, m_window);
    XFlush(display);
    delete m_device;
    m_device = nullptr;
    m_inputContext = nullptr;
    m_gc = nullptr;
    m_window = 0;
    m_request = nullptr;
    if (!m_accepted)
        return false;
    chosen = wideOf(m_text);
    return true;
}

bool FallbackFileDialog::handle(XEvent& event)
{
    switch (event.type) {
    case Expose:
        // count tells how many Expose events still follow; draw repaints everything, so only the
        // last one matters.
        if (event.xexpose.count == 0)
            draw();
        return true;
    case MapNotify:
        // A window that is not yet viewable cannot take the focus (BadMatch), so this waits for
        // MapNotify.
        XSetInputFocus(m_port->display(), m_window, RevertToParent, CurrentTime);
        return true;
    case KeyPress: onKey(event); return true;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            if (kOk.contains(event.xbutton.x, event.xbutton.y))
                press(true);
            else if (kCancel.contains(event.xbutton.x, event.xbutton.y))
                press(false);
        }
        return true;
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == m_port->atom("WM_DELETE_WINDOW"))
            press(false);
        return true;
    default: return false;
    }
}

void FallbackFileDialog::onKey(XEvent& event)
{
    // Index 0 is the symbol without modifiers, so Ctrl+U is found as XK_u even with Caps Lock on.
    const KeySym keysym = XLookupKeysym(&event.xkey, 0);
    if (keysym == XK_Return || keysym == XK_KP_Enter) {
        press(true);
        return;
    }
    if (keysym == XK_Escape) {
        press(false);
        return;
    }
    if (keysym == XK_BackSpace) {
        if (!m_text.empty()) {
            // A character above U+FFFF takes two units and must go whole: U+1F600 is D83D DE00,
            // and DE00 & FC00 is DC00, so two are erased.
            const bool pair = m_text.size() >= 2 && (m_text.back() & 0xFC00) == 0xDC00;
            m_text.erase(m_text.size() - (pair ? 2 : 1));
        }
    } else if ((event.xkey.state & ControlMask) && keysym == XK_u) {
        m_text.clear();
    } else {
        char bytes[64] = {};
        KeySym symbol = NoSymbol;
        int length = 0;
        if (m_inputContext) {
            Status status = 0;
            length = Xutf8LookupString(static_cast<XIC>(m_inputContext), &event.xkey, bytes, sizeof(bytes) - 1,
                                       &symbol, &status);
            // Other statuses carry no text. On XBufferOverflow the length is the size that was
            // needed, which would put the terminator below outside bytes.
            if (status != XLookupChars && status != XLookupBoth)
                length = 0;
        } else {
            length = XLookupString(&event.xkey, bytes, sizeof(bytes) - 1, &symbol, nullptr);
            // XLookupString gives Latin-1 bytes; the key symbol says the rest.
            const uint32_t character = characterFromKeysym(symbol);
            if (character >= 0x20 && character != 0x7F) {
                char32_t one[2] = { static_cast<char32_t>(character), 0 };
                std::u16string units;
                // For U+1F600 the remainder is F600: its upper bits, 3D, give D83D and its lower
                // ten, 200, give DE00.
                if (one[0] >= 0x10000) {
                    units.push_back(static_cast<char16_t>(0xD800 + ((one[0] - 0x10000) >> 10)));
                    units.push_back(static_cast<char16_t>(0xDC00 + ((one[0] - 0x10000) & 0x3FF)));
                } else {
                    units.push_back(static_cast<char16_t>(one[0]));
                }
                m_text += units;
            }
            // The character is already in m_text; its Latin-1 bytes must not be added again as
            // UTF-8.
            length = 0;
        }
        bytes[length > 0 ? length : 0] = '\0';
        // Control characters such as Tab are dropped. The unsigned cast lets UTF-8 lead bytes,
        // which are above 0x7F, pass the test.
        if (length > 0 && static_cast<unsigned char>(bytes[0]) >= 0x20 && bytes[0] != 0x7F)
            m_text += u16(bytes);
    }
    // Reached by every key but Enter and Escape, even one that adds no text: a confirmation given
    // for one path must not count for another.
    m_overwriteAsked = false;
    m_message.clear();
    draw();
}

void FallbackFileDialog::press(bool ok)
{
    if (!ok) {
        m_done = true;
        return;
    }
    std::u16string refusal;
    if (acceptable(*m_request, wideOf(m_text), m_overwriteAsked, refusal)) {
        m_accepted = true;
        m_done = true;
        return;
    }
    // A second OK confirms the overwrite the first one asked about.
    struct stat info {};
    // The first OK on an existing file is refused and sets this; the next passes it to acceptable
    // as overwriteConfirmed. It is set for a folder too, but acceptable refuses that regardless.
    m_overwriteAsked = m_request->kind == tFileDialogRequest::Save && statOf(wideOf(m_text), info);
    m_message = refusal;
    draw();
}

void FallbackFileDialog::draw()
{
    // create can return null; the dialog then runs on without a picture.
    if (!m_device || !m_window)
        return;
    gk::Canvas canvas(m_device->bitmap());
    gk::Paint paint;
    canvas.clear(0xFFF2F2F2);
    paint.setTypeface(gk::Typeface::makeDefault());
    paint.setTextSize(14);
    auto fill = [&](const RectInt& rect, uint32_t color) {
        gk::Paint solid;
        solid.setColor(color);
        canvas.drawRect(gk::Rect { static_cast<float>(rect.x), static_cast<float>(rect.y),
                                   static_cast<float>(rect.right()), static_cast<float>(rect.bottom()) },
                        solid);
    };
    auto text = [&](const std::u16string& value, int x, int y, uint32_t color) {
        paint.setColor(color);
        canvas.drawText(value.c_str(), value.size() * 2, static_cast<float>(x), static_cast<float>(y), paint);
    };
    const char* prompt = m_request->kind == tFileDialogRequest::Folder ? "文件夹路径："
                         : m_request->kind == tFileDialogRequest::Open ? "文件路径："
                                                                        : "保存为：";
    text(u16(prompt), 12, 28, 0xFF202020);
    fill(kField, 0xFF808080);
    // A white field one pixel smaller on each side leaves the grey as a frame; the buttons are
    // drawn the same way.
    fill(RectInt { kField.x + 1, kField.y + 1, kField.width - 2, kField.height - 2 }, 0xFFFFFFFF);
    // The end of a long path stays in sight.
    const float width = paint.measureText(m_text.c_str(), m_text.size() * 2);
    const float room = static_cast<float>(kField.width - 16);
    canvas.save();
    canvas.clipRect(gk::Rect { static_cast<float>(kField.x + 2), static_cast<float>(kField.y),
                               static_cast<float>(kField.right() - 2), static_cast<float>(kField.bottom()) });
    // room is 440. A text 500 wide moves 60 to the left, from 18 to -42, and ends at 458, so the
    // caret at 459 stays inside the clip, which ends at 466.
    const int textX = kField.x + 6 - (width > room ? static_cast<int>(width - room) : 0);
    text(m_text, textX, kField.y + 20, 0xFF000000);
    fill(RectInt { textX + static_cast<int>(width) + 1, kField.y + 6, 1, kField.height - 12 }, 0xFF000000);
    canvas.restore();
    if (!m_message.empty())
        text(m_message, 12, 118, 0xFFC02020);
    for (const RectInt* button : { &kOk, &kCancel }) {
        fill(*button, 0xFF707070);
        fill(RectInt { button->x + 1, button->y + 1, button->width - 2, button->height - 2 }, 0xFFE4E4E4);
    }
    text(u16("确定"), kOk.x + 25, kOk.y + 20, 0xFF000000);
    text(u16("取消"), kCancel.x + 25, kCancel.y + 20, 0xFF000000);
    canvas.flush();
    m_device->present(m_window, m_gc, RectInt { 0, 0, kWidth, kHeight });
    if (!s_snapshotPath.empty())
        gk::writePng(m_device->bitmap(), s_snapshotPath.c_str());
}

} // namespace kelm
