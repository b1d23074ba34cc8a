// The files of the built-in resource package "kelm" as linked into the
// library: the archive is read through the package's zip reader and XML
// documents (and unpacked with cmake's own tar to compare), then every file is
// checked as written (names, entries in document order, selectors, vector
// path data, pictures, the nine-patch). What the framework makes of them
// (themes, references, layouts) is builtinconsistency_test.cpp.

// GCC 12 reports std::regex's own state copies as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "builtinres_tables.h"
#include "kelm/resource/builtinresdata.h"
#include "kelm/graphics/timage.h"
#include "kelm/resource/tmemzip.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmldocument.h"
#include "support/testprocess.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tdatabuffer.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace builtinres;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Splits at any run of whitespace, so the tables may break their lists over several lines and no
// empty word comes out.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// "a = b; c = d" or "a b; c d" into ordered pairs.
std::vector<std::pair<std::string, std::string>> pairs(const std::string& text, char sep)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        // The separator is searched from the first character that is not a space. In "a 1; b 2"
        // the second item is " b 2", and with sep ' ' its leading space would otherwise be taken
        // as the separator. An item of spaces only, as after a final ';', finds nothing and is
        // skipped.
        size_t at = item.find(sep, item.find_first_not_of(' '));
        if (at == std::string::npos)
            continue;
        // Removes spaces only, not tabs or line breaks. A string of nothing but spaces becomes
        // empty: the first erase clears it, and npos + 1 wraps to 0 in the second.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        out.emplace_back(trim(item.substr(0, at)), trim(item.substr(at + 1)));
    }
    return out;
}

// An owned copy of a parsed XML element.
struct telement {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attrs;
    // The character data directly inside this element, joined when child elements split it. Text
    // of the children stays with them.
    std::string text;
    std::vector<telement> children;

    // Compares names with case and returns the first match, or null when there is none. The
    // pointer leads into attrs, so it holds only while this element is neither changed nor
    // destroyed.
    const std::string* attr(const std::string& name) const
    {
        for (const auto& a : attrs)
            if (a.first == name)
                return &a.second;
        return nullptr;
    }
    // Visits the element itself first, then its descendants in document order. One callable serves
    // the whole walk, so counters it captures add up over the tree.
    template <class F> void walk(F&& f) const
    {
        f(*this);
        for (const telement& c : children)
            c.walk(f);
    }
};

// Recurses through the child elements and copies names and values by their stored size, so nothing
// in the result points into the parser's buffer.
telement copyElement(const rapidxml::xml_node<>* node)
{
    telement e;
    e.tag.assign(node->name(), node->name_size());
    for (auto* a = node->first_attribute(); a; a = a->next_attribute())
        e.attrs.emplace_back(std::string(a->name(), a->name_size()), std::string(a->value(), a->value_size()));
    for (auto* c = node->first_node(); c; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element)
            e.children.push_back(copyElement(c));
        else if (c->type() == rapidxml::node_data)
            e.text.append(c->value(), c->value_size());
    }
    return e;
}

// Parses the text as packages do; the error is set instead when it is not
// well-formed.
bool parseXml(const std::string& bytes, telement& root, std::string& error)
{
    // The document is held by one counted reference until the release at the end. The error text
    // and the element tree are copied out before that, because both come from the document.
    auto* doc = new kelm::XmlDocument;
    doc->addRef();
    bool ok = doc->parseText(bytes.data(), bytes.size());
    // At most 40 characters from the place of the error are quoted, which keeps the message short
    // when the rest of the file follows.
    if (!ok)
        error = std::string(doc->errorWhat()) + " at \"" + std::string(doc->errorWhere()).substr(0, 40) + "\"";
    else if (const rapidxml::xml_node<>* top = doc->first_node())
        root = copyElement(top);
    else {
        ok = false;
        error = "no root element";
    }
    doc->release();
    return ok;
}

// One style item of a values file. The entries keep document order and any duplicates, since the
// tests compare order and look for names given twice.
struct tstyle {
    std::string parent;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string file;
};

