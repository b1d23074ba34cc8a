// The previews above the result lists: the two files of the selected pair or
// group row side by side. A side first shows what is at hand (the list's
// thumbnail stretched, or a grey box of the file's proportions), then the
// file decoded at the preview's size on the thread "previewImageDecode";
// after 700 ms without a picture the wait animation shows. Only the newest
// request waits in the thread: a quick run of selections decodes the one in
// progress and the last.

#include "yarv.compare/tmainwindow.h"

#include <mutex>
#include <unistd.h>

#include "kelm/control/listview.h"
#include "kelm/core/timer.h"
#include "kelm/core/tlayoutparam.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/graphics/timage.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/resulttexts.h"
#include "yarv.compare/thumbnails.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tnotifyimpl.h"
#include "zarn_common/trunnertask.h"
#include "zarn_common/ttaskthread.h"

namespace {

const char* const kTag = "yarv.mainwin";

constexpr int kWaitDelayMs = 700;
constexpr uint32_t kProvisionalColor = 0xFFCCCCCC;

std::mutex g_decoderLock; // guards g_decoder
tmainwindow::tpreviewdecoder g_decoder;

// Returns a copy, so a request keeps the decoder it was posted with and decoding runs without
// g_decoderLock held. With no decoder set, fileThumbnailImage is used.
tmainwindow::tpreviewdecoder currentDecoder()
{
    std::lock_guard<std::mutex> guard(g_decoderLock);
    return g_decoder ? g_decoder : tmainwindow::tpreviewdecoder(&fileThumbnailImage);
}

// On the preview thread: the file's picture fitted into width x height,
// handed to the window; nothing when the file is gone or does not decode.
void decodeImageFile(const tmainwindow::tpreviewdecoder& decoder, const TWideString& path, int width, int height,
    int64_t windowId)
{
    // A request covers both sides, and one of them may have no file.
    if (path.isEmpty())
        return;
    MLOG_SCOPE_F(MLOG_DEBUG, kTag, "decodeImageFile", ",%s", path.toUtf8().c_str());
    if (access(fileNameToBytes(path).c_str(), F_OK) != 0)
        return;
    // The image comes with a reference that this function must pass on. The closure below carries
    // it to the main thread, where it is released either in the branch without a window or at the
    // end of onPreviewDecoded.
    kelm::tImage* image = decoder(path, width, height);
    if (!image)
        return;
    // Not the window-id form of runOnMainThread: a dropped closure would
    // keep the image's reference.
    runOnMainThread([windowId, path, image]() {
        // The window may have closed while the file was decoding, so it is looked up by id on the
        // main thread instead of being captured as a pointer.
        tmainwindow* main = dynamic_cast<tmainwindow*>(kelm::Application::findWindow2(windowId));
        if (!main) {
            image->release();
            MLOG(MLOG_DEBUG, kTag, "this is null.");
            return;
        }
        main->onPreviewDecoded(path, image);
    });
}

void setGravity(kelm::Drawable* drawable, const char* gravity, kelm::View* view)
{
    kelm::tAttrValue value(gravity);
    drawable->initAttr("gravity", value, view->getResContext());
}

// Scales width and height to the target, keeping their proportions. If either is zero or negative,
// both become 1: a record of 800 x 0 is treated as a square, which leaves the scaling a usable
// ratio.
void fitInto(int& width, int& height, const tmainwindow::tpixelsize& target)
{
    if (width <= 0 || height <= 0)
        width = height = 1;
    kelm::scaleSizeToFit(width, height, target.width, target.height);
}

// Accepts null, so the result of boundView can be passed straight in.
void setShown(kelm::View* view, bool shown)
{
    if (view)
        view->setVisibility(shown ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
}

// A copy of both sides of a record, taken under the result lock.
struct tsides {
    // Stays false when the row has no record. The two sides are then default values and must not
    // be shown.
    bool found { false };
    tvexopairside left;
    tvexopairside right;
};

} // namespace

// Takes effect with the next request, since a request already posted holds its own copy. An empty
// function brings the default decoder back.
void tmainwindow::setPreviewDecoderForTesting(tpreviewdecoder decoder)
{
    std::lock_guard<std::mutex> guard(g_decoderLock);
    g_decoder = std::move(decoder);
}

void tmainwindow::initPreviews()
{
    // The callback captures the window itself, so the timer must be stopped before the window goes
    // away; releasePreviews does that. The view is looked up by name when the timer fires, not
    // when it is created.
    auto waitTimer = [this](const char* waitView, const char* name) {
        kelm::Timer* timer = new kelm::Timer(zarn::makeNotify<kelm::tTimerResult>([this, waitView]() {
            setShown(boundView(waitView), true);
            return kelm::TIMER_END;
        }),
            kWaitDelayMs, 0, 0, 1, name);
        // This is the reference the window holds through its member and gives back in
        // releasePreviews.
        timer->addRef();
        return timer;
    };
    if (!m_srcWaitTimer)
        m_srcWaitTimer = waitTimer("srcWaitView", "srcWaitTimer");
    if (!m_dupWaitTimer)
        m_dupWaitTimer = waitTimer("dupWaitView", "dupWaitTimer");
    // The thread is only created here. thread_update_previewImage starts it with the first decode
    // request.
    if (!m_previewThread)
        m_previewThread = new ttaskThread("previewImageDecode");
    setShown(boundView("srcWaitView"), false);
    setShown(boundView("dupWaitView"), false);
    if (kelm::View* page = boundView("previewPage"))
        page->addOnRectChangedListener(
            [this](kelm::View*) {
                // Repeats the remembered request for the new page size. A side already showing its
                // file is rescaled at once and gets a sharper picture when the decode arrives.
                thread_update_previewImage(m_previewSrcFile, m_previewSrcSize, m_previewDupFile, m_previewDupSize, true);
            },
            "mainwin");
    if (kelm::View* exchange = boundView("btnExchange")) {
        // The sides are exchanged while the button is held down, and the mouse-up listener puts
        // them back.
        exchange->addOnMouseDownListener([this](kelm::View*, kelm::tMouseNotifyParams*) { showGroupItemPreview(true); },
            "mainform");
        exchange->addOnMouseUpListener([this](kelm::View*, kelm::tMouseNotifyParams*) { showGroupItemPreview(false); },
            "mainformup");
    }
    updatePreviewPanels();
}

// Stops the timers first because their callbacks use this window. The members are set to null, so
// a second call does nothing and initPreviews can create them again.
void tmainwindow::releasePreviews()
{
    for (kelm::Timer** timer : { &m_srcWaitTimer, &m_dupWaitTimer }) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->release();
            *timer = nullptr;
        }
    }
    if (m_previewThread) {
        m_previewThread->removeAllTask(true);
        m_previewThread->release();
        m_previewThread = nullptr;
    }
}

