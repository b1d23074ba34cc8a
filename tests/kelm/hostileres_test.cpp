// Hostile layouts, packages and pictures, kept small: deep nesting,
// drawables that name themselves, includes and references that fan out,
// archives whose records share one stream, huge pictures and layers. Each
// stops with its log line, within a heap ceiling measured in this process.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>
#include "drawablefixture.h"
#include "heapceiling.h"
#include "kelm/core/style.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/componentregister.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/tmemzip.h"
#include "kelm/resource/xmldocument.h"
#include "kelm/view/layer.h"
#include "kelmlog.h"
#include "viewtestsupport.h"
#include "packagefixture.h"
#include "zipbuilder.h"

using namespace kelm;
using ziptest::creatorOf;
using ziptest::testPackage;

namespace {

// 268,435,456 bytes of heap growth. The inputs are chosen so that handling them in full would go
// far beyond it: the 16000 x 16000 picture alone would decode to 1,024,000,000 bytes.
constexpr int64_t kCeiling = 256 * 1024 * 1024;

// Writes the opening tags, then the inner text, then as many closing tags: nested("a", 2, "x")
// gives <a><a>x</a></a>. The tag must be a bare name, since it is used for the closing tags too.
std::string nested(const char* tag, int depth, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += std::string("<") + tag + ">";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += std::string("</") + tag + ">";
    return text;
}

// PNG stores its numbers high byte first, so 300 becomes 00 00 01 2C whatever the byte order of
// the machine.
void putBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk is length, type, data and CRC. The length counts the data alone, while the CRC
// covers type and data, which is why the two are joined in body first. The type must have at least
// four characters, because exactly four are read.
void addChunk(std::string& png, const char* type, const std::string& data)
{
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    putBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A valid 8-bit grey PNG of w x h black pixels, deflated row by row: a few
// hundred KB that decode to w x h x 4 bytes.
std::string blackPng(int w, int h)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, uint32_t(w));
    putBigEndian(header, uint32_t(h));
    // Bit depth 8, colour type 0 (grey), then the default compression, filter and no interlacing.
    // The explicit length of 5 is needed because a plain C string would end at the first zero
    // byte.
    header += std::string("\x08\x00\x00\x00\x00", 5);
    addChunk(png, "IHDR", header);
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // One filter byte (0, no filter) and w black pixels. The same row is fed h times, so the raw
    // picture is never held in memory as a whole.
    const std::string row(size_t(w) + 1, '\0');
    std::string compressed;
    std::vector<char> buffer(1 << 16);
    for (int y = 0; y < h; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = uInt(row.size());
        // Only the last row finishes the stream; finishing earlier would end the data before the
        // picture is complete.
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more output is waiting, so deflate is called again
        // until it leaves some room. Only then has the row been consumed and next_in may be set to
        // the next one.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    addChunk(png, "IDAT", compressed);
    addChunk(png, "IEND", "");
    return png;
}

// Sets up what the tests share: the test packages, a creator that lets layouts make View elements,
// and a theme served through the application hook. The creator is registered for the length of a
// test and taken out in TearDown, so it does not leak into other suites.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        restest::testPackages();
        ComponentRegister::registerCreator("View", new creatorOf<View>());
        m_theme.reset(new Theme("hostile"));
        // The hook hands out a bare pointer to m_theme, so the theme has to be in place before
        // anything asks for it.
        m_scope.hooks().applicationTheme = [this]() -> TAttrList* { return m_theme.get(); };
    }
    void TearDown() override { ComponentRegister::unregisterCreator("View"); }

    ResContext* contextOf(Resources* package)
    {
        // The reference that comes with the context is given back at once. Callers therefore
        // borrow the pointer: they must not release it, and may use it only while something else
        // keeps the context alive.
        ResContext* context = ResContextCache::abtainContext(package, m_theme.get());
        context->release();
        return context;
    }
    // The views a layout text makes (the root included), 0 when none.
    int inflateCount(const char* text, ResContext* context)
    {
        Component* component = Component::createFromXmlText(text, context, nullptr);
        if (!component)
            return 0;
        // Takes a reference for the time of the count; the matching release below drops the tree
        // again, so a test can inflate repeatedly without piling up views.
        component->addRef();
        int views = 0;
        // The cast needs the root element to be a View, which holds for the layouts used here. The
        // walk reports the views below the root, and the root is added at the end: a View with one
        // child gives 1 + 1 = 2.
        static_cast<View*>(component)->enumerateViews(
            [&views](View*) {
                ++views;
                return ENUM_CONTINUE;
            },
            true);
        component->release();
        return views + 1;
    }

    viewtest::hooksScope m_scope;
    tObjectRef<Theme> m_theme;
};

} // namespace

