// The result lists: the pair list "filelistview" and the group list
// "filegrouplistview", filled from the result model under the result lock,
// their rows bound, their selection mirrored into the result records (the
// set the file operations and the CSV export act on), sorting and double
// clicks. Rows hold no data of their own: every change of the result model
// is followed by doReloadResultList.

#include "yarv.compare/tmainwindow.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "kelm/control/button.h"
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/listviewheader.h"
#include "kelm/control/textview.h"
#include "kelm/core/classid.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/resource/component.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/resources.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/resource/xmlresource.h"
#include "kelm/view/tnotifyparams.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/resulttexts.h"
#include "yarv.compare/tappsettings.h"
#include "yarv.compare/thumbnails.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tfileutils.h"

namespace {

// Shows the pairs and groups of matching files in two list views and keeps them in step with the
// shared result records. initResultViews installs the callbacks first; from then on the pair list
// asks for a record pointer per index and binds that record's paths, similarity and thumbnails to
// a recycled or new row. doReloadResultList is the entry point after a model change: it works
// under the result lock, then updates the preview once the lock is released. Selection lives in
// two places, the list and each record's checked flag, and is copied in both directions. A pair
// list that is not on screen is only marked dirty, and onPageChanged catches up.
const char* const kTag = "yarv.mainwin";

// Row and thumbnail sizes of both lists, in dp.
constexpr int kRowHeightDp = 58;
// Kept 2 dp below the row height, so a thumbnail does not fill the whole row. At density 1.5 the
// row is 87 pixels high and the thumbnail edge is 84.
constexpr int kThumbEdgeDp = 56;

int dp(int value)
{
    // The cast cuts the fraction off instead of rounding: 58 dp at density 1.25 is 72.5 and
    // becomes 72 pixels.
    return static_cast<int>(value * kelm::DisplayMetrics::instance().density);
}

kelm::View* childNamed(kelm::View* row, const char* name)
{
    // A null row gives null, so the helpers built on this lookup need no check of their own.
    return row ? row->findViewByName(name, true) : nullptr;
}

kelm::TextView* thumbView(kelm::View* row, const char* name)
{
    kelm::View* view = childNamed(row, name);
    // The cast to TextView is unchecked, so the class test must come first. A missing view and one
    // of another class both give null, and callers skip that thumbnail.
    return view && view->isKindOf(kelm::CLASSID_TEXTVIEW) ? static_cast<kelm::TextView*>(view) : nullptr;
}

void setChildText(kelm::View* row, const char* name, const TWideString& text)
{
    if (kelm::View* view = childNamed(row, name))
        view->setText(text);
}

// Which side a double click on a row opens: the name or thumbnail cell of a
// side, found from the view under the pointer up to the row.
int sideUnderPointer(kelm::View* hit, kelm::View* row)
{
    // A click usually lands on a child deep inside a cell, so the walk climbs through the parents
    // until a known cell name turns up. It stops at the row itself and returns -1 there, as it
    // does for a null hit, and the caller then does nothing.
    for (kelm::View* view = hit; view && view != row; view = view->getParent()) {
        const TAnsiString& name = view->getName();
        if (name == "sfilename" || name == "sfilethumb")
            return 0;
        if (name == "dfilename" || name == "dfilethumb")
            return 1;
    }
    return -1;
}

} // namespace

