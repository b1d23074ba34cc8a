#pragma once
// Root of every framework object shared by pointer: a class id with a kind
// test, a name for log lines and an intrusive reference count.
//
// UI thread only, except for images, which a worker may fill and hand over:
// the reference count is a plain integer, never touched by two threads at
// once; the process-wide object counters are atomic.

#include "kelm/core/classid.h"
#include "zarn_common/tansistring.h"

namespace kelm {

// Base without state or virtual operations of its own.
class ClassIdBase {};

class Object : public ClassIdBase {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual int classId() const { return CLASSID_OBJECT; }
    virtual const char* className() const { return "Object"; }
    // True for the object's classId and every base of it (classid.h), so
    // classes only answer classId.
    virtual bool isKindOf(int id) const { return classIdIsKindOf(classId(), id); }
    // Class name, ":", then the object name in double quotes.
    virtual TAnsiString toString() const;

    const TAnsiString& getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }

    // Taking a reference increments the count; releasing decrements it and
    // deletes the object at 0 or below (so releasing an object nobody had
    // referenced deletes it).
    void addRef() { ++m_refCount; }
    void release();
    // Gives back a reference without deleting at 0: for a holder that raised
    // the count of an object nobody referenced and must leave it at 0.
    void releaseKeepingObject() { --m_refCount; }
    int getRefCount() const { return m_refCount; }

    // Objects ever constructed, and objects not yet destroyed.
    static int getCreatedCount();
    static int getLiveCount();

private:
    TAnsiString m_name;
    int m_refCount { 0 };
};

// Releasing a null pointer does nothing.
inline void releaseObject(Object* object)
{
    if (object)
        object->release();
}

} // namespace kelm