// The unpacked archive and the items of its values folder.
struct tpackage {
    std::map<std::string, std::string> files; // stored name -> bytes
    std::map<std::string, telement> xml;      // stored name -> root
    std::map<std::string, std::string> xmlErrors;
    // Keyed by the name exactly as written, unlike the maps below, whose keys are lowered.
    std::map<std::string, tstyle> styles;
    std::map<std::string, std::string> colours; // lower-case name -> text
    std::map<std::string, std::string> strings;
    // These point into the trees held by xml, so xml must stay unchanged once they are filled, and
    // a copy of the package would still point into the first one.
    std::map<std::string, const telement*> colourSelectors, drawableSelectors, drawables; // lower-case names

    bool hasFile(const std::string& name) const { return files.count(name) != 0; }
};

// Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite and only read by the
// tests in between, through pkg().
tpackage* g_package = nullptr;

// Every file of the linked archive through the zip reader; names with '/'.
bool readBuiltinArchive(tpackage& p)
{
    kelm::tmemzip zip;
    // The reader's calls return 0 for success, here and for findEntry and readEntry below.
    if (zip.open(kelm_builtin_res, uint32_t(kelm_builtin_res_size)) != 0)
        return false;
    // The names are gathered first and each is then looked up again, so the search by name is
    // exercised along with the listing.
    std::vector<std::string> stored;
    zip.listEntries([&](const TAnsiString&, const TAnsiString& name) { stored.push_back(name.c_str()); });
    for (const std::string& name : stored) {
        int number = -1;
        tdatabuffer buffer;
        if (zip.findEntry(name.c_str(), &number) != 0 || zip.readEntry(number, buffer) != 0)
            return false;
        // Only the map key gets forward slashes. The lookup above needs the name as stored.
        std::string key = name;
        std::replace(key.begin(), key.end(), '\\', '/');
        // The length is passed along because pictures contain zero bytes, at which a plain C
        // string would end.
        p.files[key] = std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.length));
    }
    return true;
}

// Keys are paths relative to dir with forward slashes, the same form as tpackage::files, so two
// maps compare names and contents in one step.
std::map<std::string, std::string> filesUnder(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).generic_string()] = testsupport::readFile(entry.path().string());
    return files;
}

// Works in two passes: every XML file is parsed into p.xml first, and only then are the values
// files sorted into the item maps. The second pass stores pointers into p.xml, so nothing may be
// added or moved there afterwards.
void loadPackage(tpackage& p)
{
    for (const auto& [name, bytes] : p.files) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
            telement root;
            std::string error;
            if (parseXml(bytes, root, error))
                p.xml[name] = std::move(root);
            else
                p.xmlErrors[name] = error;
        }
    }
    for (const auto& [name, root] : p.xml) {
        // True for names that do not start with "values/": rfind with position 0 can match only at
        // the very start.
        if (name.rfind("values/", 0) != 0)
            continue;
        for (const telement& item : root.children) {
            const std::string* itemName = item.attr("name");
            // Items without a name cannot be looked up and are left out of the maps. They still
            // count as children of their file's root.
            if (!itemName)
                continue;
            std::string key = lower(*itemName);
            if (item.tag == "style") {
                tstyle s;
                s.parent = item.attr("parent") ? *item.attr("parent") : "";
                s.file = name;
                for (const telement& c : item.children)
                    if (c.attr("name"))
                        s.entries.emplace_back(*c.attr("name"), c.text);
                // A later style of the same name replaces an earlier one. Files are visited in
                // name order, since p.xml is a sorted map.
                p.styles[*itemName] = s;
            } else if (item.tag == "color") {
                p.colours[key] = item.text;
            } else if (item.tag == "string") {
                p.strings[key] = item.text;
            } else if (item.tag == "selector") {
                // Colour and drawable selectors share one tag and are told apart by restype.
                // Anything but "color", including no restype at all, goes to the drawables.
                const std::string* kind = item.attr("restype");
                (kind && *kind == "color" ? p.colourSelectors : p.drawableSelectors)[key] = &item;
            } else {
                p.drawables[key] = &item;
            }
        }
    }
}