// Builds one row from a layout in the package resources, or returns null when the layout cannot be
// loaded or its root is not a View. The parsed tree is cached by layout name and shared by later
// rows; the map is allocated once and never deleted.
kelm::View* tmainwindow::inflateResultRow(const char* layout, kelm::ResContext* context)
{
    // Parsed once: rows are made while scrolling.
    static std::map<std::string, std::unique_ptr<kelm::XmlNode>>* parsed
        = new std::map<std::string, std::unique_ptr<kelm::XmlNode>>();
    // operator[] creates an empty entry for a new name. The entry is filled only after a
    // successful parse, so a layout that failed is tried again on the next call.
    std::unique_ptr<kelm::XmlNode>& root = (*parsed)[layout];
    if (!root) {
        // The resources of the given context come first, and the application's own serve as
        // fallback when there is no context or it has none.
        kelm::Resources* package
            = context && context->getResources() ? context->getResources() : kelm::Resources::appResources();
        const tdatabuffer bytes = package ? package->getResourceData(layout) : tdatabuffer();
        const TAnsiString text(reinterpret_cast<const char*>(bytes.data), static_cast<int>(bytes.length));
        auto node = std::make_unique<kelm::XmlNode>();
        if (bytes.length <= 0 || !kelm::parseResourceXmlText(text.c_str(), text.length(), kTag, *node)
            || !node->getNode()) {
            MLOG(MLOG_ERROR, kTag, "load xml failed:%s", layout);
            return nullptr;
        }
        root = std::move(node);
    }
    kelm::Component* made = kelm::Component::createComponent(root.get(), context, nullptr);
    // The static_cast below is valid only for a View, so another kind of component is given up
    // here through an addRef and release pair and null is returned.
    if (made && !made->isKindOf(kelm::CLASSID_VIEW)) {
        made->addRef();
        made->release();
        return nullptr;
    }
    return static_cast<kelm::View*>(made);
}

// Creates the thumbnail store on first use, with the edge converted to pixels at that moment. The
// refresh callback is set before anyone can request a picture through the returned reference, so
// finished pictures reach onThumbnailsFinished.
tlistthumbnails& tmainwindow::thumbnails()
{
    if (!m_thumbnails) {
        m_thumbnails.reset(new tlistthumbnails(getId(), dp(kThumbEdgeDp)));
        m_thumbnails->setOnRefresh([this](const std::vector<TWideString>& finished) { onThumbnailsFinished(finished); });
    }
    return *m_thumbnails;
}

// Passes finished paths to the previews first, whatever page is shown, then redraws just the
// affected rows of the visible list. On pages other than the two result pages there is no list to
// update and it returns.
void tmainwindow::onThumbnailsFinished(const std::vector<TWideString>& finished)
{
    onThumbnailsFinishedForPreviews(finished);
    // Only the rows of the list shown that show one of the pictures; a page
    // rebinds its rows when it shows again.
    auto arrived = [&finished](const TWideString& path) {
        return std::find(finished.begin(), finished.end(), path) != finished.end();
    };
    const int page = currentPage();
    kelm::ListView* list = page == PAGE_PAIRS ? pairList() : page == PAGE_GROUPS ? groupList() : nullptr;
    if (!list)
        return;
    auto* groups = page == PAGE_GROUPS ? dynamic_cast<kelm::GroupListView*>(list) : nullptr;
    const int first = std::max(0, list->getFirstVisibleIndex());
    // Starts at the first visible row and ends at the first index without a row view, so the cost
    // depends on the rows on screen and not on the length of the list.
    for (int i = first; i < list->getItemsCount() && list->getItemView(i); ++i) {
        bool shows = false;
        if (groups) {
            // A list index in the group list can stand for something other than a member, in which
            // case item is negative and the row is skipped. The lock covers fetching the member
            // and comparing its path, and is released before updateItem runs.
            const kelm::GroupListView::tLocated at = groups->locate(i);
            tautolock guard(findimages_thread::result_lock());
            const tvexopair* member
                = at.item >= 0 ? findimages_thread::result_getGroupMember(at.group, at.item) : nullptr;
            shows = member && arrived(member->original.path);
        } else {
            const auto* pair = static_cast<const tvexopair*>(list->getItemData(i));
            shows = pair && (arrived(pair->original.path) || arrived(pair->duplicate.path));
        }
        if (shows)
            list->updateItem(i);
    }
}

