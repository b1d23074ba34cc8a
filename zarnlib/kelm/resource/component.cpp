/*
 * Builds component trees from layout XML and re-applies theme-dependent attributes later. Layout
 * text goes through createFromXmlText to createComponent, which finds the tag's creator, reports
 * the new object to a callback and lets it read its element; child elements come back through
 * onInitWithSubNode, so depth in the layout is recursion here. Attributes arrive through initAttr,
 * which notes those that relied on the theme, and doUpdateTheme walks these notes. The id and
 * inflation counters are plain globals shared by all components, so construction and inflation
 * must stay on one thread.
 */
#include "kelm/resource/component.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <strings.h>
#include "kelm/resource/componentregister.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/core/tattrlist.h"
#include "kelm/resource/xmlattribute.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

const char* const kTag = "kl.componet";

int g_nextComponentId = 1;

// The inflation in progress (UI thread only): components being created inside
// each other, and components created since the outermost one started.
int g_nesting = 0;
int g_nodes = 0;

bool textsEqual(const char* a, const char* b)
{
    // Two nulls count as equal, but a null and an empty string do not.
    if (a == b)
        return true;
    return a && b && strcmp(a, b) == 0;
}

bool startsWithRef(const char* text)
{
    return text && (text[0] == '?' || text[0] == '@');
}

// Read before and after an attribute is applied: a changed count shows that the theme was
// consulted, even if the text itself does not say so. Without a context or theme it is 0 both
// times.
int lookupsOf(ResContext* context)
{
    TAttrList* theme = context ? context->getTheme() : nullptr;
    return theme ? theme->getLookupCount() : 0;
}

} // namespace

struct tcomponentimpl {
    int id { 0 };
    ComponentClient* client { nullptr };
    Component* owner { nullptr };
    tObjectRef<TAttrList> themeDependencies;
    // Holds one reference, taken in getPropertyList() and given back by the destructor.
    PropertyList* properties { nullptr };
    bool declared { false };
};

bool attrValueEquals(const tAttrValue& a, const tAttrValue& b)
{
    bool payloadSame = a.value.i == b.value.i;
    // Strings with equal characters can still have different raw payloads, so a string type gets a
    // second comparison by characters. Both strings must exist, because textsEqual() would also
    // accept two nulls.
    if (!payloadSame && (a.type & 0x1000) != 0)
        payloadSame = textsEqual(a.stringValue(), b.stringValue()) && a.stringValue() && b.stringValue();
    if (!payloadSame)
        return false;
    return textsEqual(a.text, b.text);
}

Component::Component() : m_impl(new tcomponentimpl())
{
    m_impl->id = g_nextComponentId++;
    m_impl->owner = this;
}

Component::~Component()
{
    // The client is told while m_impl still exists, so it can still ask for the id. The subclass
    // part is already gone, so virtual calls made from there reach the versions of Component.
    if (m_impl->client)
        m_impl->client->onWillDestroyComponent(this);
    releaseObject(m_impl->properties);
    delete m_impl;
}


TAnsiString Component::toString() const
{
    TAnsiString text = Object::toString();
    TAnsiString id;
    id.format(",id:%d", m_impl->id);
    text += id;
    return text;
}

int Component::getId() const
{
    return m_impl->id;
}

ComponentClient* Component::getClient() const
{
    return m_impl->client;
}

void Component::setClient(ComponentClient* client)
{
    m_impl->client = client;
}

TAttrList* Component::themeDependencies() const
{
    return m_impl->themeDependencies.get();
}

// Builds the list on first use. While arePropertiesDeclared() answers false, onInitPropertyList()
// runs again on the same list at each call, so such a class must cope with finding its own
// properties already there.
PropertyList* Component::getPropertyList()
{
    if (m_impl->properties && m_impl->declared && arePropertiesDeclared())
        return m_impl->properties;
    if (!m_impl->properties) {
        m_impl->properties = new PropertyList();
        m_impl->properties->addRef();
        // Both built-in properties point straight at the live id and name of this component, so
        // the list must not be used after the component is gone.
        m_impl->properties->addProperty("id", PROPTYPE_INT, &m_impl->id, tAttrValue(), nullptr, 0x22);
        m_impl->properties->addProperty(
            "name", PROPTYPE_STRING, const_cast<TAnsiString*>(&getName()), tAttrValue(), nullptr, 0x2F);
    }
    // Declared once; a class that answers false is asked again on next use.
    m_impl->declared = true;
    // The flag is already set, so a getPropertyList() call from inside either hook returns the
    // list instead of declaring again, provided arePropertiesDeclared() answers true.
    onInitPropertyList(m_impl->properties);
    onPropertiesDeclared();
    return m_impl->properties;
}