// Reads the archive's bytes from the library and unpacks them with cmake.
std::string unpackBuiltinArchive(const std::string& dir)
{
    // Leftovers of an earlier run would show up as extra files in the comparison, so the folder
    // starts empty.
    fs::remove_all(dir);
    fs::create_directories(dir + "/files");
    std::string zip = dir + "/kelm.zip";
    testsupport::writeFile(zip, std::string(reinterpret_cast<const char*>(kelm_builtin_res), kelm_builtin_res_size));
    std::string out;
    // tar unpacks into its working directory, so the process is started in the files folder. The
    // archive stays one level up and is not listed with its contents. An empty result tells the
    // caller that unpacking failed.
    int rc = testsupport::runProcess({ ZARN_CMAKE_COMMAND, "-E", "tar", "xf", zip }, &out, (dir + "/files").c_str());
    return rc == 0 ? dir + "/files" : std::string();
}

class BuiltinResources : public ::testing::Test {
protected:
    // Runs once per process before the first test of the suite, so the archive is read and parsed
    // once for all the tests run there.
    static void SetUpTestSuite()
    {
        g_package = new tpackage;
        ASSERT_TRUE(readBuiltinArchive(*g_package)) << "the zip reader could not read the archive";
        loadPackage(*g_package);
    }
    static void TearDownTestSuite()
    {
        delete g_package;
        g_package = nullptr;
    }
    const tpackage& pkg() const { return *g_package; }

    // Finds a style by its exact name, or returns null. The pointer stays valid until the suite is
    // torn down.
    const tstyle* style(const std::string& name) const
    {
        auto it = pkg().styles.find(name);
        return it == pkg().styles.end() ? nullptr : &it->second;
    }
};

} // namespace

TEST_F(BuiltinResources, ArchiveHoldsExactlyTheSourceFiles)
{
    // The map hands out its names in sorted order, so the expected list is sorted as well before
    // the two are compared.
    std::vector<std::string> stored;
    for (const auto& f : pkg().files)
        stored.push_back(f.first);
    std::vector<std::string> expected(kFiles.begin(), kFiles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.size(), 65u);

    // The same files as cmake's tar unpacks them, and as they are in the sources.
    // ctest runs the cases of this suite side by side: a folder per process.
    std::string dir = testsupport::testDir("builtinres") + "/unpacked-" + std::to_string(getpid());
    std::string unpacked = unpackBuiltinArchive(dir);
    ASSERT_FALSE(unpacked.empty()) << "cmake could not unpack the archive";
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole files, pictures
    // included, as EXPECT_EQ would.
    EXPECT_TRUE(filesUnder(unpacked) == pkg().files);
    fs::remove_all(dir);
    EXPECT_TRUE(filesUnder(std::string(ZARN_TEST_SOURCE_DIR) + "/zarnlib/kelm/res") == pkg().files);
}

TEST_F(BuiltinResources, ArchiveIsDeflatedWithDataDescriptors)
{
    // The zip reader is tested on this shape: local headers with flag bit 3,
    // method 8, and an end record counting every entry.
    const unsigned char* z = kelm_builtin_res;
    // An end record without a comment takes 22 bytes. The check keeps the subtraction below from
    // going under zero, and the record is found there only because the archive has no comment.
    ASSERT_GT(kelm_builtin_res_size, 22u);
    EXPECT_EQ(0, memcmp(z, "PK\x03\x04", 4));
    EXPECT_TRUE(z[6] & 0x08);
    // Zip fields are little-endian, so the low byte comes first: bytes 8 and 0 give 8 | (0 << 8) =
    // 8.
    EXPECT_EQ(8, z[8] | (z[9] << 8));
    const unsigned char* end = z + kelm_builtin_res_size - 22;
    ASSERT_EQ(0, memcmp(end, "PK\x05\x06", 4));
    EXPECT_EQ(65, end[10] | (end[11] << 8));
}