// Connects both lists, the popup menu and the delete button to this window. Each view is looked up
// by name and skipped when the layout lacks it, so a reduced layout still starts up.
void tmainwindow::initResultViews()
{
    kelm::ListView* list = pairList();
    if (list) {
        list->setItemHeight(dp(kRowHeightDp));
        // The rows come from the callable, which names them.
        list->setItemModel("");
        list->setOnCreateItemView([](kelm::ListView* owner, int index) -> kelm::View* {
            kelm::View* row = inflateResultRow("resultListViewItem.xml", owner->getResContext());
            if (row)
                row->setName(TAnsiString().format("lvi%d", index).c_str());
            return row;
        });
        // The item data is the address of a result record, not a copy. The bind, selection and
        // current-file methods cast it back to tvexopair, so this callable must keep returning
        // that type.
        list->setOnGetItemData([](kelm::ListView*, int index) -> void* {
            return findimages_thread::result_getPairAt(index);
        });
        list->setOnBindItemView(
            [this](kelm::ListView*, kelm::View* row, int index, kelm::tBindItemType) { bindResultItemView(row, index); });
        // Passes the current index read from the list, not the callback's own argument, to the
        // preview.
        list->setOnDidSelectChanged([this](kelm::ListView* owner, int) { showPairPreview(owner->getSelectIndex(), true); });
        // The point of the double click picks the cell.
        list->registerNotify("vdc",
            [this](kelm::View*, int64_t param) {
                // The notification carries its parameters as an integer that holds a pointer;
                // auxValue is the row index, and x and y are relative to the list.
                if (const auto* click = reinterpret_cast<const kelm::tClickNotifyParams*>(param))
                    onResultListDoubleClickAt(static_cast<int>(click->auxValue), click->x, click->y);
            },
            "mainwin");
        list->setOnPopupMenuBeforeCallback(
            [this](kelm::View& owner, kelm::View& menu, const kelm::PointInt&) {
                return onResultListPopupMenuBefore(owner, menu);
            });
        if (kelm::ListViewHeader* header = list->getHeader())
            header->setOnColumnClick([this](kelm::View* owner, int64_t column, int64_t orderAsc) {
                onResultListSort(static_cast<kelm::ListView*>(owner), column, orderAsc);
            });
        setEmptyHints();
    }
    initGroupListView();
    if (kelm::View* groups = groupList())
        groups->setOnPopupMenuBeforeCallback([this](kelm::View& owner, kelm::View& menu, const kelm::PointInt&) {
            return onResultListPopupMenuBefore(owner, menu);
        });
    if (auto* menu = dynamic_cast<kelm::PopupMenu*>(boundView("filePopupMenu")))
        menu->setOnShowBefore([this](kelm::PopupMenu* shown, const kelm::PointInt&) {
            return shown && onFilePopupMenuShowBefore(*shown);
        });
    if (auto* button = dynamic_cast<kelm::Button*>(boundView("btnDelDupFile")))
        button->setOnDropViewBeforeCallback(
            [this](kelm::View&, kelm::View& dropView) { return onDeleteButtonDropViewBefore(dropView); });
    initPreviews();
}

namespace {

void setMenuItemShown(kelm::View& menu, const char* item, bool visible, bool enable)
{
    auto* popup = dynamic_cast<kelm::PopupMenu*>(&menu);
    const int index = popup ? popup->getItemIndex(item) : -1;
    // getItemIndex gives a negative index for an unknown item, and a view that is not a PopupMenu
    // is treated the same way, so such menus stay untouched.
    if (index < 0)
        return;
    popup->setItemVisible(index, visible);
    popup->setItemEnable(index, enable);
}

} // namespace

bool tmainwindow::onFilePopupMenuShowBefore(kelm::View& menu)
{
    auto* popup = dynamic_cast<kelm::PopupMenu*>(&menu);
    const int index = popup ? popup->getItemIndex("itemDelSrc") : -1;
    kelm::ListView* list = pairList();
    // "itemDelSrc" needs a current pair to act on, so it is enabled only while the pair list has a
    // current row. This is evaluated anew each time the menu is about to show.
    if (index >= 0)
        popup->setItemEnable(index, list && list->getSelectIndex() >= 0);
    return false;
}

bool tmainwindow::onResultListPopupMenuBefore(kelm::View& list, kelm::View& menu)
{
    auto* owner = dynamic_cast<kelm::ListView*>(&list);
    // An empty list has nothing for the menu to act on, so true is returned to suppress it; false
    // lets it appear.
    if (!owner || owner->getItemsCount() <= 0) {
        MLOG(6, kTag, "listview is empty,ignore popupmenu show.");
        return true;
    }
    // The delete button hides "itemDelDup" when it drops the same menu object. Opening from the
    // pair list must therefore show the item again, or it would stay hidden after the button was
    // used once.
    if (owner == pairList())
        setMenuItemShown(menu, "itemDelDup", true, true);
    return false;
}

