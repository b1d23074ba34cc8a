/*
 * Implements the message record's copying and the timed run of a runner. Each message owns its
 * text through a private duplicate, while the runner pointer is merely passed along and is never
 * freed here.
 */
#include "kelm/view/message.h"

#include <chrono>
#include <cstring>

namespace kelm {

namespace {

char* duplicate(const char* text)
{
    // Null stays null and an empty text becomes a one-byte copy, so the two remain
    // distinguishable.
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

Message::Message(uint32_t messageId, int64_t p0, int64_t p1) : id(messageId)
{
    params[0] = p0;
    params[1] = p1;
}

Message::Message(tMessageRunner* runnable, const char* tag) : id(MSG_RUNNABLE), runner(runnable), text(duplicate(tag)) {}

Message::Message(const Message& other)
    : id(other.id), winId(other.winId), viewId(other.viewId), flags(other.flags), runner(other.runner),
      text(duplicate(other.text))
{
    memcpy(params, other.params, sizeof(params));
}

Message& Message::operator=(const Message& other)
{
    if (this == &other)
        return *this;
    id = other.id;
    winId = other.winId;
    viewId = other.viewId;
    flags = other.flags;
    memcpy(params, other.params, sizeof(params));
    runner = other.runner;
    setText(other.text);
    return *this;
}

Message::~Message()
{
    delete[] text;
}

void Message::setText(const char* newText)
{
    // Copying before the delete keeps setText(text) on the message's own text valid.
    char* copy = duplicate(newText);
    delete[] text;
    text = copy;
}

int runMessageRunner(tMessageRunner* runner)
{
    // The steady clock is immune to changes of the system time; a null runner just measures about
    // 0.
    const auto start = std::chrono::steady_clock::now();
    if (runner)
        runner->invoke();
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace kelm
