/*
 * Turns file paths into thumbnail images on pool threads and shows them, or a placeholder block,
 * in list rows. A row being bound asks for the finished image; on a miss it queues the path once
 * and shows the block. When a result is stored, its path goes to the UI thread, where paths gather
 * in a shared record until a posted refresh hands them over and the rows can ask again. That
 * record belongs to the UI thread, the counters are atomic because pool threads change them, and
 * the test maker has its own lock.
 */
#include "yarv.compare/thumbnails.h"

#include <mutex>

#include "kelm/control/textview.h"
#include "kelm/core/gravity.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tlayoutparam.h"
#include "kelm/drawable/imagedrawable.h"
#include "kelm/drawable/shapedrawable.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "kelm/window/application.h"
#include "kelm/window/window.h"
#include "vexolib/caches/vexothumbcache.h"
#include "vexolib/core/filekinds.h"
#include "zarn_common/mlog.h"
#include "zarn_common/stringthreadsworker.h"
#include "zarn_common/ttaskthread.h"

namespace {

const char* const kTag = "yarv.mainwin";

// The play mark takes this share of the thumbnail's edge, at this alpha.
constexpr float kVideoMarkShare = 0.36f;
constexpr int kVideoMarkAlpha = 191;

std::mutex g_makerLock; // guards g_maker
tlistthumbnails::tmaker g_maker;

tlistthumbnails::tmaker currentMaker()
{
    // Answers a copy, so the lock is not held while a thumbnail is being made. With no test maker
    // set, the copy wraps makeFileThumbnail.
    std::lock_guard<std::mutex> guard(g_makerLock);
    return g_maker ? g_maker : tlistthumbnails::tmaker(&tlistthumbnails::makeFileThumbnail);
}

// The same measure is added when an image is stored and subtracted when it is freed, so the byte
// count stays in balance.
int64_t pixelBytes(kelm::tImage* image)
{
    int64_t size = 0;
    image->getPixels(&size);
    return size;
}

// Applies one child element of a shape ("solid", "padding"), written as XML
// so that a theme attribute stays bound to the theme.
void applyShapeElement(kelm::ShapeDrawable* shape, const TAnsiString& element, kelm::ResContext* context)
{
    kelm::XmlNode node;
    if (kelm::parseResourceXmlText(element.c_str(), element.length(), kTag, node))
        shape->onInitWithSubNode(&node, context);
}

// A 4000 x 3000 picture with an edge of 56 gives a block of 56 x 42 at y 7, so the padding is 0
// left and right and 7 at top and bottom.
kelm::Drawable* placeholderFor(kelm::View* view, int width, int height, int edge)
{
    const tplaceholderrect place = thumbnailPlaceholderRect(width, height, edge);
    kelm::ShapeDrawable* shape = new kelm::ShapeDrawable();
    kelm::ResContext* context = view->getResContext();
    shape->setResContext(context, false);
    applyShapeElement(shape, "<solid color=\"?colorFormForeWeaker\"/>", context);
    TAnsiString padding;
    padding.format("<padding left=\"%dpx\" top=\"%dpx\" right=\"%dpx\" bottom=\"%dpx\"/>", place.x, place.y,
        edge - place.width - place.x, edge - (place.y + place.height));
    applyShapeElement(shape, padding, context);
    return shape;
}

void setVideoMark(kelm::TextView* view, const TWideString& path, int edge)
{
    const kelm::tLayoutParam wrap { kelm::tLayoutParam::MODE_WRAP_CONTENT, 0 };
    kelm::ResContext* context = view->getResContext();
    kelm::Drawable* mark = isVideoFile(path.c_str()) && context ? context->videoIconDrawable() : nullptr;
    if (!mark) {
        // A view that is bound to another row may still carry the mark of a video; without this
        // call it would stay on a plain picture.
        view->setDrawableCenter(nullptr, wrap, wrap);
        return;
    }
    int width = mark->getIntrinsicWidth();
    int height = mark->getIntrinsicHeight();
    // A mark without a size of its own counts as square, so that the scaling below has a ratio to
    // work from.
    if (width <= 0 || height <= 0)
        width = height = 1;
    // An edge of 56 gives 56 * 0.36 = 20.16, cut to a box of 20 pixels.
    const int box = static_cast<int>(edge * kVideoMarkShare);
    kelm::scaleSizeToFit(width, height, box, box);
    mark->setAlpha(kVideoMarkAlpha);
    view->setDrawableCenter(mark, kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, width },
        kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, height });
    mark->release();
}

} // namespace