void tmainwindow::showPairPreview(int index, bool updateSelection)
{
    tsides sides;
    kelm::ListView* list = pairList();
    if (list && index >= 0 && index < list->getItemsCount()) {
        // The lock covers just the lookup and the copy. The views are updated afterwards from the
        // copies, as the record may change or disappear once the lock is released.
        tautolock guard(findimages_thread::result_lock());
        if (const tvexopair* pair = static_cast<const tvexopair*>(list->getItemData(index))) {
            sides = { true, pair->original, pair->duplicate };
        }
    }
    if (sides.found)
        showPreviewSides(sides.left, sides.right);
    else
        updatePreviewPanels();
    if (updateSelection)
        updateSelectedFileItemDatas();
    updateSelectionStatus();
}

namespace {

// Member 0 shows its own file on the left; later members show the group's
// file on the left and their own on the right.
tsides groupRowSides(int64_t group, int64_t item, bool swapped)
{
    tsides sides;
    tautolock guard(findimages_thread::result_lock());
    // A negative item stands for member 0, and a negative group for group 0. Callers that treat a
    // negative group as no selection must check before calling.
    const int64_t member = item < 0 ? 0 : item;
    const tvexopair* record = findimages_thread::result_getGroupMember(group < 0 ? 0 : group, member);
    if (!record)
        return sides;
    const bool first = member <= 0;
    sides.found = true;
    // For member 0 unswapped, first is true and swapped false, so the original goes left. For
    // member 2 unswapped both are false, so the duplicate goes left. Passing swapped as true
    // reverses either case.
    sides.left = first != swapped ? record->original : record->duplicate;
    sides.right = first != swapped ? record->duplicate : record->original;
    return sides;
}

} // namespace