bool tmainwindow::onDeleteButtonDropViewBefore(kelm::View& dropView)
{
    // Applies only on the pair page and only to "filePopupMenu", compared by address. Other drop
    // views are left as they are.
    if (currentPage() == PAGE_PAIRS && &dropView == boundView("filePopupMenu"))
        setMenuItemShown(dropView, "itemDelDup", false, true);
    return false;
}

void tmainwindow::onResultListDoubleClickAt(int index, int x, int y)
{
    kelm::ListView* list = pairList();
    kelm::View* row = list ? list->getItemView(index) : nullptr;
    if (!row)
        return;
    // The click point is relative to the list, while findDeepestViewAtPoint works inside the row,
    // so it has to be converted first. Without that, clicks on rows further down would miss their
    // cells.
    const kelm::PointInt at = row->mapPointFromAncestor(list, kelm::PointInt { x, y });
    onResultItemDoubleClick(row, index, row->findDeepestViewAtPoint(at.x, at.y));
}

void tmainwindow::setEmptyHints()
{
    // The hint quotes the caption that the compare button has at this moment. With the caption
    // “开始查找” the list reads 请点击 “开始查找” 按钮。 A later caption change does not alter the hint until
    // this is called again.
    TWideString button;
    if (kelm::View* compare = boundView("btnCompare"))
        button = compare->getText();
    TWideString hint(u"请点击 “");
    hint += button;
    hint += u"” 按钮。";
    if (kelm::ListView* list = pairList())
        list->setEmptyHint(hint);
    if (kelm::ListView* groups = groupList())
        groups->setEmptyHint(hint);
}

// Brings the lists in line with the result model. Bit 1 of flags selects the pair list and bit 2
// the group list, so 3 reloads both. keepSelection asks for a row to be selected even if no record
// is checked; refreshPreview forces the preview to be rebuilt.
void tmainwindow::doReloadResultList(bool keepSelection, bool refreshPreview, int flags)
{
    MLOG_SCOPE(5, kTag, "tmainwindow::doReloadResultList()");
    // The current rows are read before anything is reloaded, because setting the new item count
    // and selection can change them.
    const tgrouprow oldGroupRow = currentGroupRow();
    int64_t oldCurrent = -1;
    kelm::ListView* list = pairList();
    if (flags & 1) {
        oldCurrent = list ? list->getSelectIndex() : -1;
        tautolock guard(findimages_thread::result_lock());
        // If the checked-only filter is on but no longer matches a record, it is switched off in
        // both the model and the window, so the reload below fills the list from the unfiltered
        // results instead of showing nothing.
        if (m_showCheckedOnly && findimages_thread::result_getPairList(1)->empty()) {
            findimages_thread::result_setShowCheckedOnly(false);
            m_showCheckedOnly = false;
        }
    }
    bool pairSelectionChanged = false;
    bool pairCountChanged = false;
    int newCurrent = -1;
    bool groupSelectionChanged = false;
    tgrouprow newGroupRow;
    {
        // One lock spans both reloads, so the two lists reflect the same state of the results. The
        // reload methods use the unlocked accessors and rely on this lock being held. Previews
        // follow after the block.
        tautolock guard(findimages_thread::result_lock());
        if (flags & 1)
            reloadResultListView(keepSelection, oldCurrent, pairSelectionChanged, pairCountChanged, newCurrent);
        if (flags & 2)
            reloadResultGroupListView_unlock(keepSelection, oldGroupRow, groupSelectionChanged, newGroupRow);
    }
    const int page = currentPage();
    // Only the page on screen may drive the preview. newCurrent is set just when the reload had to
    // choose a row itself; otherwise the list's own current row is used.
    if (page == PAGE_PAIRS && (flags & 1)) {
        if (refreshPreview || pairSelectionChanged)
            showPairPreview(newCurrent >= 0 ? newCurrent : (list ? list->getSelectIndex() : -1), false);
        else if (pairCountChanged)
            updateSelectionStatus();
    }
    if (page == PAGE_GROUPS && (flags & 2)) {
        if (refreshPreview || groupSelectionChanged) {
            const tgrouprow shown = newGroupRow.group >= 0 ? newGroupRow : currentGroupRow();
            onGroupItemSelected(shown.group, shown.item, false);
        } else {
            updateSelectionStatus();
        }
    }
}