// What the pool threads and the posted refreshes share with the window; the
// fields are touched on the UI thread only.
struct tlistthumbnails::tshared {
    // An id and not a pointer: a task can finish after the window is gone, and the lookup then
    // finds none.
    int64_t windowId { 0 };
    bool refreshPending { false };
    int refreshCount { 0 };
    std::vector<TWideString> finished;
    trefresh onRefresh;
};

tplaceholderrect thumbnailPlaceholderRect(int width, int height, int edge)
{
    if (width <= 0 || height <= 0)
        width = height = edge;
    kelm::scaleSizeToFit(width, height, edge, edge);
    const kelm::RectInt placed = kelm::placeRectWithGravity(0x404, width, height, kelm::RectInt { 0, 0, edge, edge });
    return { placed.x, placed.y, placed.width, placed.height };
}

tlistthumbnails::tlistthumbnails(int64_t windowId, int edge)
    : m_windowId(windowId), m_edge(edge > 0 ? edge : 1), m_shared(std::make_shared<tshared>()),
      m_storedBytes(std::make_shared<std::atomic<int64_t>>(0)),
      m_storedCount(std::make_shared<std::atomic<int64_t>>(0)),
      m_finishedCount(std::make_shared<std::atomic<int64_t>>(0))
{
    m_shared->windowId = windowId;
    const tmaker maker = currentMaker();
    const int thumbEdge = m_edge;
    std::shared_ptr<tshared> shared = m_shared;
    std::shared_ptr<std::atomic<int64_t>> bytes = m_storedBytes;
    std::shared_ptr<std::atomic<int64_t>> count = m_storedCount;
    // The lambdas capture copies and shared pointers, never this, so a callback still queued on
    // the UI thread after the destructor touches only data it keeps alive itself.
    auto process = [maker, thumbEdge, bytes, count](const TWideString& path, void*) -> void* {
        kelm::tImage* image = maker(path, thumbEdge);
        if (image) {
            MLOG(6, kTag, "thumbtask_taskprocess_fun:thumbfinished,size:%d,%d,%s", image->getWidth(),
                image->getHeight(), path.toUtf8().c_str());
            *bytes += pixelBytes(image);
            ++*count;
        }
        return image;
    };
    auto deleteResult = [bytes, count](const TWideString&, void* result) {
        // The bytes must be subtracted before the release, which may free the image they are read
        // from.
        kelm::tImage* image = static_cast<kelm::tImage*>(result);
        if (!image)
            return;
        *bytes -= pixelBytes(image);
        --*count;
        image->release();
    };
    // A task leaves the pool after its result is stored: only then may the
    // rows look for it. Failed ones are reported too: the rows keep their
    // placeholders, but nothing else waits for them.
    std::shared_ptr<std::atomic<int64_t>> done = m_finishedCount;
    auto taskDone = [shared, done](const TWideString& path, void*) {
        const TWideString finished = path;
        runOnMainThread([shared, finished]() {
            shared->finished.push_back(finished);
            // If three files finish before the posted refresh runs, the first one posts it and the
            // other two only add their paths; the callback then gets three paths in one call and
            // refreshCount rises by 1.
            if (shared->refreshPending)
                return;
            // Without a window the path stays in the list and nothing is marked pending, so the
            // next finished file looks for the window again.
            kelm::Window* window = kelm::Application::findWindow2(shared->windowId);
            if (!window)
                return;
            shared->refreshPending = true;
            window->postRunnable(
                [shared]() {
                    // Cleared before the callback, with the list emptied by the swap, so that a
                    // path arriving from here on posts a new refresh instead of waiting for one
                    // already delivered.
                    shared->refreshPending = false;
                    std::vector<TWideString> paths;
                    paths.swap(shared->finished);
                    ++shared->refreshCount;
                    if (shared->onRefresh)
                        shared->onRefresh(paths);
                },
                "thumbrefresh");
        });
        // Raised right after the hand-over to the UI thread, so this count can run ahead of the
        // refreshes delivered.
        ++*done;
    };
    m_pool.reset(new StringThreadsWorker(process, taskDone, deleteResult));
}

