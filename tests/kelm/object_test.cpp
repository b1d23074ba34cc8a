/*
 * Checks the reference counting, the counters, the text form and the class-tree answers of
 * kelm::Object, and how tObjectRef takes and gives up references. A deletion is seen through an
 * int outside the object, since the object cannot be asked once it is gone. The class tree is
 * tested with probes that answer whatever id they are given, so isKindOf can be asked about each
 * id without building the real classes.
 */
#include <gtest/gtest.h>
#include "kelm/core/tobjectref.h"

#include <vector>

namespace {

// Counts its destructions, to check that a release deletes exactly once.
class countedObject : public kelm::Object {
public:
    explicit countedObject(int* deletions) : m_deletions(deletions) {}
    ~countedObject() override { ++*m_deletions; }

private:
    // Belongs to the test and must outlive the object, whose destructor writes through it.
    int* m_deletions;
};

} // namespace

TEST(Object, ReferenceCountDeletesOnceAtZero)
{
    int deletions = 0;
    auto* object = new countedObject(&deletions);
    // A new object starts at 0, not 1: the creator holds no counted reference until it calls
    // addRef.
    EXPECT_EQ(object->getRefCount(), 0);
    object->addRef();
    object->addRef();
    object->release();
    EXPECT_EQ(deletions, 0);
    // The count goes from 1 to 0 and the object deletes itself. The pointer must not be used after
    // this, so the check reads the outside counter.
    object->release();
    EXPECT_EQ(deletions, 1);

    // Never referenced: one release deletes it.
    kelm::releaseObject(new countedObject(&deletions));
    EXPECT_EQ(deletions, 2);
    // Null is accepted and does nothing.
    kelm::releaseObject(nullptr);
}

TEST(Object, CountersFollowConstructionAndDestruction)
{
    // The counters cover the whole process, so the test compares with their values at the start
    // and not with fixed numbers.
    int created = kelm::Object::getCreatedCount(), live = kelm::Object::getLiveCount();
    {
        kelm::Object a, b;
        EXPECT_EQ(kelm::Object::getCreatedCount(), created + 2);
        EXPECT_EQ(kelm::Object::getLiveCount(), live + 2);
    }
    // Destruction lowers the live count alone; the created count keeps the 2.
    EXPECT_EQ(kelm::Object::getCreatedCount(), created + 2);
    EXPECT_EQ(kelm::Object::getLiveCount(), live);
}

TEST(Object, IdentityAndText)
{
    kelm::Object object;
    EXPECT_EQ(object.classId(), 127);
    EXPECT_STREQ(object.className(), "Object");
    EXPECT_TRUE(object.isKindOf(kelm::CLASSID_OBJECT));
    EXPECT_FALSE(object.isKindOf(kelm::CLASSID_VIEW));
    EXPECT_FALSE(object.isKindOf(kelm::CLASSID_RESITEMOBJECT));
    // An object without a name shows empty quotes, not a missing part.
    EXPECT_STREQ(object.toString().c_str(), "Object:\"\"");
    object.setName("thumb");
    EXPECT_STREQ(object.toString().c_str(), "Object:\"thumb\"");
}

TEST(ObjectRef, CopiesTakeReferencesAndResetsRelease)
{
    int deletions = 0;
    // The raw pointer is kept to read the count while the references come and go; it takes no
    // reference itself.
    auto* object = new countedObject(&deletions);
    {
        kelm::tObjectRef<countedObject> first(object);
        EXPECT_EQ(object->getRefCount(), 1);
        kelm::tObjectRef<countedObject> second = first;
        EXPECT_EQ(object->getRefCount(), 2);
        second.reset(object);   // the same object: nothing changes
        EXPECT_EQ(object->getRefCount(), 2);
        second.reset();
        EXPECT_EQ(object->getRefCount(), 1);
        // A move hands the reference over, so the count stays 1 and first is left empty. At the
        // end of the block moved alone releases, which gives the one deletion.
        kelm::tObjectRef<countedObject> moved = std::move(first);
        EXPECT_EQ(object->getRefCount(), 1);
        EXPECT_FALSE(first);
    }
    EXPECT_EQ(deletions, 1);
}