// Refills the pair list from the filtered view. The caller must hold the result lock, as the
// vector and its records are used directly. The three output values are reset first, so they are
// defined on the early return too.
void tmainwindow::reloadResultListView(bool keepSelection, int64_t oldCurrent, bool& selectionStateChanged,
    bool& countChanged, int& newCurrent)
{
    selectionStateChanged = false;
    countChanged = false;
    newCurrent = -1;
    kelm::ListView* list = pairList();
    // A hidden list is not touched; the dirty flag makes onPageChanged run the reload when the
    // page is shown.
    if (currentPage() != PAGE_PAIRS || !list) {
        m_pairListDirty = true;
        return;
    }
    m_pairListDirty = false;
    const std::vector<tvexopair*>* view = findimages_thread::result_getPairList(1);
    const int count = view ? static_cast<int>(view->size()) : 0;
    countChanged = count != list->getItemsCount();
    // Flag 4: the first visible row keeps its place while results stream in.
    list->setItemsCount(count, 4);
    kelm::TIndexList selected;
    // The selection is rebuilt from the checked flags and not from old row numbers. The flag
    // travels with its record, so the right pairs stay selected after sorting, filtering or
    // removal.
    for (int i = 0; i < count; ++i) {
        const tvexopair* pair = findimages_thread::result_getPairAtNoLock(i);
        if (pair && pair->checked)
            selected.add(i);
    }
    // With nothing checked, the old row number is reused and limited to the list: with 5 rows, an
    // old index of 7 becomes 4, and -1 becomes 0. The record is checked as well, so that list and
    // flags agree.
    if (keepSelection && selected.isEmpty() && count > 0) {
        int64_t index = oldCurrent < 0 ? 0 : oldCurrent;
        if (index > count - 1)
            index = count - 1;
        newCurrent = static_cast<int>(index);
        if (tvexopair* pair = findimages_thread::result_getPairAtNoLock(index))
            pair->checked = 1;
        selected.add(index);
    }
    // Compares only whether something was selected before and is selected now, not which row it
    // is: going from none to one counts as a change, moving from row 7 to row 4 does not.
    selectionStateChanged = !selected.isEmpty() != (oldCurrent >= 0);
    list->setSelectIndexs(selected);
}

void tmainwindow::bindResultItemView(kelm::View* row, int index)
{
    kelm::ListView* list = pairList();
    const tvexopair* pair = list ? static_cast<const tvexopair*>(list->getItemData(index)) : nullptr;
    // Without a record or a row there is nothing to bind, so the row is left as it is.
    if (!pair || !row)
        return;
    kelm::TextView* source = thumbView(row, "sfilethumb");
    if (source) {
        // With thumbMiddle both thumbnails meet in the middle of the row.
        source->setAlign(tappsettings::instance()->thumbMiddle() ? 0x200 : 0x100);
        setthumbItem(thumbnails(), source, pair->original.width, pair->original.height, pair->original.path);
    }
    if (kelm::TextView* duplicate = thumbView(row, "dfilethumb"))
        setthumbItem(thumbnails(), duplicate, pair->duplicate.width, pair->duplicate.height, pair->duplicate.path);
    setChildText(row, "sfilename", pair->original.path);
    setChildText(row, "dfilename", pair->duplicate.path);
    setChildText(row, "svalue", similarityText(pair->similarity));
}

// Clears the checked flag of each record reachable through the list's rows.
// updateSelectedFileItemDatas calls it with the result lock held.
void tmainwindow::clearResultListSelection()
{
    kelm::ListView* list = pairList();
    if (!list)
        return;
    const int count = list->getItemsCount();
    for (int i = 0; i < count; ++i) {
        if (tvexopair* pair = static_cast<tvexopair*>(list->getItemData(i)))
            pair->checked = 0;
        else
            ZASSERT_AT("tmainwindow::clearResultListSelection");
    }
}

// Copies the list's selection into the records. All flags are cleared first, so rows that were
// deselected do not stay checked. If the list reports no selected rows but has a current one, that
// row counts as selected.
void tmainwindow::updateSelectedFileItemDatas()
{
    kelm::ListView* list = pairList();
    if (!list)
        return;
    tautolock guard(findimages_thread::result_lock());
    clearResultListSelection();
    kelm::TIndexList selected = list->getSelectIndexs();
    if (selected.isEmpty() && list->getSelectIndex() >= 0)
        selected.add(list->getSelectIndex());
    for (int i = 0; i < selected.count(); ++i)
        if (tvexopair* pair = static_cast<tvexopair*>(list->getItemData(static_cast<int>(selected.at(i)))))
            pair->checked = 1;
}