void tmainwindow::onGroupItemSelected(int64_t group, int64_t item, bool updateSelection)
{
    const tsides sides = groupRowSides(group, item, false);
    if (sides.found)
        showPreviewSides(sides.left, sides.right);
    else
        updatePreviewPanels();
    if (updateSelection) {
        // groupRowSides has already released the lock, so it is taken again for the selection.
        tautolock guard(findimages_thread::result_lock());
        groupListViewSelectedToDatasStatusUnlock();
    }
    updateSelectionStatus();
}

void tmainwindow::showGroupItemPreview(bool swapped)
{
    if (currentPage() != 2)
        return;
    const tgrouprow row = currentGroupRow();
    // Without this check groupRowSides would turn the negative group into group 0 and show its
    // files.
    if (row.group < 0)
        return;
    const tsides sides = groupRowSides(row.group, row.item, swapped);
    if (sides.found)
        showPreviewSides(sides.left, sides.right);
}

// Chooses the cheapest way to show two files: nothing if they are already in place, an exchange of
// the backgrounds if they are shown the other way round, otherwise a new request.
void tmainwindow::showPreviewSides(const tvexopairside& left, const tvexopairside& right)
{
    // A shown name is cleared when a placeholder goes up and set when the decoded picture arrives.
    // A pair whose left file is still decoding therefore does not match here and is requested
    // again.
    if (left.path == m_shownSrcFile && right.path == m_shownDupFile && !left.path.isEmpty()) {
        MLOG(MLOG_VERBOSE, kTag, "same preview files,ignore list sel change.");
        return;
    }
    if (kelm::View* caption = boundView("srcCaption"))
        caption->setText(previewCaption(left));
    if (kelm::View* caption = boundView("dupCaption"))
        caption->setText(previewCaption(right));
    kelm::View* srcView = boundView("srcImageView");
    kelm::View* dupView = boundView("dupImageView");
    if (srcView && dupView && !left.path.isEmpty() && right.path == m_shownSrcFile && left.path == m_shownDupFile) {
        // The same two decoded pictures, exchanged: nothing to decode.
        kelm::Drawable* srcPicture = srcView->getBackground();
        kelm::Drawable* dupPicture = dupView->getBackground();
        // Each setBackground below replaces a picture that the other view still needs. The extra
        // references keep both alive until the exchange is done.
        if (srcPicture)
            srcPicture->addRef();
        if (dupPicture)
            dupPicture->addRef();
        // Both rectangles are read before either view is resized, because each size has to move
        // along with its picture.
        const kelm::RectInt srcRect = srcView->getRect();
        const kelm::RectInt dupRect = dupView->getRect();
        srcView->setBackground(dupPicture);
        dupView->setBackground(srcPicture);
        srcView->setSize(dupRect.width, dupRect.height);
        dupView->setSize(srcRect.width, srcRect.height);
        if (srcPicture)
            srcPicture->release();
        if (dupPicture)
            dupPicture->release();
        std::swap(m_shownSrcFile, m_shownDupFile);
        // The request follows, so a later resize decodes the sides in place.
        std::swap(m_previewSrcFile, m_previewDupFile);
        // A picture still being decoded is matched by path against the request names, so after
        // this swap it lands on its file's new side.
        std::swap(m_previewSrcSize, m_previewDupSize);
        updatePreviewPanels();
        return;
    }
    thread_update_previewImage(left.path, { left.width, left.height }, right.path, { right.width, right.height }, true);
}

