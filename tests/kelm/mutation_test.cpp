// A short seeded mutation pass over the parsers that read outside input: the
// XML reader, a package's values files, vector path data and the zip reader.
// The seeds are the files in fuzzcorpus/; each mutant must be read (or
// refused) without a sanitizer report. The same seed gives the same mutants.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "drawablefixture.h"
#include "kelm/drawable/vectorpathdata.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/tmemzip.h"
#include "kelm/resource/xmldocument.h"
#include "kelmlog.h"
#include "support/testprocess.h"
#include "zipbuilder.h"

using namespace kelm;

namespace {

// An empty or unreadable seed fails the test but does not stop it; the mutator accepts empty
// input.
std::string seed(const char* name)
{
    const std::string path = std::string(ZARN_TEST_SOURCE_DIR) + "/tests/kelm/fuzzcorpus/" + name;
    std::string bytes = testsupport::readFile(path);
    EXPECT_FALSE(bytes.empty()) << "missing seed " << path;
    return bytes;
}

// Small edits that reach the parsers' corners: bytes flipped, markup and
// huge numbers put in, ranges dropped or repeated.
class mutator {
public:
    explicit mutator(uint32_t seedValue) : m_random(seedValue) {}

    // Makes one to four edits on a copy, each on the result of the one before, so the same
    // original serves for the whole loop.
    std::string mutate(const std::string& input)
    {
        std::string text = input;
        const int edits = 1 + int(m_random() % 4);
        for (int i = 0; i < edits; ++i)
            edit(text);
        return text;
    }

private:
    // The end of the text is a valid position too, so an insertion can append. For a text of 10
    // bytes the result lies between 0 and 10.
    size_t at(const std::string& text) { return text.empty() ? 0 : m_random() % (text.size() + 1); }

    void edit(std::string& text)
    {
        static const char* const tokens[] = { "<", ">", "/>", "</", "\"", "'", "=", "@", "?", "&amp;", "<!--",
            "-->", "<![CDATA[", "]]>", "99999999999", "-2147483648", "1e308", "nan", ",", ".", "-", "e", "M", "z",
            "A", "\xff", "\0", "PK\x01\x02", "PK\x05\x06" };
        const size_t position = at(text);
        switch (m_random() % 5) {
        case 0:
            // The position may equal the size, and the remainder brings it back into the text: 10
            // of 10 becomes 0.
            if (!text.empty())
                text[position % text.size()] = char(m_random() & 0xFF);
            break;
        case 1: {
            const char* token = tokens[m_random() % (sizeof tokens / sizeof tokens[0])];
            // The token "\0" has strlen 0, so its length is given as 1 and a single NUL byte goes
            // in.
            text.insert(position, token, token[0] ? strlen(token) : 1);
            break;
        }
        case 2:
            // The position is never beyond the size, which erase would answer with an exception; a
            // count that runs past the end is cut off there.
            text.erase(position, m_random() % 16);
            break;
        case 3: {
            // The repeated piece stops at the end of the text: at position 95 of 100 it is at most
            // 5 bytes long. Its copy goes in directly before it.
            const size_t length = std::min<size_t>(m_random() % 64, text.size() - std::min(position, text.size()));
            text.insert(position, text.substr(position, length));
            break;
        }
        default:
            // Cuts up to a quarter off the end: 100 bytes lose 0 to 25. Texts of four bytes or
            // fewer stay whole.
            if (text.size() > 4)
                text.resize(text.size() - m_random() % (text.size() / 4 + 1));
            break;
        }
    }

    // Its state runs on from one mutant to the next, so a certain mutant comes again only after
    // the same calls before it, in the same order and on the same inputs.
    std::mt19937 m_random;
};

} // namespace

TEST(MutationPass, XmlDocumentsParseOrFailCleanly)
{
    mutator mutate(1);
    for (const char* name : { "layout.xml", "values.xml", "vector.xml" }) {
        const std::string original = seed(name);
        for (int i = 0; i < 1500; ++i) {
            const std::string text = mutate.mutate(original);
            XmlDocument document;
            if (!document.parseText(text.data(), text.size())) {
                // Either outcome is accepted, but a refusal has to come with a message.
                EXPECT_NE(document.errorWhat()[0], '\0');
            }
        }
    }
}

TEST(MutationPass, PathDataParsesOrFailsCleanly)
{
    kelmtest::traceCapture quiet("pathdata");
    mutator mutate(2);
    const std::string original = seed("pathdata.txt");
    for (int i = 0; i < 4000; ++i) {
        const std::string text = mutate.mutate(original);
        VectorPathData data;
        // The result of parse is not looked at, so buildPath also runs on what a refused text left
        // in data.
        data.parse(text.data(), text.size());
        gk::Path path;
        data.buildPath(path);
    }
}

// Values files and drawables read from a package whose files were mutated,
// then drawn; and the archive bytes themselves mutated.
TEST(MutationPass, PackagesReadOrRefuseCleanly)
{
    restest::testPackages();
    kelmtest::traceCapture quiet("packages");
    mutator mutate(3);
    const std::string values = seed("values.xml");
    const std::string vector = seed("vector.xml");
    tObjectRef<TAttrList> theme = drawtest::makeTheme("fuzz", { { "fill", "#ff336699" } });
    for (int i = 0; i < 120; ++i) {
        // The texts are mutated before they are packed, so the archive itself is well formed and
        // the damage reaches the values and drawable readers.
        ziptest::zipBuilder zip;
        zip.add("values/values.xml", mutate.mutate(values));
        zip.add("drawable/icon.xml", mutate.mutate(vector));
        const std::string bytes = zip.build();
        auto* package = new Resources("fuzz", nullptr);
        package->addRef();
        package->initWithData(bytes.data(), int(bytes.size()));
        ResContext* context = ResContextCache::abtainContext(package, theme.get());
        for (const char* name : { "@drawable/press", "@drawable/stack", "@drawable/bar", "@drawable/icon" }) {
            tAttrValue value(name);
            // A drawable that cannot be made from a mutant comes back as null, which is an
            // accepted outcome; one that was made must also survive drawing.
            if (Drawable* drawable = value.asDrawableResolved(context)) {
                drawable->setBounds(RectInt { 0, 0, 16, 16 });
                drawtest::Device device(16, 16);
                drawable->draw(*device.canvas);
                drawable->release();
            }
        }
        // The caller's reference to the context goes first, then the cache's contexts of this
        // package, and the package last, so no cached context is left on a package that is gone.
        context->release();
        ResContextCache::dropContextsOf(package);
        package->release();
    }
    // Built once from the unmutated seeds; below, the edits hit the archive's own bytes, headers
    // and directory included.
    const std::string archive = [&] {
        ziptest::zipBuilder zip;
        zip.add("values/values.xml", values);
        zip.add("drawable/icon.xml", vector, false);
        zip.add("file/readme.txt", "read me");
        return zip.build();
    }();
    for (int i = 0; i < 1500; ++i) {
        const std::string bytes = mutate.mutate(archive);
        tmemzip zip;
        if (zip.open(bytes.data(), uint32_t(bytes.size())) != 0)
            continue;
        zip.listEntries([](const TAnsiString&, const TAnsiString&) {});
        // The count comes from the damaged archive, so the entries it announces may not be
        // readable; the outcome of readEntry is not checked.
        for (int number = 0; number < zip.entryCount(); ++number) {
            tdatabuffer buffer;
            zip.readEntry(number, buffer);
        }
    }
}
