#include "kelm/core/object.h"

#include <atomic>
#include "zarn_common/mlog.h"

namespace kelm {

namespace {
// Atomic: pictures are made and dropped on worker threads. The application
// logs them at exit.
std::atomic<int> s_createdCount { 0 };
std::atomic<int> s_liveCount { 0 };
} // namespace

Object::Object()
{
    ++s_createdCount;
    ++s_liveCount;
}

Object::~Object()
{
    --s_liveCount;
    if (m_refCount > 0)
        ZASSERT_AT("kelm::Object::~Object");
}

TAnsiString Object::toString() const
{
    TAnsiString text(className());
    text += ":\"";
    text += m_name;
    text += "\"";
    return text;
}

void Object::release()
{
    if (--m_refCount <= 0) {
        m_refCount = 0;
        delete this;
    }
}

int Object::getCreatedCount() { return s_createdCount; }
int Object::getLiveCount() { return s_liveCount; }

} // namespace kelm