TEST_F(Hostile, DeepDocumentsAreParseErrors)
{
    XmlDocument document;
    // 900 levels must pass and 70000 must fail with a message, not by exhausting the stack.
    EXPECT_TRUE(document.parseText(nested("a", 900).c_str(), nested("a", 900).size()));
    const std::string deep = nested("a", 70000);
    EXPECT_FALSE(document.parseText(deep.c_str(), deep.size()));
    EXPECT_STREQ(document.errorWhat(), "elements nested too deep");
    // What looks like tags inside comments, CDATA and quoted values is no element.
    const std::string hidden = "<r a=\"" + nested("b", 1200) + "\"><!--" + nested("c", 1200) + "--><![CDATA["
        + nested("d", 1200) + "]]></r>";
    EXPECT_TRUE(document.parseText(hidden.c_str(), hidden.size())) << document.errorWhat();
}

// Nesting and fan-out of layouts, each table row a few small files.
TEST_F(Hostile, LayoutsStopAtTheirLimits)
{
    struct layoutCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* logLine;
        int maxViews;
    };
    std::vector<layoutCase> cases;
    {
        // 6 files of 900 nested views, each including the next innermost.
        layoutCase deep { "5000 nested views through includes", {}, "layout nested deeper than", 300 };
        // The files form a chain from n0 to n5, together 6 * 900 = 5400 nested views, though no
        // single file is deeper than 900. The depth therefore has to be counted across includes.
        // At most 300 views may come out.
        for (int i = 0; i < 6; ++i) {
            const std::string inner = i < 5 ? "<include file=\"layouts/n" + std::to_string(i + 1) + ".xml\"/>" : "";
            deep.files.emplace_back("layouts/n" + std::to_string(i) + ".xml", nested("View", 900, inner));
        }
        cases.push_back(deep);
    }
    {
        // 20 small files, each including the next four times.
        layoutCase fan { "includes that fan out", {}, "more than 1000 includes", Component::kMaxNodes + 1 };
        // The last file includes nothing, so the tree is finite but enormous: f19 would be reached
        // 4^19 times, about 275 billion. No file includes itself, so a check for cycles would not
        // stop it; a budget has to.
        for (int i = 0; i < 20; ++i) {
            std::string body = "<View>";
            for (int k = 0; i < 19 && k < 4; ++k)
                body += "<View/><include file=\"layouts/f" + std::to_string(i + 1) + ".xml\"/>";
            fan.files.emplace_back("layouts/f" + std::to_string(i) + ".xml", body + "</View>");
        }
        cases.push_back(fan);
    }
    for (const layoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ziptest::zipBuilder zip;
        for (const auto& file : c.files)
            zip.add(file.first, file.second);
        testPackage package("layouts", zip.build());
        // The log and the heap measurement begin after the archive and its package are built, so
        // they cover the inflation alone.
        kelmtest::traceCapture log("limits");
        heaptest::heapPeak peak;
        ASSERT_TRUE(peak.available());
        const std::string root = "<View><include file=\"" + c.files.front().first + "\"/></View>";
        const int views = inflateCount(root.c_str(), contextOf(package.get()));
        // Reaching a limit cuts the layout short but does not discard it, so more than the root
        // must come back.
        EXPECT_GT(views, 1);
        EXPECT_LE(views, c.maxViews);
        EXPECT_TRUE(log.contains(c.logLine));
        EXPECT_LT(peak.growth(), kCeiling);
    }
}