// Changes only the text and parsed value kept in the property; the member behind it is not
// written. An unknown name is ignored.
void Component::setPropertyText(const char* name, const char* text)
{
    Property* property = getPropertyList()->findProperty(name);
    if (property)
        property->setTextValue(text, true);
}

void Component::setPropertyValue(const char* name, const char* text, const tAttrValue& value, bool isDefault)
{
    Property* property = getPropertyList()->findProperty(name);
    if (property)
        property->setStoredValue(text, value, isDefault);
}

tparseResult Component::setAttr(const char* name, const char* text, ResContext* context)
{
    return initAttrWithTextValue(name, text, context);
}

tparseResult Component::initAttr(const char* name, tAttrValue& value, ResContext* context)
{
    if (!context) {
        ZASSERT_AT("Component::initAttr");
        return PARSE_REFUSED;
    }
    const int lookupsBefore = lookupsOf(context);
    // The hook goes first, and any answer but PARSE_UNHANDLED ends the matter: nothing is then
    // noted or removed for the theme.
    const tparseResult hooked = callAttrParseHook(name, value, context);
    if (hooked != PARSE_UNHANDLED)
        return hooked;
    // Copied before applying, because the value is passed on as changeable and the text as written
    // is what must be remembered.
    const TAnsiString writtenText(value.text ? value.text : "");
    const tparseResult result = onInitWithAttrObject(name, value, context);
    if (result == PARSE_UNHANDLED) {
        MLOG(17, kTag, "Component::initAttr(),unknow attr in %s(%s) : %s,value:%s", className(), getName().c_str(), name,
            writtenText.c_str());
        return PARSE_UNHANDLED;
    }
    // Either sign is enough. A text "@style/row" has no "?", but if applying it moves the lookup
    // count from 7 to 8, it went through the theme and must be applied again when the theme
    // changes.
    const bool themed = writtenText.startsWith("?") || lookupsOf(context) != lookupsBefore;
    if (themed) {
        if (!m_impl->themeDependencies) {
            TAnsiString listName("dep.theme.");
            listName += getName();
            m_impl->themeDependencies.reset(new TAttrList(listName.c_str(), nullptr));
        }
        // Only the written text is recorded, not the resolved result, so that a later theme can
        // resolve it afresh.
        tAttrValue recorded(writtenText.c_str());
        m_impl->themeDependencies->setAttr(name, recorded);
        return result;
    }
    // From here on the new value does not depend on the theme. An older note under the same name
    // has to go, or the next theme change would put the old reference back over it.
    if (!m_impl->themeDependencies)
        return result;
    TAttrList* dependencies = m_impl->themeDependencies.get();
    const tAttrValue* old = dependencies->findAttr(name);
    if (!old)
        return result;
    const char* oldText = old->text ? old->text : "";
    // With "?accent" on record, a new "#f00" removes the note. The same text again keeps it, since
    // applying it without a counted lookup does not make it independent of the theme.
    if (strcmp(oldText, writtenText.c_str()) != 0) {
        MLOG(20, kTag, "Component::initAttr,remove theme.init.attr:%s : %s,new value:%s,this:%s", name, oldText,
            writtenText.c_str(), toString().c_str());
        dependencies->removeAttr(name);
    } else {
        MLOG(20, kTag, "Component::initAttr,ignore remove same theme.init.attr:%s : %s,this:%s", name, oldText,
            toString().c_str());
    }
    return result;
}