TEST_F(BuiltinResources, TwoBuildsGiveTheSameBytes)
{
    // The build's recipe run again, now, on a fresh copy of the folder (new
    // access and change times, as in another checkout), gives the same source.
    std::string dir = testsupport::testDir("builtinres") + "/repack-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(std::string(ZARN_TEST_SOURCE_DIR) + "/zarnlib/kelm/res", dir + "/res", fs::copy_options::recursive);
    std::string script = std::string(ZARN_TEST_SOURCE_DIR) + "/cmake/ZarnEmbed.cmake";
    std::string zip = dir + "/kelm_builtin_res.zip", source = dir + "/kelm_builtin_res.cpp";
    // The script runs in two modes, first packing the folder into a zip and then turning that zip
    // into a C++ source. The second run needs the output of the first, so a failure here ends the
    // test.
    ASSERT_EQ(0, testsupport::runProcess({ ZARN_CMAKE_COMMAND, "-DZARN_EMBED_FOLDER=" + dir + "/res",
                                           "-DZARN_EMBED_ZIP=" + zip, "-P", script }));
    ASSERT_EQ(0, testsupport::runProcess({ ZARN_CMAKE_COMMAND, "-DZARN_EMBED_IN=" + zip, "-DZARN_EMBED_OUT=" + source,
                                           "-DZARN_EMBED_SYMBOL=kelm_builtin_res", "-P", script }));
    std::string built = testsupport::readFile(std::string(ZARN_TEST_BINARY_DIR) + "/zarnlib/kelm/kelm_builtin_res.cpp");
    // Without this, two empty strings would compare equal and the test would pass with nothing
    // compared.
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(testsupport::readFile(source) == built);
    fs::remove_all(dir);
}

TEST_F(BuiltinResources, EveryXmlFileIsWellFormed)
{
    // Reports each file that failed to parse with its own message. Such files are missing from
    // pkg().xml, so the count below is off as well.
    for (const auto& [file, error] : pkg().xmlErrors)
        ADD_FAILURE() << file << ": " << error;
    // These 61 documents and the four pictures decoded further down make up the 65 stored files.
    EXPECT_EQ(pkg().xml.size(), 61u);
    EXPECT_EQ(pkg().xml.at("rescfg.xml").tag, "resinfo");
    EXPECT_EQ(*pkg().xml.at("rescfg.xml").attr("name"), "kelm");
    for (const auto& [file, root] : pkg().xml) {
        if (file.rfind("values/", 0) == 0) {
            EXPECT_EQ(root.tag, "resources") << file;
        }
    }
}

TEST_F(BuiltinResources, ThemesHaveTheirParentsSizesAndFiles)
{
    // The full list of attribute names a theme may set. The lowered copy in known serves the
    // themes that set only some of them, where case does not matter.
    std::vector<std::string> vocabulary(kThemeNames.begin(), kThemeNames.end());
    ASSERT_EQ(vocabulary.size(), 279u);
    std::set<std::string> known;
    for (const std::string& n : vocabulary)
        known.insert(lower(n));

    for (const tthemerow& row : kThemes) {
        SCOPED_TRACE(row.name);
        const tstyle* theme = style(row.name);
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->file, row.file);
        EXPECT_EQ(theme->parent, row.parent);
        EXPECT_EQ(int(theme->entries.size()), row.entries);
        std::set<std::string> seen;
        for (const auto& [name, value] : theme->entries) {
            EXPECT_TRUE(known.count(lower(name))) << name << " is no theme attribute";
            // insert reports false when the name is already there, and because it is lowered, two
            // spellings that differ only in case count as a repeat.
            EXPECT_TRUE(seen.insert(lower(name)).second) << name << " twice";
        }
        // one theme per file, nothing else in it
        EXPECT_EQ(pkg().xml.at(row.file).children.size(), 1u);
    }
    // The two base themes must set every attribute, in the order and spelling of the table, while
    // the other themes may set a part in any order.
    for (const char* base : { "theme.base", "theme.base2" }) {
        std::vector<std::string> names;
        for (const auto& e : style(base)->entries)
            names.push_back(e.first);
        EXPECT_EQ(names, vocabulary) << base;
    }
}

