/*
 * Keeps the creators in one hash map keyed by the upper-cased tag, so that registering, finding
 * and dropping a tag agree whatever its case. A pointer from findCreator is valid only until its
 * tag is registered again or dropped.
 */
#include "kelm/resource/componentregister.h"

#include "kelm/core/asciikey.h"

#include <string>
#include <unordered_map>

namespace kelm {

namespace {

using tCreatorMap = std::unordered_map<std::string, ComponentRegister::Creator*>;

tCreatorMap& creators()
{
    // Never destroyed: creators outlive every static that might inflate.
    static tCreatorMap* map = new tCreatorMap();
    return *map;
}

std::string tagKey(const char* tag)
{
    return asciiUpperKey(tag);
}

} // namespace

bool ComponentRegister::registerCreator(const char* tag, Creator* creator)
{
    Creator*& slot = creators()[tagKey(tag)];
    const bool isNew = slot == nullptr;
    // Registering the same creator twice must not destroy it, as the slot would then keep a dead
    // pointer; it still answers false.
    if (slot && slot != creator)
        slot->destroy();
    slot = creator;
    return isNew;
}

ComponentRegister::Creator* ComponentRegister::findCreator(const char* tag)
{
    auto found = creators().find(tagKey(tag));
    return found == creators().end() ? nullptr : found->second;
}

void ComponentRegister::unregisterCreator(const char* tag)
{
    auto found = creators().find(tagKey(tag));
    if (found == creators().end())
        return;
    if (found->second)
        found->second->destroy();
    creators().erase(found);
}

} // namespace kelm