void Component::doUpdateTheme(ResContext* context)
{
    if (!m_impl->themeDependencies)
        return;
    // Applied from a copy: applying does not go through initAttr, but the
    // list must not change while it is walked.
    std::vector<std::pair<TAnsiString, tAttrValue>> entries;
    m_impl->themeDependencies->forEachAttr(
        [&](const TAnsiString& name, const tAttrValue& value) { entries.emplace_back(name, value); });
    for (auto& entry : entries) {
        const TAnsiString& name = entry.first;
        tAttrValue& value = entry.second;
        // Works on the copied value, so the recorded entry keeps its original text for the next
        // change.
        value.updateTheme(context);
        // Entries may have been recorded only because of a lookup, with a text such as "12dp" that
        // is no reference; those are left as they are. References go directly to
        // onInitWithAttrObject(), past the parse hook and the recording in initAttr().
        if (startsWithRef(value.text)) {
            onInitWithAttrObject(name.c_str(), value, context);
        } else {
            MLOG(20, kTag, "Component::doUpdateTheme(),value is no ref,so ignore:%s,%s", name.c_str(),
                toString().c_str());
        }
    }
}

void Component::forwardIncludeAttributes(XmlAttribute* first, Component* firstAdded, ResContext* context,
    const tFindDescendant& findDescendant)
{
    // If the include added nothing, dotted names are dropped too, although they would start from
    // this component.
    if (!firstAdded || !first)
        return;
    for (XmlAttribute* attribute = first; attribute; attribute = attribute->next()) {
        const char* name = attribute->name();
        if (strcasecmp(name, "file") == 0 || strcasecmp(name, "layout") == 0)
            continue;
        std::string path(name);
        const size_t lastDot = path.rfind('.');
        const std::string attributeName = lastDot == std::string::npos ? path : path.substr(lastDot + 1);
        Component* target = firstAdded;
        if (lastDot != std::string::npos) {
            target = this;
            size_t start = 0;
            // For "a.b.color" the last dot is at 3. The first pass takes "a" and moves start to 2,
            // the second takes "b" and moves it to 4, which ends the walk; "color" is the
            // attribute. A name not found ends it early with a null target.
            while (target && start <= lastDot) {
                const size_t dot = path.find('.', start);
                const std::string viewName = path.substr(start, dot - start);
                // An empty part, as in "a..color", is refused here rather than searched for.
                target = viewName.empty() ? nullptr : findDescendant(target, viewName.c_str());
                start = dot + 1;
            }
        }
        if (attributeName.empty() || !target) {
            MLOG(17, "kl.view....", "invalid attr:%s:%s", name, attribute->value());
            continue;
        }
        tAttrValue value(attribute->value());
        // Marks the value as explicitly given, so that a property also records its text.
        value.isDefault = 0;
        target->initAttr(attributeName.c_str(), value, context);
    }
}

bool Component::getAttrValue(const char* name, tAttrValue& out)
{
    Property* property = getPropertyList()->findProperty(name);
    if (!property)
        return false;
    // Asks for the live value, not the one last stored, so changes made directly to the member are
    // seen.
    property->getValue(out, false);
    return true;
}

tparseResult Component::onInitWithSubNode(XmlNode* element, ResContext* context)
{
    // The client hears of the child before the child reads its own element, which is its chance to
    // take a reference.
    Component* child = createComponent(element, context, [this](XmlNode* node, Component* created) {
        if (m_impl->client)
            m_impl->client->onDidCreateComponent(node, this, created);
    });
    if (!child)
        return PARSE_UNHANDLED;
    // Nobody took the new child: it goes.
    if (child->getRefCount() == 0) {
        // A new component has a count of 0, so it is raised to 1 first and release() can then end
        // it in the usual way. This happens after the child has read its whole element.
        child->addRef();
        child->release();
    }
    return PARSE_HANDLED;
}