TEST_F(BuiltinResources, BaseAndDefaultCarryTheirFixedValues)
{
    // Keyed in lower case. A name the theme lacks reads as an empty string through operator[], so
    // it shows up as a wrong value and the remaining names are still checked.
    std::map<std::string, std::string> base; // theme.base has no parent
    for (const auto& [name, value] : style("theme.base")->entries)
        base[lower(name)] = value;
    for (const auto& [name, value] : pairs(kBaseDimensions, ' '))
        EXPECT_EQ(base[lower(name)], value) << name;
    const tstyle* def = style("theme.default");
    // Keyed by the spelling in the file, so here the colour names have to match the table in case
    // too.
    std::map<std::string, std::string> own;
    for (const auto& e : def->entries)
        own[e.first] = e.second;
    for (const auto& [name, value] : pairs(kDefaultColours, ' '))
        EXPECT_EQ(own[name], value) << name;

    // The "kelm:" entries name the package's styles, the two indicators its drawables.
    for (const char* n : kThemeNames) {
        std::string name = n;
        if (name.rfind("kelm:", 0) == 0) {
            // "kelm:" has five characters, so an attribute "kelm:x" must hold "@kelm:style/x".
            EXPECT_EQ(base[lower(name)], "@kelm:style/" + name.substr(5));
        }
    }
    EXPECT_EQ(base["droplistindicator"], "@kelm:drawable/dropListIndicator");
    EXPECT_EQ(base["droplistindicatorover"], "@kelm:drawable/dropListIndicatorOver");
}

TEST_F(BuiltinResources, StylesHoldExactlyTheirEntries)
{
    // The loop over the table finds missing or changed styles but not additional ones, which this
    // count of the file's styles catches.
    int count = 0;
    for (const auto& [name, s] : pkg().styles)
        if (s.file == "values/kelm.styles.xml")
            ++count;
    EXPECT_EQ(count, 23);
    for (const tstylerow& row : kStyles) {
        SCOPED_TRACE(row.name);
        const tstyle* s = style(row.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->file, "values/kelm.styles.xml");
        EXPECT_EQ(s->parent, row.parent);
        // Compares names, values and order in one step, so moving an entry within its style fails
        // too.
        EXPECT_EQ(s->entries, pairs(row.entries, '='));
    }
}

TEST_F(BuiltinResources, ValuesFilesHoldTheirItems)
{
    auto keys = [](const std::map<std::string, const telement*>& m) {
        std::set<std::string> out;
        for (const auto& e : m)
            out.insert(e.first);
        return out;
    };
    // The map keys were lowered on loading, so the table names are lowered the same way before
    // comparing.
    auto lowerSet = [](const std::vector<std::string>& v) {
        std::set<std::string> out;
        for (const auto& s : v)
            out.insert(lower(s));
        return out;
    };
    EXPECT_EQ(keys(pkg().colourSelectors), lowerSet(words(kColourSelectors)));
    EXPECT_EQ(keys(pkg().drawableSelectors), lowerSet(words(kDrawableSelectors)));
    // The sets above cannot show a name used twice, because the later item replaces the earlier
    // one in the map. The number of children does.
    EXPECT_EQ(pkg().xml.at("values/kelm.color.selectors.xml").children.size(), 26u);
    EXPECT_EQ(pkg().xml.at("values/kelm.drawable.selectors.xml").children.size(), 10u);

    const telement& drawables = pkg().xml.at("values/kelm.drawable.xml");
    std::vector<std::string> found;
    // Joins name and tag as "name:tag", the form used in the table, so a drawable that changes its
    // kind or its place in the file is noticed.
    for (const telement& d : drawables.children)
        found.push_back(*d.attr("name") + ":" + d.tag);
    EXPECT_EQ(found, words(kDrawables));

    std::map<std::string, std::string> strings;
    for (const tstringrow& s : kStrings)
        strings[s.name] = s.text;
    EXPECT_EQ(pkg().strings, strings);
    // Both files must exist, as at() throws for an unknown name, but define nothing.
    EXPECT_TRUE(pkg().xml.at("values/kelm.attrs.def.xml").children.empty());
    EXPECT_TRUE(pkg().xml.at("values/kelm.dimen.xml").children.empty());
}