// Stretches the picture already in the view to the new target. Returns false when there is no
// picture with a size of its own, and the caller then puts up a placeholder.
bool tmainwindow::resizeShownPreview(kelm::View* view, const tpixelsize& target, const char* logText)
{
    kelm::Drawable* picture = view ? view->getBackground() : nullptr;
    if (!picture || picture->getIntrinsicWidth() <= 0 || picture->getIntrinsicHeight() <= 0)
        return false;
    // A freshly decoded picture was set to "center"; it has to fill the view to follow the new
    // size.
    setGravity(picture, "fill", view);
    int width = picture->getIntrinsicWidth();
    int height = picture->getIntrinsicHeight();
    fitInto(width, height, target);
    MLOG(MLOG_VERBOSE, kTag, "%s:%d,%d", logText, width, height);
    view->setSize(width, height);
    return true;
}

void tmainwindow::setProvisionalPreview(kelm::View* view, const TWideString& path, const tpixelsize& size,
    const tpixelsize& target, bool decode, bool left)
{
    int width = size.width;
    int height = size.height;
    // takeImage hands over a reference. It is released once the ImageDrawable has been built on
    // the image.
    kelm::tImage* thumbnail = path.isEmpty() ? nullptr : thumbnails().takeImage(path);
    if (thumbnail) {
        kelm::ImageDrawable* picture = new kelm::ImageDrawable(thumbnail);
        thumbnail->release();
        setGravity(picture, "fill", view);
        // The thumbnail's own proportions replace those from the record, which serve for the grey
        // box alone.
        width = picture->getIntrinsicWidth();
        height = picture->getIntrinsicHeight();
        view->setBackground(picture);
    } else {
        view->setBackgroundColor(kProvisionalColor);
    }
    fitInto(width, height, target);
    view->setSize(width, height);
    (left ? m_shownSrcFile : m_shownDupFile) = TWideString();
    // Without a decode the timer and the animation are left alone, since they belong to a request
    // made earlier.
    if (decode) {
        setShown(boundView(left ? "srcWaitView" : "dupWaitView"), false);
        if (kelm::Timer* timer = left ? m_srcWaitTimer : m_dupWaitTimer)
            timer->start(kWaitDelayMs, 1);
    }
}

void tmainwindow::thread_update_previewImage(const TWideString& srcPath, const tpixelsize& srcSize,
    const TWideString& dupPath, const tpixelsize& dupSize, bool decode)
{
    // An empty shown name means that no decoded picture is in place, so an empty path must not
    // count as a match.
    const bool srcSame = srcPath == m_shownSrcFile && !srcPath.isEmpty();
    const bool dupSame = dupPath == m_shownDupFile && !dupPath.isEmpty();
    // The request is remembered before the early returns below, so the page's size listener can
    // repeat it once the views have room. Callers may pass these very members as arguments, so
    // they must not be cleared first.
    m_previewSrcFile = srcPath;
    m_previewSrcSize = srcSize;
    m_previewDupFile = dupPath;
    m_previewDupSize = dupSize;
    if (srcPath.isEmpty() && dupPath.isEmpty()) {
        MLOG(MLOG_VERBOSE, kTag, "thread_update_previewImage:src,dup filename is empty.");
        return;
    }
    kelm::View* panel = boundView("srcImagePanel");
    kelm::View* srcView = boundView("srcImageView");
    kelm::View* dupView = boundView("dupImageView");
    if (!panel || !srcView || !dupView)
        return;
    const kelm::tBoxSides& margins = srcView->getMargins();
    // The left panel's size serves for both sides. The left and top margins count twice: a panel
    // 400 wide with a left margin of 10 gives a target width of 380.
    const tpixelsize target { panel->getRect().width - 2 * margins.left, panel->getRect().height - 2 * margins.top };
    if (target.width < 1 || target.height < 1)
        return;
    MLOG(MLOG_VERBOSE, kTag, "thread_update_previewImage(),expected size:%d,%d", target.width, target.height);
    // The sides are judged separately: one that keeps its file is rescaled, while the other gets a
    // placeholder.
    const bool srcDone = srcSame && resizeShownPreview(srcView, target, "srcimageview size change to");
    const bool dupDone = dupSame && resizeShownPreview(dupView, target, "dupImageView size change to");
    if (!srcDone)
        setProvisionalPreview(srcView, srcPath, srcSize, target, decode, true);
    if (!dupDone)
        setProvisionalPreview(dupView, dupPath, dupSize, target, decode, false);
    if (!decode) {
        updatePreviewPanels();
        return;
    }
    if (m_previewThread) {
        if (m_previewThread->getState() != zarn::TThread::STATE_RUNNING)
            m_previewThread->start();
        // Only the newest request waits: a quick run of selections decodes
        // the one in progress and the last.
        m_previewThread->removeAllTask(false);
        const tpreviewdecoder decoder = currentDecoder();
        const int64_t windowId = getId();
        // The parameters may refer to members that the main thread changes while the task runs, so
        // the task captures its own strings.
        const TWideString src = srcPath;
        const TWideString dup = dupPath;
        const int width = target.width;
        const int height = target.height;
        // One task decodes both files, left before right. onPreviewDecoded relies on that order
        // when both sides name the same file.
        m_previewThread->postTask(new tRunnerTask(zarn::makeNotify<void>([decoder, src, dup, width, height, windowId]() {
            decodeImageFile(decoder, src, width, height, windowId);
            decodeImageFile(decoder, dup, width, height, windowId);
        })),
            0, 0, 0);
        ++m_previewRequests;
    }
    updatePreviewPanels();
}

