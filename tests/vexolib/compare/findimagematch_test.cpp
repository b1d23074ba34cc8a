/*
 * Checks how a picture is located inside a larger one, first through the two functions that choose
 * the thresholds, then through whole calls of vexo_findImageMatch. The photo tests cut pieces from
 * one background photo, write them to a test folder and compare the rectangle found with the place
 * of the cut. A call appends to the caller's list and returns the list's new length, or 0 with the
 * list unchanged when a picture cannot be read. The last test changes state of the whole process
 * (data root, view hook, display variables) and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <string>
#include <vector>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "support/debsamples.h"
#include "tests/vexolib/logcapture.h"
#include "vexolib/search/findimages_impl.h"
#include "vexolib/compare/vexofindmatch.h"
#include "vexolib/vexolib.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace {

// One input, the standard deviation, with the two detector values expected for it.
struct tcontrastcase {
    double sd;
    double contrast;
    double edge;
};

TEST(FindImageMatch, DetectorThresholdsFollowContrast)
{
    // The contrast values follow 0.02 + 0.0006 * sd, so 60 gives 0.02 + 0.036 = 0.056. The edge
    // value is a step: 8 up to and including 40, and 11 above it, which is why both 40.0 and 40.5
    // are listed.
    const tcontrastcase cases[] = {
        { 20.0, 0.032, 8.0 }, { 60.0, 0.056, 11.0 }, { 40.0, 0.044, 8.0 }, { 40.5, 0.0443, 11.0 }, { 0.0, 0.02, 8.0 },
    };
    for (const tcontrastcase& c : cases) {
        tsiftparams params = siftParamsForContrast(c.sd);
        EXPECT_NEAR(params.contrastThreshold, c.contrast, 1e-9) << c.sd;
        EXPECT_EQ(params.edgeThreshold, c.edge) << c.sd;
    }
}

TEST(FindImageMatch, GoodMatchThresholdIsClamped)
{
    // The expected values are 1.8 times the distance, held between 23 and 540: 10 gives 18 and is
    // raised to 23, 100 gives 180, and 400 gives 720 and is cut to 540.
    const std::pair<double, float> cases[] = {
        { 10.0, 23.0f }, { 0.0, 23.0f }, { 100.0, 180.0f }, { 400.0, 540.0f }, { 1000.0, 540.0f }, { 20.0, 36.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(goodMatchThreshold(c.first), c.second) << c.first;
}

class FindImageMatchPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string root = testsupport::debianPackageFolder("mate-backgrounds");
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // photo.
        ASSERT_FALSE(root.empty()) << "mate-backgrounds could not be fetched (apt-get download failed)";
        m_photo = root + "/usr/share/backgrounds/mate/" + PHOTO;
        m_scene = cv::imread(m_photo, cv::IMREAD_COLOR);
        // cv::imread returns an empty matrix for a file it cannot read and does not throw, so this
        // has to be checked.
        ASSERT_FALSE(m_scene.empty()) << m_photo;
        m_dir = testsupport::testDir("findimagematch");
    }

    // The names used by the tests end in .png, which is lossless, so the written object has
    // exactly the scene's pixels. The check is an EXPECT because the ASSERT macros only work in
    // functions returning void.
    std::string writeCut(const std::string& name, const cv::Mat& cut)
    {
        std::string path = m_dir + "/" + name;
        EXPECT_TRUE(cv::imwrite(path, cut));
        return path;
    }

    static constexpr const char* PHOTO = "nature/GreenMeadow.jpg";
    std::string m_photo;
    std::string m_dir;
    cv::Mat m_scene;
};

// A 300 x 200 cut of the photo is found where it was cut, within a few
// pixels; a second call with the same list appends a second rectangle.
TEST_F(FindImageMatchPhoto, FindsACutOfThePhoto)
{
    const cv::Rect cut(392, 659, 300, 200);
    std::string object = writeCut("cut.png", m_scene(cut).clone());
    std::vector<cv::Rect> rects;
    ASSERT_EQ(vexo_findImageMatch(TAnsiString(object.c_str()), TAnsiString(m_photo.c_str()), rects), 1);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].x, cut.x, 3);
    EXPECT_NEAR(rects[0].y, cut.y, 3);
    EXPECT_NEAR(rects[0].width, cut.width, 3);
    EXPECT_NEAR(rects[0].height, cut.height, 3);

    // The result 2 is the length of the list, not the number of places found by this call. Both
    // rectangles must be equal, so the search has to give the same answer on each run.
    EXPECT_EQ(vexo_findImageMatch(TAnsiString(object.c_str()), TAnsiString(m_photo.c_str()), rects), 2);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1], rects[0]);
}

// The object's left third lies beyond the scene's left edge: its outline
// projects to x < 0, so nothing is appended and the log says why.
TEST_F(FindImageMatchPhoto, CutReachingOutsideTheSceneGivesNoRectangle)
{
    // cv::Mat takes rows before columns: this is 300 wide and 200 high.
    cv::Mat object(200, 300, m_scene.type(), cv::Scalar(0, 0, 0));
    // Dark noise of 0 to 39 fills the part that has no counterpart in the scene.
    cv::randu(object(cv::Rect(0, 0, 100, 200)), cv::Scalar::all(0), cv::Scalar::all(40));
    // Scene columns 0 to 199 go to object columns 100 to 299, so the object's left edge
    // corresponds to x = -100 in the scene.
    m_scene(cv::Rect(0, 600, 200, 200)).copyTo(object(cv::Rect(100, 0, 200, 200)));
    std::string objectPath = writeCut("outside.png", object);

    // A rectangle put in beforehand shows that the list is left as it was. It also explains the
    // result 1 below, which counts this entry and not a find.
    std::vector<cv::Rect> rects { cv::Rect(1, 2, 3, 4) };
    tlogcapture log(m_dir);
    int result = vexo_findImageMatch(TAnsiString(objectPath.c_str()), TAnsiString(m_photo.c_str()), rects);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], cv::Rect(1, 2, 3, 4));
    EXPECT_TRUE(log.has("rect is out of image:")) << log.text();
    EXPECT_TRUE(log.has("<-> 0,0,1280,1024")) << log.text();
}

TEST_F(FindImageMatchPhoto, UnreadablePicturesGiveZero)
{
    std::string text = m_dir + "/not-a-picture.jpg";
    ASSERT_TRUE(testsupport::writeFile(text, "plain text, not a picture"));
    std::string missing = m_dir + "/missing.png";
    std::vector<cv::Rect> rects { cv::Rect(1, 2, 3, 4) };
    // Either side can be the unreadable one, through wrong content or a missing file, and an empty
    // path counts as unreadable too.
    const std::pair<std::string, std::string> cases[] = {
        { text, m_photo }, { m_photo, text }, { missing, m_photo }, { m_photo, missing }, { "", m_photo },
    };
    for (const auto& c : cases) {
        // The list still holds its one entry, yet the result is 0. That separates a picture that
        // could not be read from one that was read but not found.
        EXPECT_EQ(vexo_findImageMatch(TAnsiString(c.first.c_str()), TAnsiString(c.second.c_str()), rects), 0)
            << c.first << " in " << c.second;
        EXPECT_EQ(rects.size(), 1u);
    }
}

// Paths are file-name bytes: a UTF-8 name reaches the file unchanged.
TEST_F(FindImageMatchPhoto, Utf8Paths)
{
    const cv::Rect cut(588, 494, 300, 200);
    std::string object = writeCut("草地 切片.png", m_scene(cut).clone());
    std::string scene = m_dir + "/草地.jpg";
    ASSERT_TRUE(testsupport::writeFile(scene, testsupport::readFile(m_photo)));
    std::vector<cv::Rect> rects;
    ASSERT_EQ(vexo_findImageMatch(TAnsiString(object.c_str()), TAnsiString(scene.c_str()), rects), 1);
    EXPECT_NEAR(rects[0].x, cut.x, 3);
    EXPECT_NEAR(rects[0].y, cut.y, 3);
}

// Sizes of the drawings handed to the hook, cleared before each case so that its length is the
// number of views in that case.
std::vector<cv::Size> g_viewed;

// Returns at once, where a real viewer might wait for a key, so the search goes on without anyone
// at the screen.
void recordView(const cv::Mat& drawing)
{
    g_viewed.push_back(drawing.size());
}

// Restores the display variables of the environment.
class tdisplayenv {
public:
    // An unset variable and an empty one are both saved as "", so the present flag is needed to
    // tell them apart. The value is copied because a later setenv may change the memory getenv
    // points to.
    tdisplayenv()
    {
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" }) {
            const char* value = getenv(name);
            m_saved.push_back({ name, value ? value : "", value != nullptr });
        }
    }
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~tdisplayenv()
    {
        for (const tsaved& s : m_saved) {
            if (s.present)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct tsaved {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<tsaved> m_saved;
};

// The diagnostic view goes to the application's hook only with the data
// folder's "vaxi/debug.txt" marker and a display; it never blocks here.
TEST_F(FindImageMatchPhoto, DiagnosticViewNeedsHookMarkerAndDisplay)
{
    cv::Mat small;
    // Half of the photo's 1280 x 1024 on each side, so the proportions stay the same.
    cv::resize(m_scene, small, cv::Size(640, 512), 0, 0, cv::INTER_AREA);
    std::string scene = writeCut("small.png", small);
    std::string object = writeCut("small-cut.png", small(cv::Rect(200, 150, 300, 200)).clone());
    std::string root = m_dir + "/data/";
    mkdir(root.c_str(), 0755);
    mkdir((root + "vaxi").c_str(), 0755);
    vexo_init(TWideString().fromUtf8(root.c_str()));
    // Has to stand before the first setenv, or it would save the test's own values.
    tdisplayenv savedEnvironment;
    setenv("DISPLAY", ":99", 1);
    unsetenv("WAYLAND_DISPLAY");

    // A null display or wayland entry means that the variable is unset, while "" means set but
    // empty; both must count as no display. Each of the first four cases fails on one condition
    // only.
    const struct {
        const char* what;
        bool hook, marker;
        const char* display;
        const char* wayland;
        size_t views;
    } cases[] = {
        { "no hook", false, true, ":99", nullptr, 0 },
        { "no marker", true, false, ":99", nullptr, 0 },
        { "no display", true, true, nullptr, nullptr, 0 },
        { "an empty DISPLAY", true, true, "", nullptr, 0 },
        { "X11", true, true, ":99", nullptr, 1 },
        { "Wayland", true, true, nullptr, "wayland-0", 1 },
    };
    for (const auto& c : cases) {
        g_viewed.clear();
        vexo_setFindMatchView(c.hook ? &recordView : nullptr);
        std::string marker = root + "vaxi/debug.txt";
        if (c.marker)
            testsupport::writeFile(marker, "");
        else
            unlink(marker.c_str());
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        if (c.wayland)
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
        std::vector<cv::Rect> rects;
        // The rectangle is found in each case, so whether a view is shown has no influence on the
        // result.
        EXPECT_EQ(vexo_findImageMatch(TAnsiString(object.c_str()), TAnsiString(scene.c_str()), rects), 1) << c.what;
        ASSERT_EQ(g_viewed.size(), c.views) << c.what;
        if (c.views) {
            EXPECT_GT(g_viewed[0].area(), 0) << c.what;
            // The drawing has to fit into 1280 x 960, although the scene and the object may
            // together be larger.
            EXPECT_LE(g_viewed[0].width, 1280) << c.what;
            EXPECT_LE(g_viewed[0].height, 960) << c.what;
        }
    }
    // The hook and the data root belong to the process and are not restored by savedEnvironment,
    // so they are reset by hand.
    vexo_setFindMatchView(nullptr);
    vexoResetDataRoot();
}

} // namespace