TEST_F(BuiltinResources, SelectorItemsNameKnownStatesAndOneValue)
{
    static const std::set<std::string> states = { "state_activated", "state_active", "state_checkable", "state_checked",
        "state_down", "state_enabled", "state_first", "state_focused", "state_hovered", "state_last", "state_middle",
        "state_pressed", "state_selected", "state_single", "state_hasindicator", "state_positive" };
    int selectors = 0;
    for (const auto& [file, root] : pkg().xml)
        root.walk([&](const telement& e) {
            // The walk reaches selectors at any depth, so nested ones are checked and counted like
            // those directly under the root.
            if (e.tag != "selector")
                return;
            ++selectors;
            // A failed ASSERT returns from this lambda only. The walk goes on with the next
            // element, so one run can report several selectors.
            ASSERT_FALSE(e.children.empty()) << file;
            std::vector<int> masks;
            for (const telement& item : e.children) {
                EXPECT_EQ(item.tag, "item") << file;
                // An item gives its value as a color attribute, a drawable attribute or one nested
                // element. The sum must be 1, so an item with none fails and so does an item with
                // two.
                int values = (item.attr("color") ? 1 : 0) + (item.attr("drawable") ? 1 : 0) + int(item.children.size());
                EXPECT_EQ(values, 1) << file << " " << (e.attr("name") ? *e.attr("name") : "");
                // Each entry counts the state attributes of one item, and an item left at 0 is a
                // default that applies in any state.
                masks.push_back(0);
                for (const auto& a : item.attrs)
                    if (a.first != "color" && a.first != "drawable") {
                        EXPECT_TRUE(states.count(lower(a.first))) << file << ": " << a.first;
                        EXPECT_TRUE(a.second == "true" || a.second == "false") << file << ": " << a.second;
                        ++masks.back();
                    }
            }
            // at most one default item, and last, so that every stated item can win before it
            EXPECT_LE(std::count(masks.begin(), masks.end(), 0), 1) << file;
            // Counts of 2, 1, 0 pass, since the first 0 is the last entry. Counts of 1, 0, 1 fail,
            // because the item after the default could never be chosen.
            auto firstDefault = std::find(masks.begin(), masks.end(), 0);
            EXPECT_TRUE(firstDefault == masks.end() || firstDefault + 1 == masks.end()) << file;
        });
    EXPECT_EQ(selectors, 26 + 10 + 1); // the values files and drawable/down_icon.xml
}

TEST_F(BuiltinResources, DrawableFilesAreVectorsOrSelectors)
{
    static const std::set<std::string> roots = { "vector", "selector" };
    int vectors = 0;
    for (const auto& [file, root] : pkg().xml) {
        if (file.rfind("drawable/", 0) != 0)
            continue;
        EXPECT_TRUE(roots.count(root.tag)) << file << ": " << root.tag;
        if (root.tag == "vector")
            ++vectors;
    }
    EXPECT_EQ(vectors, 24);
}

