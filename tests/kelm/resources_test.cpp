/*
 * Checks how a resource package turns names and references into bytes, typed values, styles and
 * drawables, and what it keeps between calls. Tables of names run through getResourceData and
 * resolveReference; the other tests look at cached archive reads, shared drawables, parsed values
 * and theme contexts. testPackages() has to run first, since it installs the factories and
 * archives once per process. The application package it returns is shared and keeps its caches, so
 * tests that depend on a first read or load build a Resources of their own over the same archive.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include "kelm/drawable/imagedrawable.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/resources_impl.h"
#include "kelm/core/style.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tobjectref.h"
#include "resfixtures.h"
#include "kelmlog.h"
#include "support/testprocess.h"

using namespace kelm;
using restest::testPackages;

namespace {

std::string bytesOf(const tdatabuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.length));
}

std::string fixtureFile(const char* folder, const char* name)
{
    // Binary mode keeps line ends untranslated for the comparison. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(std::string(ZARN_TEST_SOURCE_DIR) + "/tests/kelm/" + folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(Resources, FileLookupTable)
{
    Resources* app = testPackages();
    Resources* builtin = Resources::builtinResources();
    const std::string icon = fixtureFile("resfixture", "drawable/icon.png");
    const std::string boxXml = fixtureFile("resfixture", "drawable/box.xml");
    const std::string bothXml = fixtureFile("resfixture", "drawable/both.xml");
    const std::string shadow = fixtureFile("builtinfixture", "drawable/shadow.png");
    const std::string mainWindow = fixtureFile("resfixture", "layouts/mainwindow.xml");
    // An empty string is also what a failed lookup gives, so an unreadable fixture would otherwise
    // let its rows pass with nothing found.
    ASSERT_FALSE(icon.empty());
    ASSERT_FALSE(shadow.empty());
    struct tCase {
        Resources* package;
        const char* name;
        std::string expected;
    };
    // An empty expectation means that nothing is found. A name starting with @null in any case is
    // nothing, even with a path after it. A kelm: prefix reaches the built-in package from either
    // package. Case, backslashes, doubled slashes and a leading memzip/ do not matter. Without an
    // extension, drawable/box finds box.xml, but box.png and icon.xml fail, because a given
    // extension is not replaced by another.
    const tCase cases[] = {
        { app, "@NULL", "" },
        { app, "@nullx", "" },
        { app, "@NuLlAnything/icon.png", "" },
        { app, "kelm:drawable/shadow.png", shadow },
        { app, "@kelm:drawable/shadow.png", shadow },
        { builtin, "kelm:drawable/shadow.png", shadow },
        { app, "app:drawable/icon.png", icon },
        { app, "@APP:drawable/icon.png", icon },
        { app, "drawable/icon.png", icon },
        { app, "DRAWABLE\\ICON.PNG", icon },
        { app, "drawable//Icon.Png", icon },
        { app, "memzip/drawable/icon.png", icon },
        { app, "layouts/mainwindow", mainWindow },
        { app, "drawable/both", bothXml },
        { app, "drawable/box", boxXml },
        { app, "drawable/box.png", "" },
        { app, "drawable/icon.xml", "" },
        { app, "c:/no/such/file.png", "" },
        { builtin, "drawable/icon.png", "" },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, bytesOf(c.package->getResourceData(c.name)));
    }
    EXPECT_EQ(0, app->getResourceData(nullptr).length);
}

TEST(Resources, DiskFallbackReadsRegularFilesOnly)
{
    Resources* app = testPackages();
    const std::string folder = testsupport::testDir("resources_disk");
    const std::string path = folder + "/outside.txt";
    {
        // The inner block closes the stream, which flushes the bytes before the package reads the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << "bytes on disk";
    }
    EXPECT_EQ("bytes on disk", bytesOf(app->getResourceData(path.c_str())));
    // Capture starts after the successful read, so the logged line can only come from the folder
    // lookup.
    kelmtest::traceCapture log("resources_disk");
    EXPECT_EQ(0, app->getResourceData(folder.c_str()).length);
    EXPECT_TRUE(log.contains("can not resolve resource:" + folder));
}

// An archive read is remembered whether it succeeds or fails. Two entries are asked for five
// times, in varying case and slashes, and the read counter may rise by two only.
TEST(Resources, FailedArchiveReadIsCached)
{
    // A package of its own: the application's caches what it read for the
    // whole process, so a second run of the test would read nothing.
    testPackages();
    tObjectRef<Resources> own(new Resources("own", nullptr));
    ASSERT_TRUE(own->initWithData(kelm_test_app_package, static_cast<int>(kelm_test_app_package_size)));
    Resources* app = own.get();
    kelmtest::traceCapture log("resources_failed_read");
    // The counter is static and includes reads by other packages, so only its growth from here
    // counts.
    const int before = Resources::archiveReadCount();
    EXPECT_EQ(0, app->getResourceData("file/empty.txt").length);
    EXPECT_EQ(before + 1, Resources::archiveReadCount());
    EXPECT_TRUE(log.contains("read file from zip null:file/empty.txt"));
    EXPECT_EQ(0, app->getResourceData("FILE\\EMPTY.TXT").length);
    EXPECT_EQ(0, app->getResourceData("file/empty.txt").length);
    EXPECT_EQ(before + 1, Resources::archiveReadCount());
    // A good entry is read once too.
    EXPECT_EQ("read once\n", bytesOf(app->getResourceData("file/once.txt")));
    EXPECT_EQ("read once\n", bytesOf(app->getResourceData("File/Once.txt")));
    EXPECT_EQ(before + 2, Resources::archiveReadCount());
}

TEST(Resources, ReferenceTable)
{
    Resources* app = testPackages();
    struct tCase {
        const char* reference;
        bool resolves;
        uint32_t type;
    };
    // An unprefixed reference stays in the package asked: builtinBlue resolves with kelm: and
    // fails without it. The prefix nopackage: still finds the application's own colour, but with
    // the single letter c: the same reference fails.
    const tCase cases[] = {
        { "@color/accent", true, TYPE_INT_COLOR_ARGB8 },
        { "@app:color/accent", true, TYPE_INT_COLOR_ARGB8 },
        { "@nopackage:color/accent", true, TYPE_INT_COLOR_ARGB8 },
        { "@c:color/accent", false, 0 },
        { "@kelm:color/builtinBlue", true, TYPE_INT_COLOR_ARGB8 },
        { "@color/builtinBlue", false, 0 },
        { "@string/deletecachefiles", true, TYPE_STRING },
        { "@dimen/gap", true, TYPE_DIMENSION },
        { "@color/nested", true, TYPE_INT_COLOR_ARGB8 },
        { "@file/readme.txt", true, TYPE_STRING },
        { "@drawable/icon", true, TYPE_OBJECT },
        { "@drawable/box", true, TYPE_OBJECT },
        { "@ani/pulse", true, TYPE_OBJECT },
        { "@ani/fade", true, TYPE_OBJECT },
        { "@color/textColors", true, TYPE_OBJECT },
        { "@drawable/buttonBack", true, TYPE_OBJECT },
        { "@ani/moves", true, TYPE_OBJECT },
        { "@drawable/roundBox", true, TYPE_OBJECT },
        { "@style/app.theme", true, TYPE_OBJECT },
        { "@drawable/nothing", false, 0 },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.reference);
        tAttrValue value(c.reference);
        EXPECT_EQ(c.resolves, app->resolveReference(value, c.reference));
        // The 0 in rows that do not resolve is filler and is not compared.
        if (c.resolves) {
            EXPECT_EQ(c.type, value.type);
        }
    }
    // A file reference yields a string holding the reference itself, not the contents of the file.
    tAttrValue file("@file/readme.txt");
    ASSERT_TRUE(app->resolveReference(file, "@file/readme.txt"));
    EXPECT_STREQ("@file/readme.txt", file.readText(nullptr).c_str());
    EXPECT_EQ(0, app->getStyle("app.nothing") != nullptr);
    EXPECT_NE(nullptr, app->getStyle("app.theme"));
    EXPECT_NE(nullptr, app->getStyle("@kelm:style/theme.default"));
    EXPECT_STREQ("Delete the cache files", getDeleteCacheFilesText(app).toUtf8().c_str());
}

// Resolving a reference twice through separate values must give the same object, so a change made
// to a resolved drawable reaches everyone else holding it.
TEST(Resources, DrawablesAreMadeOnceAndKeptInTheTable)
{
    Resources* app = testPackages();
    struct tCase {
        const char* reference;
        int classId;
    };
    for (const tCase& c : { tCase { "@drawable/icon", CLASSID_IMAGEDRAWABLE }, tCase { "@drawable/box", CLASSID_SHAPEDRAWABLE },
             tCase { "@kelm:drawable/shadow", CLASSID_IMAGEDRAWABLE } }) {
        SCOPED_TRACE(c.reference);
        tAttrValue first(c.reference);
        tAttrValue second(c.reference);
        ASSERT_TRUE(app->resolveReference(first, c.reference));
        ASSERT_TRUE(app->resolveReference(second, c.reference));
        ASSERT_EQ(TYPE_OBJECT, first.type);
        EXPECT_EQ(first.objectValue(), second.objectValue());
        EXPECT_EQ(c.classId, first.objectValue()->classId());
        EXPECT_STREQ(c.reference, first.text);
    }
    tAttrValue icon("@drawable/icon");
    ASSERT_TRUE(app->resolveReference(icon, "@drawable/icon"));
    // The image keeps the full resolved name: @drawable/icon has gained the package prefix, a
    // backslash and the extension that was found.
    EXPECT_STREQ("app:drawable\\icon.png", static_cast<ImageDrawable*>(icon.objectValue())->getFileName());
}

// Checks the parsed values together with the complaints logged on the way. The capture has to
// exist before the first resolveReference, because that call triggers the load.
TEST(Resources, ValuesFiles)
{
    Resources* app = testPackages();
    kelmtest::traceCapture log("resources_values");
    // The values are loaded on first use; make a fresh package over the same archive.
    tObjectRef<Resources> package(new Resources("values.test", nullptr));
    package->initWithData(kelm_test_app_package, static_cast<int>(kelm_test_app_package_size));
    tAttrValue accent("@color/accent");
    ASSERT_TRUE(package->resolveReference(accent, "@color/accent"));
    EXPECT_EQ(0xFF00FF00u, accent.readColor(nullptr));
    const std::string text = log.text();
    size_t duplicates = 0;
    for (size_t at = text.find("attr alread exists(res:accent)"); at != std::string::npos;
         at = text.find("attr alread exists(res:accent)", at + 1))
        ++duplicates;
    EXPECT_EQ(1u, duplicates);
    EXPECT_TRUE(log.contains("unknow resourece item:mystery"));
    // A parent that cannot be resolved is logged, and the style stays usable with a null parent,
    // as app.orphan shows below. A style linked to itself would leave a walk up the parents
    // without an end.
    EXPECT_TRUE(log.contains("can not resolve parent:no.such.style"));
    EXPECT_TRUE(log.contains("can not resolve parent:app.loop"));
    EXPECT_TRUE(log.contains("can not resolve parent:app.self"));
    EXPECT_EQ(nullptr, package->getStyle("app.self")->getParent());

    Style* theme = package->getStyle("app.theme");
    ASSERT_NE(nullptr, theme);
    EXPECT_NE(nullptr, theme->findAttr("anyTag"));
    EXPECT_NE(nullptr, theme->findAttr("colorText")); // from the built-in parent
    EXPECT_NE(nullptr, theme->findAttr("colorForm")); // from its parent, theme.base
    Style* child = package->getStyle("app.child");
    ASSERT_NE(nullptr, child);
    EXPECT_NE(nullptr, child->findAttr("anyTag"));
    Style* orphan = package->getStyle("app.orphan");
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(nullptr, orphan->getParent());

    // Lazy animators: stored unread under "ani/".
    tAttrValue fade("@ani/fade");
    ASSERT_TRUE(package->resolveReference(fade, "@ani/fade"));
    ASSERT_EQ(TYPE_OBJECT, fade.type);
    auto* animation = static_cast<ResItemObject*>(fade.objectValue());
    EXPECT_TRUE(animation->isKindOf(CLASSID_ANIMATION));
    EXPECT_FALSE(animation->isLoaded());

    // A drawable file's root without a name takes the file's name.
    EXPECT_TRUE(package->resolveReference(accent, "@drawable/box"));
    // The drawables table is keyed by upper-case names, so this has to ask for BOX, not box.
    EXPECT_TRUE(package->impl()->drawables.count("BOX"));
    EXPECT_TRUE(package->resolveReference(accent, "@drawable/named"));
    EXPECT_TRUE(package->impl()->drawables.count("OTHERNAME"));
    // A name on the root element wins over the file name: drawable/named is stored as OTHERNAME,
    // with no second entry.
    EXPECT_FALSE(package->impl()->drawables.count("NAMED"));
    (void)app;
}

TEST(Resources, ContextsAreShared)
{
    Resources* app = testPackages();
    Style* theme = app->getStyle("app.theme");
    ASSERT_NE(nullptr, theme);
    ResContext* first = ResContextCache::abtainContext(app, theme);
    // Taken after the first request, since that one may add an entry or find one already there.
    const int before = ResContextCache::size();
    ResContext* second = ResContextCache::abtainContext(app, theme);
    EXPECT_EQ(first, second);
    EXPECT_EQ(before, ResContextCache::size());
    EXPECT_EQ(0xFF06A8FFu, first->getThemeColor("colorPrimary"));
    EXPECT_EQ(0xFF0000FFu, first->getThemeColor("colorForm"));
    EXPECT_EQ(0u, first->getThemeColor("noSuchColour"));
    tObjectRef<Style> fresh(new Style("fresh"));
    ResContext* other = ResContextCache::abtainContext(app, fresh.get());
    EXPECT_NE(first, other);
    EXPECT_EQ(before + 1, ResContextCache::size());
    EXPECT_EQ(0u, other->getThemeColor("colorPrimary"));
    // Each request is paired with one release, so the shared context is released through both
    // pointers.
    first->release();
    second->release();
    other->release();
    // Releasing does not remove entries: the cache still counts both contexts.
    EXPECT_EQ(before + 1, ResContextCache::size());
}