// Takes over the caller's reference to the image and releases it at the end, whether or not the
// picture was used. Runs on the main thread.
void tmainwindow::onPreviewDecoded(const TWideString& path, kelm::tImage* image)
{
    kelm::View* view = nullptr;
    bool wasShown = false;
    // When both sides name the same file, the second picture goes right.
    const bool toSource = path == m_previewSrcFile && !(path == m_previewDupFile && path == m_shownSrcFile);
    // With the same new file on both sides, the first picture finds m_shownSrcFile empty and goes
    // left. That sets the name, so the second one fails the test and goes right.
    if (toSource) {
        view = boundView("srcImageView");
        // Must be read before the shown name is overwritten on the next line.
        wasShown = path == m_shownSrcFile;
        m_shownSrcFile = path;
        setShown(boundView("srcWaitView"), false);
        if (m_srcWaitTimer)
            m_srcWaitTimer->stop();
        MLOG(MLOG_VERBOSE, kTag, "srcimageview decodeImageFile(),src review size:%d,%d", image->getWidth(),
            image->getHeight());
    } else if (path == m_previewDupFile) {
        view = boundView("dupImageView");
        wasShown = path == m_shownDupFile;
        m_shownDupFile = path;
        setShown(boundView("dupWaitView"), false);
        if (m_dupWaitTimer)
            m_dupWaitTimer->stop();
        MLOG(MLOG_VERBOSE, kTag, "dupimageview decodeImageFile(),dupimage review size:%d,%d", image->getWidth(),
            image->getHeight());
    } else {
        // The selection has moved on since this file was requested. The view stays null and the
        // picture is just released.
        MLOG(MLOG_DEBUG, kTag, "decoded picture of another file:%s", path.toUtf8().c_str());
    }
    if (view) {
        view->setText(TWideString());
        kelm::ImageDrawable* picture = new kelm::ImageDrawable(image);
        if (!wasShown) {
            // The view takes the picture's size (a wrapped size does not
            // count the background).
            view->setSize(picture->getIntrinsicWidth(), picture->getIntrinsicHeight());
            setGravity(picture, "center", view);
        } else {
            // The view was already fitted to the current target when the request was made, so it
            // keeps its size and the picture is stretched into it.
            setGravity(picture, "fill", view);
        }
        view->setBackground(picture);
        view->invalidate();
        view->requestLayout();
    }
    image->release();
    updatePreviewPanels();
}

void tmainwindow::onThumbnailsFinishedForPreviews(const std::vector<TWideString>& finished)
{
    for (const TWideString& path : finished) {
        if (path == m_previewSrcFile || path == m_previewDupFile) {
            // Passes false because a decode was already requested for these files; this call just
            // swaps a grey box for the new thumbnail. One call handles both sides, so the loop
            // ends at the first match.
            thread_update_previewImage(m_previewSrcFile, m_previewSrcSize, m_previewDupFile, m_previewDupSize, false);
            return;
        }
    }
}