// The path-data grammar of vectors: commands and how many numbers each takes.
TEST_F(BuiltinResources, VectorPathDataIsWellFormed)
{
    // Only upper-case letters are listed. Relative commands take as many numbers as absolute ones,
    // so each command is raised to upper case before the lookup.
    static const std::map<char, size_t> groups = { { 'M', 2 }, { 'L', 2 }, { 'T', 2 }, { 'H', 1 }, { 'V', 1 },
        { 'C', 6 }, { 'S', 4 }, { 'Q', 4 }, { 'A', 7 }, { 'Z', 0 } };
    // Matches one command letter or one number. Numbers may touch: "10-5" gives 10 and -5, and
    // "1.5.5" gives 1.5 and .5. The exponent belongs to the number, so the e in "1e-5" is not read
    // as a command.
    static const std::regex token(R"([A-Za-z]|-?(\d+\.?\d*|\.\d+)([eE]-?\d+)?)");
    int paths = 0;
    for (const auto& [file, root] : pkg().xml)
        root.walk([&](const telement& e) {
            if (e.tag != "vector")
                return;
            EXPECT_TRUE(e.attr("viewportWidth") && e.attr("viewportHeight") && e.attr("width") && e.attr("height"))
                << file;
            // A second walk inside the vector, so paths within nested elements are found too.
            e.walk([&](const telement& p) {
                const std::string* data = p.attr("pathData");
                if (p.tag != "path")
                    return;
                ASSERT_NE(data, nullptr) << file;
                ++paths;
                EXPECT_TRUE(p.attr("fillColor") || p.attr("strokeColor")) << file << " draws nothing";
                // nothing but commands, numbers and separators
                std::string rest = std::regex_replace(*data, token, "");
                EXPECT_EQ(rest.find_first_not_of(" ,\n\t"), std::string::npos) << file << ": " << rest;
                char command = 0;
                size_t count = 0;
                // Judges the command just ended by the numbers counted since its letter. A command
                // may repeat its group: C with 12 numbers is two curves, while C with 8 fails
                // because 8 % 6 is 2. It runs at each new letter and once more after the loop, or
                // the last command would go unchecked.
                auto finish = [&] {
                    if (!command)
                        return;
                    size_t size = groups.at(char(std::toupper(command)));
                    if (size == 0)
                        EXPECT_EQ(count, 0u) << file << " " << command;
                    else
                        EXPECT_TRUE(count > 0 && count % size == 0) << file << " " << command << " with " << count;
                };
                for (std::sregex_iterator it(data->begin(), data->end(), token), end; it != end; ++it) {
                    std::string t = it->str();
                    if (std::isalpha(static_cast<unsigned char>(t[0]))) {
                        finish();
                        command = t[0];
                        count = 0;
                        EXPECT_TRUE(groups.count(char(std::toupper(command)))) << file << " " << command;
                        // An unknown letter has already been reported. Clearing the command makes
                        // finish skip it, where groups.at would throw.
                        if (!groups.count(char(std::toupper(command))))
                            command = 0;
                    } else {
                        EXPECT_NE(command, 0) << file << ": number before the first command";
                        ++count;
                    }
                }
                finish();
                // On an empty string index 0 of a const string yields the terminating zero, so
                // empty path data fails here.
                EXPECT_TRUE((*data)[0] == 'M' || (*data)[0] == 'm') << file;
            });
        });
    EXPECT_GE(paths, 40);
}

