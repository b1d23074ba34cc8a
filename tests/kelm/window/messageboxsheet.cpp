// Message boxes (one, two and three buttons, a countdown, a long Chinese
// text, a box without buttons) drawn in theme.default and in a dark theme on
// the headless port, side by side in one PNG for a person to look at.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "gk/bitmap.h"
#include "kelm/port/null/platformport_null.h"
#include "kelm/port/null/platformwindow_null.h"
#include "kelm/resource/resources.h"
#include "kelm/core/style.h"
#include "kelm/window/application.h"
#include "kelm/window/messagebox.h"

using namespace kelm;

namespace {

struct tSheetBox {
    const char16_t* title;
    const char16_t* text;
    uint64_t flags;
};

// Each entry becomes one row of the sheet, and the sheet's height follows from their number. The
// countdown entry combines a button set with five seconds on button 1.
const tSheetBox kBoxes[] = {
    { u"提示", u"操作已完成。", TMessageBox::kButtonsOk },
    { u"确认", u"确认删除选定的 3 个文件吗？", TMessageBox::kButtonsOkCancel },
    { u"保存", u"文件已修改，是否保存？", TMessageBox::kButtonsYesNoCancel },
    { u"倒计时", u"程序将在几秒后继续。", TMessageBox::kButtonsOk | TMessageBox::countdownFlags(5, 1) },
    { u"", u"正在进行查找比较中，请稍等再重试！有操作还没完成，确认退出程序吗? 结果列表为空，没有什么可以导出的！"
           u"将把选定的 3 个重复文件移动到指定的文件夹下，原来位置的文件将不再保留。",
        TMessageBox::kButtonsOk },
    { u"请稍候", u"正在加载数据……", TMessageBox::kButtonsNone },
};

// Copies a box's presented pixels into the sheet at (x, y).
void paste(gk::Bitmap& sheet, const gk::Bitmap& box, int x, int y)
{
    // Pending drawing has to reach the pixel memory before it is copied from there.
    box.flushPixels();
    for (int row = 0; row < box.height() && y + row < sheet.height(); ++row) {
        // Clips at the sheet's right and bottom edges, not at the cell's, and expects x and y not
        // to be negative. At x 1110 in a sheet 2200 wide, at most 1090 pixels of a row are copied.
        const int width = std::min(box.width(), sheet.width() - x);
        if (width <= 0)
            return;
        // Four bytes per pixel; each bitmap steps by its own rowBytes, as the two widths differ.
        std::memcpy(sheet.getPixels() + static_cast<size_t>(y + row) * sheet.rowBytes() + static_cast<size_t>(x) * 4,
            box.getPixels() + static_cast<size_t>(row) * box.rowBytes(), static_cast<size_t>(width) * 4);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "kelm_messageboxes.png";
    PlatformPort_Null* port = PlatformPort_Null::instance();
    // The port must be in place before the first Application and its windows are created.
    PlatformPort::setInstance(port);
    const char* themes[] = { "@kelm:style/theme.default", "@kelm:style/theme.black" };
    const int cellWidth = 1100;
    const int cellHeight = 330;
    const int count = static_cast<int>(sizeof(kBoxes) / sizeof(kBoxes[0]));
    // One column per theme and one row per box: 2200 by 1980 for six boxes.
    gk::Bitmap sheet(cellWidth * 2, cellHeight * count);
    if (!sheet.allocPixels())
        return 1;
    sheet.eraseColor(static_cast<gk::Color>(0xFF808080));
    for (int t = 0; t < 2; ++t) {
        // The theme belongs to the application, so each column gets a new one, deleted before the
        // next begins.
        auto* app = new Application(themes[t]);
        port->pumpUntilIdle();
        auto* owner = new Window();
        owner->setSize(1200, 800);
        owner->show();
        port->pumpUntilIdle();
        for (int i = 0; i < count; ++i) {
            auto* box = new TMessageBox();
            box->addRef();
            box->show(kBoxes[i].text, kBoxes[i].flags, nullptr, kBoxes[i].title);
            port->pumpUntilIdle();
            // Ticked by hand and pumped again, so that the countdown's label is drawn before the
            // pixels are taken.
            box->countdownTick();
            port->pumpUntilIdle();
            auto* platform = static_cast<PlatformWindow_Null*>(box->getPlatformWindow());
            // The third box in the second theme lands at (1110, 670). Without a platform window
            // the cell stays grey.
            if (platform)
                paste(sheet, platform->getScreenPixels(), t * cellWidth + 10, i * cellHeight + 10);
            box->close(true);
            box->release();
            port->pumpUntilIdle();
        }
        owner->close(true);
        // Lets the closing of the owner finish before its application is deleted.
        port->pumpUntilIdle();
        delete app;
    }
    if (!gk::writePng(sheet, path))
        return 1;
    printf("wrote %s\n", path);
    PlatformPort::setInstance(nullptr);
    return 0;
}