namespace {

// Answers a class id of its choice, as every framework class does.
class probeObject : public kelm::Object {
public:
    explicit probeObject(int id) : m_id(id) {}
    int classId() const override { return m_id; }

private:
    int m_id;
};

// Keeps its base's answers, as a Style keeps a Theme's.
class probeDerived : public probeObject {
public:
    using probeObject::probeObject;
};

// Asks for the ids in rising order, so the expected lists have to be written in rising order as
// well.
std::vector<int> kindsOf(const kelm::Object& object)
{
    std::vector<int> kinds;
    for (int id = kelm::CLASSID_FIRST; id <= kelm::CLASSID_LAST; ++id) {
        if (object.isKindOf(id))
            kinds.push_back(id);
    }
    return kinds;
}

} // namespace

TEST(Object, KindTestsFollowTheClassTree)
{
    using namespace kelm;
    // Each list holds the class's own id and all the others it answers to: CLASSID_LAYER gives 131
    // for itself and 127 for Object.
    struct {
        int id;
        std::vector<int> kinds;   // ascending
    } cases[] = {
        { CLASSID_VIEW, { 102, 106, 112, 127 } },
        { CLASSID_WINDOW, { 102, 106, 107, 111, 112, 127 } },
        { CLASSID_DIALOG, { 102, 106, 107, 108, 111, 112, 127 } },
        { CLASSID_POPUPMENU, { 102, 104, 106, 107, 109, 111, 112, 127 } },
        { CLASSID_RADIOBUTTON, { 100, 102, 103, 106, 112, 121, 127, 140 } },
        { CLASSID_TABBAR, { 101, 102, 106, 111, 112, 127, 138 } },
        { CLASSID_COLORSTATELIST, { 105, 106, 116, 120, 127 } },
        { CLASSID_ANIMATIONSTATELIST, { 105, 106, 120, 127, 130 } },
        { CLASSID_OBJECTANIMATOR, { 105, 106, 127, 128, 129 } },
        { CLASSID_SHAPEDRAWABLE, { 105, 106, 117, 119, 127 } },
        { CLASSID_RESOURCES, { 106, 112, 123, 127 } },
        { CLASSID_THEME, { 124, 127, 133 } },
        { CLASSID_TREEVIEW, { 102, 106, 112, 115, 127, 136 } },
        { CLASSID_LAYER, { 127, 131 } },
        { CLASSID_APPLICATION, { 110, 127 } },
        { CLASSID_OBJECT, { 127 } },
    };
    for (const auto& c : cases) {
        probeObject object(c.id);
        EXPECT_EQ(kindsOf(object), c.kinds) << c.id;
        // A subclass that does not override classId must give the same answers as its base.
        probeDerived derived(c.id);
        EXPECT_EQ(kindsOf(derived), c.kinds) << "a class answering its base's id, " << c.id;
    }
    // Every id: itself, Object, no other id outside the table, and a chain
    // that ends at Object; views are components, never resource items.
    for (int id = CLASSID_FIRST; id <= CLASSID_LAST; ++id) {
        probeObject object(id);
        EXPECT_TRUE(object.isKindOf(id));
        EXPECT_TRUE(object.isKindOf(CLASSID_OBJECT));
        EXPECT_FALSE(object.isKindOf(99));
        EXPECT_FALSE(object.isKindOf(146));
        if (object.isKindOf(CLASSID_VIEW)) {
            EXPECT_TRUE(object.isKindOf(CLASSID_COMPONENT)) << id;
            EXPECT_FALSE(object.isKindOf(CLASSID_RESITEMOBJECT)) << id;
        }
        // The limit turns a loop in the base ids into a failure instead of a test that never ends;
        // a chain may have at most nine ids.
        int steps = 0;
        for (int base = id; base != 0; base = classIdBase(base))
            ASSERT_LT(++steps, 10) << id;
    }
}