TEST_F(BuiltinResources, PicturesDecodeAndTheNinePatchHasItsMarkers)
{
    for (const char* name : { "drawable/kelm.png", "drawable/kelm_ai.png", "drawable/shadow.png", "drawable/shadow.9.png" }) {
        SCOPED_TRACE(name);
        const std::string& bytes = pkg().files.at(name);
        kelm::tObjectRef<kelm::tImage> image(new kelm::tImage);
        image->setFileNameUtf8(name);
        ASSERT_TRUE(image->loadFromData(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
        EXPECT_GT(image->getWidth(), 0);
    }

    // Raw pixels: the border of the nine-patch holds only clear or opaque black
    // pixels, one run of markers per edge, and clear corners.
    const std::string& bytes = pkg().files.at("drawable/shadow.9.png");
    // The matrix header wraps the bytes without copying them, so bytes has to outlive the call.
    // The unchanged mode keeps the alpha channel that the marker test needs.
    cv::Mat raw = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.data())), cv::IMREAD_UNCHANGED);
    // Reading pixels as Vec4b is valid only for four 8-bit channels. A picture that failed to
    // decode gives an empty matrix of another type and stops here too.
    ASSERT_EQ(raw.type(), CV_8UC4);
    int w = raw.cols, h = raw.rows;
    // Checks the pixel's colour as a side effect, so every border pixel asked about is also
    // verified to be clear or opaque black.
    auto marked = [&](int x, int y) {
        cv::Vec4b p = raw.at<cv::Vec4b>(y, x); // B, G, R, A
        EXPECT_TRUE(p == cv::Vec4b(0, 0, 0, 0) || p == cv::Vec4b(0, 0, 0, 255)) << x << "," << y;
        return p[3] == 255;
    };
    // Scans one border edge without its corners and returns the number of marker runs. first and
    // last are counted without the one-pixel border: markers at 24 to 30 give 23 and 29. With
    // several runs first belongs to the latest one, so the pair describes a run only when the
    // result is 1; with none both are -1.
    auto runs = [&](bool vertical, int fixed, int& first, int& last) {
        int count = 0;
        bool before = false;
        first = last = -1;
        for (int i = 1; i < (vertical ? h : w) - 1; ++i) {
            bool m = vertical ? marked(fixed, i) : marked(i, fixed);
            if (m && !before) {
                ++count;
                first = i - 1;
            }
            if (m)
                last = i - 1;
            before = m;
        }
        return count;
    };
    // The edge scans leave out the four corners, so they are tested here.
    for (auto [x, y] : { std::pair { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
        EXPECT_FALSE(marked(x, y));
    int left, right, top, bottom, padLeft, padRight, padTop, padBottom;
    // The top and left edges mark the part that stretches, the bottom and right edges the content
    // area.
    EXPECT_EQ(runs(false, 0, left, right), 1);
    EXPECT_EQ(runs(true, 0, top, bottom), 1);
    EXPECT_EQ(runs(false, h - 1, padLeft, padRight), 1);
    EXPECT_EQ(runs(true, w - 1, padTop, padBottom), 1);
    // the content area is the window inside the shadow padding 23, 13, 23, 33
    EXPECT_EQ(padLeft, 23);
    EXPECT_EQ(padTop, 13);
    // Without the border the last column is w - 3, so this is the number of columns right of the
    // content. For w = 100 and padRight = 74 it is 97 - 74 = 23.
    EXPECT_EQ(w - 2 - 1 - padRight, 23);
    EXPECT_EQ(h - 2 - 1 - padBottom, 33);

    kelm::tObjectRef<kelm::tImage> nine(new kelm::tImage);
    nine->setFileNameUtf8("shadow.9.png");
    ASSERT_TRUE(nine->loadFromData(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
    const int32_t* centre = nine->getNinePatchCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre[0], left);
    EXPECT_EQ(centre[1], top);
    // The centre's right and bottom lie one past the last marked pixel: markers from 10 to 19 give
    // 10 and 20.
    EXPECT_EQ(centre[2], right + 1);
    EXPECT_EQ(centre[3], bottom + 1);
    // The loaded image no longer has the marker border, one pixel on each side.
    EXPECT_EQ(nine->getWidth(), w - 2);
    EXPECT_EQ(nine->getHeight(), h - 2);
}

TEST_F(BuiltinResources, AlignmentsAndSizesUseKnownWords)
{
    static const std::set<std::string> keywords = { "left", "right", "top", "bottom", "center", "cv",
        "center_vertical", "ch", "center_horizontal", "fh", "fill_horizontal", "fv", "fill_vertical", "client", "fill",
        "fillkeepratio", "none" };
    static const std::set<std::string> aligned = { "gravity", "align", "childalign", "textalign" };
    static const std::set<std::string> sized = { "width", "height" };
    // Used with regex_match, so the whole value must fit: "24dp" and "match_parent" pass, "50%"
    // and "-5dp" do not.
    static const std::regex size(R"(matchparent|match_parent|wrapcontent|wrap_content|\?attr/\w+|\?\w+|[0-9.]+(dp|px|sp)?)");
    int checked = 0;
    // Names that are neither an alignment nor a size are passed over without being counted. An
    // alignment may join words with '|', as in "left|center_vertical", and each piece must be a
    // known word. Pieces are not trimmed, so a space beside the bar fails.
    auto check = [&](const std::string& where, const std::string& name, const std::string& value) {
        if (aligned.count(lower(name))) {
            ++checked;
            std::istringstream in(value);
            for (std::string piece; std::getline(in, piece, '|');)
                EXPECT_TRUE(keywords.count(lower(piece))) << where << ": " << name << "=" << value;
        } else if (sized.count(lower(name))) {
            ++checked;
            EXPECT_TRUE(std::regex_match(value, size)) << where << ": " << name << "=" << value;
        }
    };
    for (const auto& [file, root] : pkg().xml)
        root.walk([&](const telement& e) {
            for (const auto& a : e.attrs)
                check(file, a.first, a.second);
        });
    // Style entries keep their value as element text, with the attribute name in "name", so the
    // walk over attributes above does not see them.
    for (const auto& [name, s] : pkg().styles)
        for (const auto& [entry, value] : s.entries)
            check(name, entry, value);
    // Makes sure the checks found something to look at, since names that match neither set pass
    // silently.
    EXPECT_GT(checked, 100);
}
