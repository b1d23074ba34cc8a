#include <gtest/gtest.h>
#include "kelm/tobjectref.h"

namespace {

// Counts its destructions, to check that a release deletes exactly once.
class countedObject : public kelm::Object {
public:
    explicit countedObject(int* deletions) : m_deletions(deletions) {}
    ~countedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

} // namespace

TEST(Object, ReferenceCountDeletesOnceAtZero)
{
    int deletions = 0;
    auto* object = new countedObject(&deletions);
    EXPECT_EQ(object->getRefCount(), 0);
    object->addRef();
    object->addRef();
    object->release();
    EXPECT_EQ(deletions, 0);
    object->release();
    EXPECT_EQ(deletions, 1);

    // Never referenced: one release deletes it.
    kelm::releaseObject(new countedObject(&deletions));
    EXPECT_EQ(deletions, 2);
    kelm::releaseObject(nullptr);
}

TEST(Object, CountersFollowConstructionAndDestruction)
{
    int created = kelm::Object::getCreatedCount(), live = kelm::Object::getLiveCount();
    {
        kelm::Object a, b;
        EXPECT_EQ(kelm::Object::getCreatedCount(), created + 2);
        EXPECT_EQ(kelm::Object::getLiveCount(), live + 2);
    }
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
    EXPECT_STREQ(object.toString().c_str(), "Object:\"\"");
    object.setName("thumb");
    EXPECT_STREQ(object.toString().c_str(), "Object:\"thumb\"");
}

TEST(ObjectRef, CopiesTakeReferencesAndResetsRelease)
{
    int deletions = 0;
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
        kelm::tObjectRef<countedObject> moved = std::move(first);
        EXPECT_EQ(object->getRefCount(), 1);
        EXPECT_FALSE(first);
    }
    EXPECT_EQ(deletions, 1);
}
