#pragma once
// The thumbnails of the result lists: a pool of worker threads keyed by file
// path makes each file's thumbnail once (s x s pixels, s = 56 dp) and keeps
// it for the window's life; setthumbItem puts the thumbnail, or a grey block
// of the shape it will have, and a play mark for videos on a row's
// thumbnail view. When thumbnails finish, one refresh is posted to the window
// however many finish meanwhile; it hands the window the paths that finished
// since the last one.
//
// Memory: every thumbnail stays (no eviction); storedBytes() says what the
// kept pixels cost.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zarn_common/twidestring.h"

class StringThreadsWorker;

namespace kelm {
class TextView;
class tImage;
class Drawable;
} // namespace kelm

class tlistthumbnails {
public:
    // Makes the thumbnail of a file fitted into edge x edge pixels (a new
    // image with one reference, the caller's), or null. Runs on a pool
    // thread.
    using tmaker = std::function<kelm::tImage*(const TWideString& path, int edge)>;
    // Called on the UI thread with the paths finished since the last call.
    using trefresh = std::function<void(const std::vector<TWideString>& finished)>;

    // Thumbnails `edge` pixels square for the window `windowId`.
    tlistthumbnails(int64_t windowId, int edge);
    // Waits for the thumbnails in progress, then frees every kept image.
    ~tlistthumbnails();
    tlistthumbnails(const tlistthumbnails&) = delete;
    tlistthumbnails& operator=(const tlistthumbnails&) = delete;

    int edge() const { return m_edge; }
    void setOnRefresh(trefresh refresh);

    // The finished thumbnail of the path with one reference for the caller,
    // or null (not made yet, or it could not be made).
    kelm::tImage* takeImage(const TWideString& path);
    // Whether the path was ever queued (waiting, running or finished).
    bool knows(const TWideString& path);
    void queue(const TWideString& path);

    // Pixel bytes of the kept thumbnails, and how many there are.
    int64_t storedBytes() const { return m_storedBytes->load(); }
    int64_t storedCount() const { return m_storedCount->load(); }
    // Paths whose thumbnail was made or failed and whose refresh is posted.
    int64_t finishedCount() const { return m_finishedCount->load(); }
    // Refreshes posted to the window so far.
    int refreshCount() const;

    // Replaces the maker of every pool made afterwards (tests, benchmarks);
    // an empty one restores the thumbnails of the comparison library.
    static void setMakerForTesting(tmaker maker);
    // The maker of the comparison library: fileThumbnailImage in the square.
    static kelm::tImage* makeFileThumbnail(const TWideString& path, int edge);

private:
    struct tshared;
    void onFinished(const TWideString& path);

    int64_t m_windowId { 0 };
    int m_edge { 56 };
    std::shared_ptr<tshared> m_shared;
    std::shared_ptr<std::atomic<int64_t>> m_storedBytes;
    std::shared_ptr<std::atomic<int64_t>> m_storedCount;
    std::shared_ptr<std::atomic<int64_t>> m_finishedCount;
    std::unique_ptr<StringThreadsWorker> m_pool;
};

// The file decoded by the comparison library fitted into width x height,
// keeping its aspect (a new image with one reference), or null.
kelm::tImage* fileThumbnailImage(const TWideString& path, int width, int height);

// The row's thumbnail view for a source picture of width x height pixels at
// `path`: the finished thumbnail centred, else the placeholder (and the path
// queued once); a video gets the play mark in the middle.
void setthumbItem(tlistthumbnails& thumbnails, kelm::TextView* view, int width, int height, const TWideString& path);

// The placeholder of a picture of width x height in an edge x edge square:
// the rectangle the thumbnail will take, centred (unknown sizes: the square).
struct tplaceholderrect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};
tplaceholderrect thumbnailPlaceholderRect(int width, int height, int edge);