// Drawables that name themselves stop like colours that do; references
// that fan out stop at the drawables budget.
TEST_F(Hostile, DrawableReferencesStopAtCyclesAndBudgets)
{
    struct drawableCase {
        const char* name;
        std::string values;
        const char* top;
        const char* logLine;
    };
    std::string fan = "<resources>";
    // List l0 names l1 four times and so on down to l19, whose four items are real shapes.
    // Expanded in full that is 4^20 shapes, about 1.1 trillion, without a single cycle.
    for (int i = 0; i < 20; ++i) {
        fan += "<layer-list name=\"l" + std::to_string(i) + "\">";
        for (int k = 0; k < 4; ++k) {
            fan += i < 19 ? "<item drawable=\"@drawable/l" + std::to_string(i + 1) + "\"/>"
                          : "<item><shape><solid color=\"#ff102030\"/></shape></item>";
        }
        fan += "</layer-list>";
    }
    fan += "</resources>";
    const drawableCase cases[] = {
        { "selector naming itself",
            "<resources><selector name=\"self\"><item drawable=\"@drawable/self\"/></selector></resources>",
            "@drawable/self", "drawable refers to itself" },
        { "clip naming itself", "<resources><clip name=\"self\" drawable=\"@drawable/self\"/></resources>",
            "@drawable/self", "drawable refers to itself" },
        { "two selectors naming each other",
            "<resources><selector name=\"a\"><item drawable=\"@drawable/b\"/></selector>"
            "<selector name=\"b\"><item drawable=\"@drawable/a\"/></selector></resources>",
            "@drawable/a", "drawable refers to itself" },
        { "layer lists that fan out", fan, "@drawable/l0", "drawable makes more than" },
    };
    for (const drawableCase& c : cases) {
        SCOPED_TRACE(c.name);
        ziptest::zipBuilder zip;
        zip.add("values/drawables.xml", c.values);
        testPackage package("cycles", zip.build());
        ResContext* context = contextOf(package.get());
        kelmtest::traceCapture log("cycles");
        heaptest::heapPeak peak;
        tAttrValue value(c.top);
        Drawable* drawable = value.asDrawableResolved(context);
        // Even a drawable that names itself must resolve to an object, so callers get something to
        // draw.
        ASSERT_NE(drawable, nullptr);
        drawable->setBounds(RectInt { 0, 0, 4, 4 });
        drawtest::Device device(4, 4);
        // Drawing comes before the log check, so a reference that is only followed while drawing
        // is covered as well.
        drawable->draw(*device.canvas);
        // The resolved drawable arrives with a reference that belongs to the caller.
        drawable->release();
        EXPECT_TRUE(log.contains(c.logLine)) << log.text().substr(0, 2000);
        EXPECT_LT(peak.growth(), kCeiling);
    }
}

