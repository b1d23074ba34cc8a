#pragma once
// Process-wide map from a layout tag to the factory of its component class.
// The application registers one creator per tag at start-up. UI thread only.

namespace kelm {

class Component;
class ResContext;

class ComponentRegister {
public:
    class Creator {
    public:
        // A new component (holding no reference yet), or null.
        virtual Component* create(ResContext* context) = 0;
        virtual void destroy() { delete this; }
        virtual ~Creator() = default;
    };

    // Tags match ignoring ASCII case. The registry owns the creator; a tag
    // registered again destroys the old creator and answers false.
    static bool registerCreator(const char* tag, Creator* creator);
    static Creator* findCreator(const char* tag);
    // Drops one tag (its creator is destroyed); for tests and shut-down.
    static void unregisterCreator(const char* tag);
};

} // namespace kelm
