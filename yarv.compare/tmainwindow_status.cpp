// The main window's status strip: the left text every operation reports
// through, the selection count on the right, the progress bar, and the
// selection status that keeps the tool bar's result buttons and the float
// buttons over the lists up to date.

#include "yarv.compare/tmainwindow.h"

#include "kelm/control/button.h"
#include "kelm/control/buttongroup.h"
#include "kelm/control/listview.h"
#include "kelm/control/progressbar.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/window/application.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "zarn_common/tautolock.h"

namespace {

// Opaque red, alpha in the top byte. showStatusText uses it for levels up to 3.
constexpr uint32_t kWarningColor = 0xFFFF0000;

void paintText(kelm::View* view, uint32_t argb)
{
    kelm::ColorStateList colors;
    colors.setColor(argb);
    view->setTextColor(colors);
}

void showView(kelm::View* view, bool shown)
{
    // A null view is skipped, so callers pass the result of boundView straight in, even for a name
    // that finds no view.
    if (view)
        view->setVisibility(shown ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
}

void enableView(kelm::View* view, bool enabled)
{
    if (view)
        view->setEnabled(enabled);
}

void putText(kelm::View* view, const char16_t* text)
{
    if (view)
        view->setText(TWideString(text));
}

// Messages are dispatched inside this call, so other handlers can run before the caller gets
// control back. Both callers make it their last step, once the label already holds its new text.
void pumpPending()
{
    // The text shows while long work goes on on the UI thread.
    if (kelm::Application* application = kelm::Application::instance())
        application->processPendingMessages();
}

} // namespace

uint32_t tmainwindow::weakTextColor()
{
    // Without a resource context the theme can't be asked, and an opaque mid grey takes its place.
    kelm::ResContext* context = getResContext();
    return context ? context->getThemeColor("colorFormForeWeak") : 0xFF808080;
}

// The level picks both the colour and the log type: 3 and below gives red text and type 1, 4 and
// above gives the weak colour and type 0. The log entry doesn't depend on the label, so it is
// written even when the label isn't found.
void tmainwindow::showStatusText(const TWideString& text, int level, bool addToOpLog)
{
    kelm::View* label = boundView("hintLable");
    if (level <= 3) {
        if (label)
            paintText(label, kWarningColor);
        if (addToOpLog)
            addOpLog(1, text);
    } else {
        if (addToOpLog)
            addOpLog(0, text);
        if (label)
            paintText(label, weakTextColor());
    }
    if (label)
        label->setText(text);
    pumpPending();
}

void tmainwindow::showStatusText(const char* ansiText, int level, bool addToOpLog)
{
    // A null pointer becomes an empty text, which clears the label.
    showStatusText(TWideString().fromAnsi(ansiText ? ansiText : ""), level, addToOpLog);
}

// Writes the same label as applySelectionStatus, so a text set here lasts only until the next
// selection update.
void tmainwindow::showRightStatusText(const char* ansiText)
{
    if (kelm::View* label = boundView("rightHintLable")) {
        paintText(label, weakTextColor());
        label->setText(TWideString().fromAnsi(ansiText ? ansiText : ""));
    }
    pumpPending();
}

void tmainwindow::beginProgress()
{
    showView(boundView("pb"), true);
}

void tmainwindow::setProgress(int position, int max, const char* ansiText)
{
    setProgress(position, max, TWideString().fromAnsi(ansiText ? ansiText : ""));
}

// Shows the bar itself, so a call to beginProgress beforehand is optional. Level 4 with logging
// off keeps frequent progress texts in the weak colour and out of the operation log.
void tmainwindow::setProgress(int position, int max, const TWideString& text)
{
    beginProgress();
    showStatusText(text, 4, false);
    // Looked up only after showStatusText has pumped messages, so no view pointer is held while
    // other handlers run.
    if (auto* bar = dynamic_cast<kelm::Progressbar*>(boundView("pb")))
        bar->setProgress(position, max);
}

// Hides only the bar; the last status text stays in the label.
void tmainwindow::endProgress()
{
    showView(boundView("pb"), false);
}

// An empty list gives an empty text, but a filled one reports its size even with nothing selected:
// 0 of 12 reads "已选择0行，一共12行". The casts match the int that %d expects from a variable argument
// list.
TWideString tmainwindow::pairSelectionText(int64_t selected, int64_t items)
{
    TWideString text;
    if (selected == 1)
        text.format(u"选中1行，一共%d行", static_cast<int>(items));
    else if (selected > 1 || items > 0)
        text.format(u"已选择%d行，一共%d行", static_cast<int>(selected), static_cast<int>(items));
    return text;
}

// Differs from the pair text at zero: with 0 checked of 40 files the result is empty, so the total
// shows only once something is checked.
TWideString tmainwindow::groupSelectionText(int64_t checked, int64_t total)
{
    TWideString text;
    if (checked == 1)
        text.format(u"选定1行，一共%d行", static_cast<int>(total));
    else if (checked > 1)
        text.format(u"已选择%d行，一共%d行", static_cast<int>(checked), static_cast<int>(total));
    return text;
}

int tmainwindow::currentPage()
{
    // The page group's own index: its "activeIndex" attribute keeps the
    // layout's value and does not follow the pages the tab bar shows.
    auto* pages = dynamic_cast<kelm::PageGroup*>(boundView("pagegroup"));
    const int index = pages ? pages->getActiveIndex() : -1;
    // A missing page group or a negative index counts as page 0, where applySelectionStatus hides
    // the result buttons.
    return index >= 0 ? index : 0;
}

tmainwindow::tselectionfacts tmainwindow::collectSelectionFacts()
{
    tselectionfacts facts;
    facts.page = currentPage();
    if (kelm::ListView* folders = listView("folderlistview"))
        facts.folderSelected = folders->getSelectIndexs().count();
    if (kelm::ListView* pairs = listView("filelistview")) {
        facts.pairItems = pairs->getItemsCount();
        // The selection is asked for only when the list has rows; an empty list counts as nothing
        // selected.
        facts.pairSelected = pairs->getItemsCount() > 0 ? pairs->getSelectIndexs().count() : 0;
        facts.pairHasCurrent = pairs->getSelectIndex() >= 0;
    }
    // The walk over all groups is made only while page 2 shows. On other pages the group figures
    // keep their initial values.
    if (facts.page == 2) {
        facts.groupChecked = findimages_thread::result_countCheckedGroupFiles();
        // Held until the end of this block, so the group count and the groups fetched by index
        // belong to one state, as long as writers take the same lock.
        tautolock guard(findimages_thread::result_lock());
        const int64_t groups = findimages_thread::result_getGroupCount();
        for (int64_t i = 0; i < groups; ++i) {
            // Null entries are skipped. The total counts files, not groups: groups of 3 and 5
            // members give 8.
            if (tvexogroup* group = findimages_thread::result_getGroupAt(i))
                facts.groupTotal += static_cast<int64_t>(group->members.size());
        }
    }
    return facts;
}

void tmainwindow::updateSelectionStatus()
{
    applySelectionStatus(collectSelectionFacts());
}

void tmainwindow::applySelectionStatus(const tselectionfacts& facts)
{
    // Stored before anything else, because updatePreviewPanels and the two float button methods
    // read m_facts and not the parameter.
    m_facts = facts;
    enableView(boundView("btnRemoveFolder"), facts.page == 0 && facts.folderSelected > 0);
    updatePreviewPanels();
    kelm::View* exchange = boundView("btnExchange");
    kelm::View* deleteButton = boundView("btnDelDupFile");
    kelm::View* assistant = boundView("btnSelectorAssist");
    // Stays empty on pages other than 1 and 2, which clears the right label below.
    TWideString right;
    // Pages 1 and 2 share the same three buttons, so each branch must set caption, drop menu,
    // visibility and enabled state again; whatever one branch leaves out would carry over from the
    // other page.
    if (facts.page == 1) {
        enableView(exchange, facts.pairHasCurrent);
        showView(exchange, true);
        putText(exchange, u"对换重复文件");
        showView(deleteButton, true);
        putText(deleteButton, u"删除重复文件");
        if (auto* button = dynamic_cast<kelm::Button*>(deleteButton))
            button->setDropView("filePopupMenu");
        enableView(deleteButton, facts.pairSelected > 0);
        enableView(assistant, facts.pairItems > 0);
        showView(assistant, true);
        right = pairSelectionText(facts.pairSelected, facts.pairItems);
    } else if (facts.page == 2) {
        enableView(exchange, facts.groupHasCurrent);
        showView(exchange, true);
        putText(exchange, u"对换预览");
        showView(deleteButton, true);
        putText(deleteButton, u"删除剔勾选定文件");
        if (auto* button = dynamic_cast<kelm::Button*>(deleteButton))
            button->setDropView("fileGroupResultOperationPopupMenu");
        showView(assistant, true);
        enableView(deleteButton, facts.groupChecked > 0);
        enableView(assistant, facts.groupTotal > 0);
        right = groupSelectionText(facts.groupChecked, facts.groupTotal);
    } else {
        showView(exchange, false);
        showView(deleteButton, false);
        showView(assistant, false);
    }
    if (kelm::View* label = boundView("rightHintLable")) {
        paintText(label, weakTextColor());
        label->setText(right);
    }
    // Only the float buttons of the page on show are refreshed. Both methods use the facts stored
    // above.
    if (facts.page == 1)
        updateResultFloatButtons();
    else if (facts.page == 2)
        updateGroupFloatButtons();
}

void tmainwindow::updatePreviewPanels()
{
    const bool current = m_facts.pairHasCurrent || m_facts.groupHasCurrent;
    const bool asked = !m_shownSrcFile.isEmpty() || !m_shownDupFile.isEmpty() || !m_previewSrcFile.isEmpty()
        || !m_previewDupFile.isEmpty();
    // The panels need a current row in either list and at least one file name, shown or requested.
    // Otherwise they become GHOST, not the HIDDEN that showView uses.
    const int visibility = current && asked ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_GHOST;
    for (const char* name : { "srcViewPanel", "dupViewPanel" }) {
        if (kelm::View* panel = boundView(name))
            panel->setVisibility(visibility);
    }
    // The line between them goes with them.
    if (kelm::View* divider = findViewByName("previewDivider", true))
        divider->setVisibility(visibility);
}

bool tmainwindow::isOver(kelm::View* panel)
{
    // With no hovered view the answer is yes, even for a null panel, so the float buttons don't
    // depend on hovering then. Otherwise the hovered view must be the panel itself or lie inside
    // it.
    if (getHoverViewId() <= 0)
        return true;
    kelm::View* hover = getHoverView();
    return panel && hover && (hover == panel || hover->isDescendantOf(panel));
}

void tmainwindow::updateResultFloatButtons()
{
    const bool shown = m_facts.pairItems > 0 && isOver(boundView("resultPanel"));
    showView(boundView("selAllBtn"), shown);
    showView(boundView("deSelBtn"), shown);
    kelm::View* showSelected = boundView("showSelBtn");
    showView(showSelected, shown);
    // The caption names what a click would switch to: "显示全部" while only checked rows are listed.
    // It is refreshed only while the button is visible.
    if (shown)
        putText(showSelected, m_showCheckedOnly ? u"显示全部" : u"显示选中");
}

void tmainwindow::updateGroupFloatButtons()
{
    const bool shown = m_facts.groupTotal > 0 && isOver(boundView("resultGroupPanel"));
    showView(boundView("selAllBtnGroup"), shown);
    showView(boundView("deSelBtnGroup"), shown);
    // This method only hides the button; a true value of shown leaves its visibility as it was.
    if (!shown)
        showView(boundView("showSelBtnGroup"), false);
}