// Central records that all name one large deflated stream: the package
// inflates and keeps at most its budget.
TEST_F(Hostile, APackageHoldsAtMostItsBudget)
{
    ziptest::zipBuilder zip;
    // 48 MiB of zeros deflate to some tens of KB. With nine aliases the archive promises 480 MiB
    // per round while staying below 200 KB.
    const int stream = zip.add("file/big0.bin", std::string(48 * 1024 * 1024, '\0'));
    for (int i = 1; i < 10; ++i)
        zip.alias("file/big" + std::to_string(i) + ".bin", stream);
    const std::string bytes = zip.build();
    EXPECT_LT(bytes.size(), 200u * 1024);
    testPackage package("bomb", bytes);
    kelmtest::traceCapture log("bomb");
    heaptest::heapPeak peak;
    int64_t total = 0;
    // The second round asks for the same files again, so a budget that forgot what it had already
    // spent would show in the heap growth. Lengths are summed over both rounds, hence the bound of
    // twice the budget.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i)
            total += package.get()->getResourceData(("file/big" + std::to_string(i) + ".bin").c_str()).length;
    }
    EXPECT_LE(total, 2 * Resources::kMaxHeldBytes);
    EXPECT_GT(total, 0);
    EXPECT_TRUE(log.contains("refused file")) << log.text().substr(0, 2000);
    EXPECT_LT(peak.growth(), kCeiling);
}

TEST_F(Hostile, HugePicturesAreRefusedBeforeDecoding)
{
    // The picture is built before the heap is measured, so its own buffers do not count. Its 256
    // million zero pixels compress to well under 2 MB.
    const std::string png = blackPng(16000, 16000);
    EXPECT_LT(png.size(), 2u * 1024 * 1024);
    kelmtest::traceCapture log("picture");
    heaptest::heapPeak peak;
    tObjectRef<tImage> image(new tImage());
    EXPECT_FALSE(image->loadFromData(reinterpret_cast<const uint8_t*>(png.data()), int64_t(png.size())));
    EXPECT_TRUE(log.contains("picture too large:16000x16000"));
    EXPECT_LT(peak.growth(), kCeiling);
    // A picture within the cap still loads.
    const std::string fine = blackPng(300, 200);
    // Loads into the same object that has just refused a picture, so a refusal must not leave it
    // unusable.
    EXPECT_TRUE(image->loadFromData(reinterpret_cast<const uint8_t*>(fine.data()), int64_t(fine.size())));
    EXPECT_EQ(image->getWidth(), 300);
}

TEST_F(Hostile, LayerBitmapsKeepToWhatCanBeDrawn)
{
    heaptest::heapPeak peak;
    tObjectRef<Layer> layer(new Layer(nullptr, "wide"));
    // 343 million pixels. Only the width breaks the limit for one side, so it alone is cut and the
    // height stays 343.
    layer->setRect(RectInt { 0, 0, 1000000, 343 });
    const gk::Bitmap* bitmap = layer->getBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), Layer::kMaxBitmapSide);
    EXPECT_EQ(bitmap->height(), 343);
    // 900 million pixels, to test the limit on the area as well as the one on each side. The
    // bitmap is fetched again afterwards because the pointer taken above belongs to the former
    // size.
    layer->setRect(RectInt { 0, 0, 30000, 30000 });
    ASSERT_NE(layer->getBitmap(), nullptr);
    EXPECT_LE(int64_t(layer->getBitmap()->width()) * layer->getBitmap()->height(), Layer::kMaxBitmapPixels);
    EXPECT_LT(peak.growth(), kCeiling);
}

// A view with local resources takes its package, contexts and documents
// with it.
TEST_F(Hostile, ALocalPackageGoesWithItsView)
{
    ResContext* context = contextOf(restest::testPackages());
    const char* dialog = "<View><resources><style name=\"local\"><item name=\"paddingLeft\">3</item></style>"
                         "<color name=\"ink\">#ff112233</color></resources>"
                         "<View name=\"a\" style=\"local\"/></View>";
    // The first inflation fills whatever is kept for good, so the baseline counts are taken after
    // it. If each later dialog left its local package behind, the counts would be higher after the
    // 20 rounds.
    EXPECT_EQ(inflateCount(dialog, context), 2);
    const int contexts = ResContextCache::size();
    const int documents = XmlDocument::getLiveCount();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(inflateCount(dialog, context), 2);
    EXPECT_EQ(ResContextCache::size(), contexts);
    EXPECT_EQ(XmlDocument::getLiveCount(), documents);
}
