/*
 * Tests the packed control-state word, the inline colour lists keyed by it, the table of
 * enumeration names and the register of component creators. A state name maps to the low bit of a
 * two-bit pair, and both the new-view word and the masks handed out by the colour parser are
 * checked against those positions. The name table and the register do not use the word. The
 * register outlives a test, so its test takes the tag out again at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kelm/resource/componentregister.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/core/tenumertecontainer.h"

using namespace kelm;

TEST(ControlStates, NamesAndPairPositions)
{
    struct tCase {
        const char* attribute;
        int byte;
        int bit;
    };
    // Byte and bit locate the low bit of the pair: state_pressed is 4 * 8 + 6 = 38. state_checked
    // and STATE_DOWN both land on 10, so they name the same state.
    const tCase cases[] = {
        { "state_activated", 0, 4 }, { "state_active", 0, 6 }, { "state_checkable", 1, 0 },
        { "state_checked", 1, 2 }, { "STATE_DOWN", 1, 2 }, { "state_enabled", 2, 2 },
        { "state_first", 2, 6 }, { "state_focused", 3, 0 }, { "state_hovered", 3, 4 },
        { "state_last", 3, 6 }, { "state_middle", 4, 2 }, { "State_Pressed", 4, 6 },
        { "state_selected", 5, 0 }, { "state_single", 5, 2 }, { "state_hasIndicator", 5, 6 },
        { "state_positive", 6, 0 },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.attribute);
        const int state = selectorStateOf(c.attribute);
        EXPECT_EQ(c.byte * 8 + c.bit, state);
        // Adding 6 skips "state_", since the inline form takes the bare name and must reach the
        // same position.
        EXPECT_EQ(state, inlineStateOf(c.attribute + 6));
    }
    EXPECT_EQ(-1, selectorStateOf("state_focusable"));
    EXPECT_EQ(-1, selectorStateOf("pressed"));
    EXPECT_EQ(-1, inlineStateOf("default"));
}

TEST(ControlStates, NewViewWordAndTextForm)
{
    // A pair holds 1 for on, 2 for off and 0 for neither. 0xAA is four pairs that are off, 0xA6
    // has a 1 at bit 2 (enabled, position 18), and 0x2A leaves its top pair, hasIndicator, at 0.
    const uint8_t bytes[8] = { 0xAA, 0xAA, 0xA6, 0xAA, 0xAA, 0x2A, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], (kNewViewStates >> (8 * i)) & 0xFF) << i;
    EXPECT_STREQ("enabled", controlStatesText(kNewViewStates).c_str());
    tControlStatesMask word = setControlState(kNewViewStates, STATE_PRESSED, true);
    word = setControlState(word, STATE_ACTIVATED, true);
    word = setControlState(word, STATE_ENABLED, false);
    // Pressed was set first but is listed second: the order follows bit positions, 4 before 38.
    EXPECT_STREQ("activted,pressed", controlStatesText(word).c_str());
    EXPECT_TRUE(isControlStateOn(word, STATE_PRESSED));
    EXPECT_FALSE(isControlStateOn(word, STATE_ENABLED));
}

TEST(ControlStates, InlineColorForms)
{
    struct tCase {
        const char* text;
        int result;
        std::vector<std::pair<tControlStatesMask, std::string>> items;
    };
    const tControlStatesMask pressed = stateOnBits(STATE_PRESSED);
    // Result 1 means the text was accepted, 2 that it was rejected. Items read before the bad one
    // have already reached the callback, so "pressed:#1;pushed:#2" gives 2 and still one item. A
    // leading minus stores 2 in the pair, and default has mask 0.
    const tCase cases[] = {
        { "#cs{pressed:?colorCheckboxCheckedPress;hovered:?colorCheckboxCheckedHovered;default:?colorCheckboxChecked}", 1,
            { { pressed, "?colorCheckboxCheckedPress" }, { stateOnBits(STATE_HOVERED), "?colorCheckboxCheckedHovered" },
                { 0, "?colorCheckboxChecked" } } },
        { "#cs{ pressed : #ff0000 ;\n default:#00ff00; }", 1, { { pressed, "#ff0000" }, { 0, "#00ff00" } } },
        { "#cs{-checked, hovered:#123}", 1,
            { { (tControlStatesMask(2) << 10) | (tControlStatesMask(1) << 28), "#123" } } },
        { "#cs{Down:#1}", 1, { { stateOnBits(STATE_CHECKED), "#1" } } },
        { "#cs{pushed:#ff0000;default:#000}", 2, {} },
        { "#cs{pressed:#1;pushed:#2}", 2, { { pressed, "#1" } } },
        { "#cs[pressed:#ff0000]", 2, {} },
        { "#ct{pressed:#ff0000}", 2, {} },
        { "#cs{}", 1, {} },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<tControlStatesMask, std::string>> items;
        EXPECT_EQ(c.result, parseInlineColorItems(c.text, [&](tControlStatesMask mask, const TAnsiString& value) {
            items.emplace_back(mask, value.c_str());
        }));
        EXPECT_EQ(c.items, items);
    }
}

TEST(EnumerationNames, OptionsEnumerationsAndAliases)
{
    tenumertecontainer names;
    names.add(0x100, "left", false);
    names.add(0x4, "center_vertical", false);
    names.add(0x4, "cv", true);
    names.add(0, "none", false);
    names.add(0x200, "RIGHT", false);
    names.add(0x200, "right", false); // replaces in place
    uint64_t value = 0;
    EXPECT_TRUE(names.calculateValue("left|CV", true, "gravity", &value));
    EXPECT_EQ(0x104u, value);
    // An unknown part is skipped as long as another part matches; with no match at all the call
    // fails.
    EXPECT_TRUE(names.calculateValue("left|bogus", true, "gravity", &value));
    EXPECT_EQ(0x100u, value);
    EXPECT_FALSE(names.calculateValue("bogus", true, "gravity", &value));
    // With options off the text is looked up whole, and "left|cv" is not a name.
    EXPECT_FALSE(names.calculateValue("left|cv", false, "gravity", &value));
    EXPECT_TRUE(names.calculateValue("Right", false, "gravity", &value));
    EXPECT_EQ(0x200u, value);
    // The alias cv is left out, and none appears because its value 0 has no bit that could be
    // missing from 0x104.
    EXPECT_STREQ("left|center_vertical|none", names.valueText(0x104, true).c_str());
    EXPECT_STREQ("right", names.valueText(0x200, false).c_str());
    EXPECT_STREQ("7", names.valueText(7, false).c_str());
    // Six adds leave five entries, as "right" took over the slot of "RIGHT".
    EXPECT_EQ(5u, names.entries().size());
}

namespace {

struct tCountingCreator : ComponentRegister::Creator {
    explicit tCountingCreator(int* destroyed) : m_destroyed(destroyed) {}
    ~tCountingCreator() override { ++*m_destroyed; }
    Component* create(ResContext*) override { return nullptr; }
    // Points at a local of the test, so the creator must be destroyed before that test returns.
    int* m_destroyed;
};

} // namespace

TEST(ComponentRegister, TagsIgnoreCaseAndReplaceDestroysTheOldCreator)
{
    int destroyed = 0;
    auto* first = new tCountingCreator(&destroyed);
    auto* second = new tCountingCreator(&destroyed);
    EXPECT_TRUE(ComponentRegister::registerCreator("TestTagView", first));
    EXPECT_EQ(first, ComponentRegister::findCreator("testtagview"));
    // False reports a replacement. The register owns its creators and has deleted first here, so
    // that pointer must not be used again.
    EXPECT_FALSE(ComponentRegister::registerCreator("TESTTAGVIEW", second));
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(second, ComponentRegister::findCreator("TestTagView"));
    ComponentRegister::unregisterCreator("testTagView");
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(nullptr, ComponentRegister::findCreator("TestTagView"));
}
