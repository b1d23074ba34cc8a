/*
 * Routes both kinds of message box through one function, which hands the request to the installed
 * answerer or, when that is empty, shows the framework's modal box. The answerer is shared by the
 * whole process, so a replacement stays in force until the next call of setMessageBoxAnswerer.
 */
#include "yarv.compare/messageboxes.h"

#include "kelm/window/messagebox.h"
#include "zarn_common/mlog.h"
#include "zarn_common/twidestring.h"

namespace {

const char* const kTag = "yv.msgbox";

tmessageboxanswerer& answerer()
{
    static tmessageboxanswerer* current = new tmessageboxanswerer();
    return *current;
}

// The framework's box, modal over the main window; closed without a button
// it answers 0, so an OK/Cancel box counts that as no.
int showFrameworkBox(const tmessageboxrequest& request)
{
    const TWideString text(request.text ? request.text : u"");
    const TWideString caption(request.caption ? request.caption : u"");
    MLOG(MLOG_INFO, kTag, "message box:%s", text.toUtf8().c_str());
    auto* box = new kelm::TMessageBox();
    // This reference keeps the box alive until show has returned its answer.
    box->addRef();
    const uint64_t buttons = request.withCancel ? kelm::TMessageBox::kButtonsOkCancel : kelm::TMessageBox::kButtonsOk;
    const int answer = box->show(text, kelm::TMessageBox::kModal | buttons, nullptr, caption);
    box->release();
    // An OK box answers 1 however it was closed, even when show gave 0.
    return request.withCancel ? answer : 1;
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
    // Moving leaves the old slot in an unspecified state, so it must be assigned before it is used
    // again.
    tmessageboxanswerer previous = std::move(answerer());
    answerer() = std::move(replacement);
    return previous;
}