tlistthumbnails::~tlistthumbnails()
{
    // Must come first: a refresh already posted keeps the shared record alive and may run after
    // this object is gone. It then finds no callback and does not call into the owner.
    m_shared->onRefresh = nullptr;
    m_pool.reset();
}

void tlistthumbnails::setOnRefresh(trefresh refresh)
{
    m_shared->onRefresh = std::move(refresh);
}

kelm::tImage* tlistthumbnails::takeImage(const TWideString& path)
{
    kelm::tImage* image = static_cast<kelm::tImage*>(m_pool->getTaskResult(path));
    // The caller's own reference keeps the image usable when the pool goes away first, as it does
    // when the grid is zoomed.
    if (image)
        image->addRef();
    return image;
}

bool tlistthumbnails::knows(const TWideString& path)
{
    return m_pool->hasTask(path);
}

void tlistthumbnails::queue(const TWideString& path)
{
    m_pool->addtask(path);
}

int tlistthumbnails::refreshCount() const
{
    return m_shared->refreshCount;
}

void tlistthumbnails::setMakerForTesting(tmaker maker)
{
    std::lock_guard<std::mutex> guard(g_makerLock);
    g_maker = std::move(maker);
}

kelm::tImage* tlistthumbnails::makeFileThumbnail(const TWideString& path, int edge)
{
    return fileThumbnailImage(path, edge, edge);
}

kelm::tImage* fileThumbnailImage(const TWideString& path, int width, int height)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    int stride = 0;
    uint8_t* pixels = nullptr;
    const int64_t length = vexo_getFileThumb(path.c_str(), width, height, &pixelWidth, &pixelHeight, &stride, &pixels);
    // A length of zero or less and a null buffer both mean failure. delete[] accepts null, so the
    // two cases share one exit.
    if (length <= 0 || !pixels) {
        delete[] pixels;
        return nullptr;
    }
    kelm::tImage* image = new kelm::tImage();
    // This is the reference the caller receives; when the fill fails, the release below gives it
    // back.
    image->addRef();
    const bool filled = image->createPixelsFrom(pixels, length, pixelWidth, pixelHeight, stride, 24, false);
    delete[] pixels;
    if (!filled) {
        image->release();
        return nullptr;
    }
    return image;
}

void setthumbItem(tlistthumbnails& thumbnails, kelm::TextView* view, int width, int height, const TWideString& path)
{
    if (!view)
        return;
    MLOG_SCOPE_F(5, kTag, "setthumbItem", ",imgsize:%d,%d,filename:%s", width, height, path.toUtf8().c_str());
    const int edge = thumbnails.edge();
    kelm::Drawable* background = nullptr;
    if (kelm::tImage* image = thumbnails.takeImage(path)) {
        kelm::ImageDrawable* picture = new kelm::ImageDrawable(image);
        kelm::tAttrValue centre("center");
        picture->initAttr("gravity", centre, view->getResContext());
        MLOG(6, kTag, "setthumbItem:img decode finished,imgdrawable.size:%d,%d,:%s", picture->getIntrinsicWidth(),
            picture->getIntrinsicHeight(), path.toUtf8().c_str());
        // Drops the reference from takeImage once the drawable has been built on the image.
        image->release();
        background = picture;
    } else {
        // A path whose thumbnail failed is still known, so it is not queued again at each bind and
        // keeps its placeholder as long as these thumbnails live.
        if (!thumbnails.knows(path))
            thumbnails.queue(path);
        background = placeholderFor(view, width, height, edge);
        MLOG(6, kTag, "setthumbItem:img decode not yet,setsize:%d,%d,%p, %s", width, height,
            static_cast<void*>(background), path.toUtf8().c_str());
    }
    view->setBackground(background);
    setVideoMark(view, path, edge);
}