void tmainwindow::onResultListSort(kelm::ListView*, int64_t column, int64_t orderAsc)
{
    {
        tautolock guard(findimages_thread::result_lock());
        // Similarity reads the other way round: "ascending" shows the most
        // similar pairs first.
        const bool ascending = column == 2 ? orderAsc == 0 : orderAsc != 0;
        int key = 0;
        bool current = false;
        findimages_thread::result_getPairOrder(&key, &current);
        // Sorting is skipped when the model already has this key and direction. The reload
        // afterwards runs either way, outside the block, since it takes the lock itself.
        if (column != key || ascending != current)
            findimages_thread::result_sortPairs(static_cast<int>(column), ascending);
    }
    doReloadResultList(false, false, 3);
}

void tmainwindow::onResultItemDoubleClick(kelm::View* row, int index, kelm::View* hit)
{
    const tvexopair* pair = findimages_thread::result_getPairAt(index);
    if (!pair)
        return;
    const int side = sideUnderPointer(hit, row);
    if (side == 0)
        tfileutils::openInExplorer(pair->original.path.c_str());
    else if (side == 1)
        tfileutils::openInExplorer(pair->duplicate.path.c_str());
}

// Brings the newly shown page up to date and gives its list the focus. A dirty list is reloaded in
// full. A list that is not dirty still gets its preview and rows refreshed, because thumbnails
// that finished while it was hidden were not drawn.
void tmainwindow::onPageChanged()
{
    const int page = currentPage();
    if (page == PAGE_PAIRS) {
        if (kelm::ListView* list = pairList())
            setFocusView(list);
        if (m_pairListDirty) {
            doReloadResultList(true, false, 1);
        } else {
            kelm::ListView* list = pairList();
            showPairPreview(list ? list->getSelectIndex() : -1, false);
            if (list)
                list->updateItems(false);
        }
    } else if (page == PAGE_GROUPS) {
        if (kelm::ListView* groups = groupList())
            setFocusView(groups);
        if (m_groupListDirty) {
            doReloadResultList(true, false, 2);
        } else {
            const tgrouprow row = currentGroupRow();
            onGroupItemSelected(row.group, row.item, false);
            if (kelm::ListView* groups = groupList())
                groups->updateItems(false);
        }
    } else if (page == PAGE_LOGS) {
        kelm::View* logs = boundView("loglistview");
        if (logs && logs->isKindOf(kelm::CLASSID_LISTVIEW))
            static_cast<kelm::ListView*>(logs)->updateItems(false);
    }
    updateSelectionStatus();
}

// Returns the path of the current member on the group page, or the original side of the current
// pair on other pages. Without a current file the result is empty. The group branch returns a
// string made while the lock is held, so the caller never touches the record.
TWideString tmainwindow::getCurrentFile()
{
    if (currentPage() == PAGE_GROUPS) {
        const tgrouprow row = currentGroupRow();
        if (row.group < 0 || row.item < 0)
            return TWideString();
        tautolock guard(findimages_thread::result_lock());
        const tvexopair* member = findimages_thread::result_getGroupMember(row.group, row.item);
        return member ? member->original.path : TWideString();
    }
    kelm::ListView* list = pairList();
    const int current = list ? list->getSelectIndex() : -1;
    const tvexopair* pair = current >= 0 ? static_cast<const tvexopair*>(list->getItemData(current)) : nullptr;
    return pair ? pair->original.path : TWideString();
}

// Reads the pair list whatever page is shown, as only a pair has a duplicate side. The result is
// empty without a current row.
TWideString tmainwindow::getCurrentDupFile()
{
    kelm::ListView* list = pairList();
    const int current = list ? list->getSelectIndex() : -1;
    const tvexopair* pair = current >= 0 ? static_cast<const tvexopair*>(list->getItemData(current)) : nullptr;
    return pair ? pair->duplicate.path : TWideString();
}
