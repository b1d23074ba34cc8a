// The result lists over a fixture model: texts, the selection kept across
// reloads, reloads of a hidden page, sorting by header clicks.

#include "resultsfixture.h"
#include "vexolib/search/findimages_thread.h"
#include "yarv.compare/resulttexts.h"

namespace apptest {
namespace {

using resultfixtures::addPair;
using resultfixtures::pairTexts;

class resultLists : public resultsTest {
protected:
    void addPairs(int count)
    {
        for (int i = 0; i < count; ++i)
            addPair("/l/" + std::to_string(i) + ".jpg", "/l/" + std::to_string(i) + "d.jpg", 999 - i);
    }
    std::vector<int> checkedRows()
    {
        std::vector<int> rows;
        tautolock guard(findimages_thread::result_lock());
        for (int i = 0; tvexopair* pair = findimages_thread::result_getPairAtNoLock(i); ++i)
            if (pair->checked)
                rows.push_back(i);
        return rows;
    }
    void dropLastPairs(int count)
    {
        tautolock guard(findimages_thread::result_lock());
        std::vector<tvexopair*>& pairs = resultModel().pairs;
        for (int i = 0; i < count; ++i) {
            resultModel().pairKeys.erase(pairKey(*pairs.back()));
            delete pairs.back();
            pairs.pop_back();
        }
    }
};

TEST_F(resultLists, KeepSelectionClampsTheOldCurrentRow)
{
    addPairs(5);
    window->doReloadResultList(true, false, 1);
    // Without an old row the first one is chosen.
    EXPECT_EQ(std::vector<int>({ 0 }), checkedRows());
    EXPECT_EQ(0, window->pairs()->getSelectIndex());
    window->pairs()->setSelectIndex(4, true);
    window->updateSelectedFileItemDatas();
    // The selected pair goes: the row at the old index, clamped, is chosen.
    {
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_getPairAtNoLock(4)->checked = 0;
    }
    dropLastPairs(2);
    window->doReloadResultList(true, false, 1);
    EXPECT_EQ(3, window->pairs()->getItemsCount());
    EXPECT_EQ(std::vector<int>({ 2 }), checkedRows());
    EXPECT_EQ(2, window->pairs()->getSelectIndex());
    // Without keepSelection nothing is chosen.
    {
        tautolock guard(findimages_thread::result_lock());
        findimages_thread::result_getPairAtNoLock(2)->checked = 0;
    }
    window->doReloadResultList(false, false, 1);
    EXPECT_TRUE(checkedRows().empty());
    // An empty view selects nothing.
    resultfixtures::resetResults();
    window->doReloadResultList(true, false, 1);
    EXPECT_EQ(0, window->pairs()->getItemsCount());
    EXPECT_EQ(-1, window->pairs()->getSelectIndex());
}

TEST_F(resultLists, AReloadOfAHiddenPageOnlyMarksItDirty)
{
    addPairs(3);
    window->page = 2;
    window->doReloadResultList(true, false, 1);
    EXPECT_TRUE(window->isPairListDirty());
    EXPECT_EQ(0, window->pairs()->getItemsCount());
    window->page = 1;
    window->onPageChanged();
    EXPECT_FALSE(window->isPairListDirty());
    EXPECT_EQ(3, window->pairs()->getItemsCount());
    EXPECT_EQ(std::vector<int>({ 0 }), checkedRows());
    // Back again without a pending reload: the rows stay as they are.
    addPairs(4);
    window->onPageChanged();
    EXPECT_EQ(3, window->pairs()->getItemsCount());
}

TEST_F(resultLists, HeaderClicksSortThePairs)
{
    addPair("/s/b.jpg", "/s/y.jpg", 900);
    addPair("/s/a.jpg", "/s/z.jpg", 950);
    addPair("/s/c.jpg", "/s/x.jpg", 920);
    const struct {
        int64_t column, orderAsc;
        std::vector<std::string> order;
    } cases[] = {
        // The first click on 相似度 (showing its indicator) reports false:
        // from low to high; the second from high to low.
        { 2, 0, { "/s/b.jpg|/s/y.jpg", "/s/c.jpg|/s/x.jpg", "/s/a.jpg|/s/z.jpg" } },
        { 2, 1, { "/s/a.jpg|/s/z.jpg", "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg" } },
        { 0, 1, { "/s/a.jpg|/s/z.jpg", "/s/b.jpg|/s/y.jpg", "/s/c.jpg|/s/x.jpg" } },
        { 0, 0, { "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg", "/s/a.jpg|/s/z.jpg" } },
        { 1, 1, { "/s/c.jpg|/s/x.jpg", "/s/b.jpg|/s/y.jpg", "/s/a.jpg|/s/z.jpg" } },
    };
    for (const auto& c : cases) {
        window->onResultListSort(window->pairs(), c.column, c.orderAsc);
        EXPECT_EQ(c.order, pairTexts()) << c.column << "," << c.orderAsc;
        EXPECT_EQ(3, window->pairs()->getItemsCount());
    }
}

TEST_F(resultLists, RowsShowPathsAndSimilarity)
{
    addPair("/r/a.jpg", "/r/b.jpg", 1001);
    window->doReloadResultList(true, false, 1);
    window->pairs()->setSize(800, 400);
    port->pumpUntilIdle();
    kelm::View* row = window->pairs()->getItemView(0);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(std::string("/r/a.jpg"), std::string(row->findViewByName("sfilename", true)->getText().toUtf8().c_str()));
    EXPECT_EQ(std::string("/r/b.jpg"), std::string(row->findViewByName("dfilename", true)->getText().toUtf8().c_str()));
    EXPECT_EQ(std::string("100*"), std::string(row->findViewByName("svalue", true)->getText().toUtf8().c_str()));
    EXPECT_EQ("lvi0", std::string(row->getName().c_str()));
}

} // namespace
} // namespace apptest