bool Component::isPropertyAtDefault(Property* property)
{
    const tAttrValue& declared = property->defaultValue();
    // With no default declared there is nothing to compare with, so the property counts as
    // default.
    if (declared.type == TYPE_NOINIT && !declared.text)
        return true;
    tAttrValue current;
    property->getValue(current, false);
    if (attrValueEquals(current, declared))
        return true;
    // A value other than the declared default can still count as default when it is the plain one
    // for its type: an int declared with 5 that now holds 0 answers true.
    switch (property->type()) {
    case PROPTYPE_SIZE:
    case PROPTYPE_INT:
    case PROPTYPE_DIMENSION:
    case PROPTYPE_INT64:
    case PROPTYPE_ENUM:
    case PROPTYPE_OPTIONS:
        return current.readInt(nullptr, 0) == 0;
    case PROPTYPE_FLOAT: {
        const float number = current.readFloat(nullptr, 0);
        return number == 0.0f;
    }
    case PROPTYPE_BOOL:
        return current.readInt(nullptr, 0) == 1;
    case PROPTYPE_STRING:
    case PROPTYPE_WSTRING: {
        const char* text = (current.type & 0x1000) ? current.stringValue() : current.text;
        return !text || !*text;
    }
    case PROPTYPE_COLORLIST: {
        Object* object = current.type == TYPE_OBJECT ? current.objectValue() : nullptr;
        return !object || current.toAttrText().isEmpty();
    }
    case PROPTYPE_DRAWABLE:
    case PROPTYPE_IMAGE:
        return !current.text || !*current.text;
    case PROPTYPE_VALUE:
        return !(current.type == TYPE_OBJECT && current.objectValue());
    default:
        return false;
    }
}

Component* Component::createComponent(XmlNode* element, ResContext* context, const tComponentCreated& created)
{
    if (!element)
        return nullptr;
    // Only the outermost call starts a new count; nested calls go on adding to it.
    if (g_nesting == 0)
        g_nodes = 0;
    // The outermost component is made at nesting 0, so 256 levels are allowed and the 257th is
    // refused.
    if (g_nesting >= kMaxNesting) {
        MLOG(MLOG_ERROR, kTag, "layout nested deeper than %d, stopped at:%s", kMaxNesting, element->name());
        return nullptr;
    }
    if (g_nodes >= kMaxNodes) {
        // Only the first refusal finds the count at exactly 20000 and logs. It moves the count on,
        // so the following ones stay silent.
        if (g_nodes++ == kMaxNodes)
            MLOG(MLOG_ERROR, kTag, "layout makes more than %d components, stopped at:%s", kMaxNodes, element->name());
        return nullptr;
    }
    // Counted before the creator is looked up, so unknown tags use up the limit as well.
    ++g_nodes;
    ComponentRegister::Creator* creator = ComponentRegister::findCreator(element->name());
    if (!creator) {
        MLOG(17, kTag, "unknow component:%s", element->name());
        return nullptr;
    }
    Component* component = creator->create(context);
    if (!component) {
        MLOG(MLOG_ERROR, kTag, "failed to create component:%s", element->name());
        return nullptr;
    }
    if (created)
        created(element, component);
    // Covers just the reading of the element, since that is where children are created.
    ++g_nesting;
    component->initWithXmlNode(element, context);
    --g_nesting;
    return component;
}

Component* Component::createComponetFrom(const char* layoutName, ResContext* context, const tComponentCreated& created)
{
    MLOG_SCOPE_F(20, kTag, "Component::createComponetFrom", ":%s", layoutName ? layoutName : "");
    // The context's own package has priority; the application's is used when there is no context
    // or it has no package.
    Resources* package = context && context->getResources() ? context->getResources() : Resources::appResources();
    const tdatabuffer bytes = package->getResourceData(layoutName);
    // createFromXmlText() measures with strlen(), so the raw bytes are first put into a terminated
    // string. A zero byte inside the resource would end the layout there.
    const TAnsiString text(reinterpret_cast<const char*>(bytes.data), static_cast<int>(bytes.length));
    Component* component = createFromXmlText(text.c_str(), context, created);
    if (!component)
        MLOG(MLOG_ERROR, kTag, "load xml failed:%s", layoutName ? layoutName : "");
    return component;
}

Component* Component::inflateFrom(const char* layoutName, ResContext* context, tComponentCreated created)
{
    return createComponetFrom(layoutName, context, created);
}

Component* Component::createFromXmlText(const char* text, ResContext* context, const tComponentCreated& created)
{
    // The root element lives only for this call, so neither the callback nor a component may keep
    // the pointer to it.
    XmlNode root;
    if (!parseResourceXmlText(text, text ? static_cast<int>(strlen(text)) : 0, kTag, root))
        return nullptr;
    if (!root.getNode()) {
        MLOG(MLOG_ERROR, kTag, "no node in xml.");
        return nullptr;
    }
    return createComponent(&root, context, created);
}

} // namespace kelm
