#include "yarv.compare/messageboxes.h"

#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "yv.msgbox";

tmessageboxanswerer& answerer()
{
    static tmessageboxanswerer* current = new tmessageboxanswerer();
    return *current;
}

// The framework's message box window is not part of the build yet: the text
// goes to the log and the box answers as if its first button was pressed.
int showFrameworkBox(const tmessageboxrequest& request)
{
    const TWideString text(request.text ? request.text : u"");
    MLOG(MLOG_WARNING, kTag, "message box:%s", text.toUtf8().c_str());
    return 1;
}

int ask(const tmessageboxrequest& request)
{
    return answerer() ? answerer()(request) : showFrameworkBox(request);
}

} // namespace

int showOkMessageBox(kelm::Window* owner, const char16_t* text, const char16_t* caption)
{
    return ask({ owner, text, caption, false });
}

int showOkCancelMessageBox(kelm::Window* owner, const char16_t* text, const char16_t* caption)
{
    return ask({ owner, text, caption, true });
}

tmessageboxanswerer setMessageBoxAnswerer(tmessageboxanswerer replacement)
{
    tmessageboxanswerer previous = std::move(answerer());
    answerer() = std::move(replacement);
    return previous;
}
