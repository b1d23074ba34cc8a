#pragma once
// The rename dialog (changeFileNameDialog.xml): the user picks how the new
// names of the selected pairs' files are made from the other file of each
// pair, sees the name the first selected pair would get, and confirms. The
// names are made by renamedFilePath; the renaming itself is the main
// window's (tmainwindow_rename.cpp). UI thread only.

#include <functional>

#include "kelm/window/dialog.h"
#include "zarn_common/twidestring.h"
#include "zarn_common/twidestrings.h"

namespace kelm {
class ButtonGroup;
}

// The rule chosen in the dialog.
struct tfilenameparams {
    // 0: the other file's name; 1: a folder name of the other file + "-" +
    // the file's own name; 2: a folder name of the other file + "-" + the
    // other file's name.
    int option { 0 };
    // The level box's number minus 1: 0 names the other file's parent
    // folder, 1 its grandparent; below 0 names no folder (the other file's
    // own name stands in).
    int folderLevel { 0 };
};

// The new full path of `file` (it stays in its folder) by the rule, made
// from `other`, the other file of its pair. Only '/' separates folders: a
// Linux file name may hold '\' and ':'.
TWideString renamedFilePath(const TWideString& file, const TWideString& other, const tfilenameparams& params);
// The file name part of renamedFilePath.
TWideString renamedFileName(const TWideString& file, const TWideString& other, const tfilenameparams& params);
// The name of the ancestor folder of `path` that `folderLevel` names (see
// tfilenameparams), or the last name of `path` when the level is below 0.
TWideString folderNameAtLevel(const TWideString& path, int folderLevel);

class tchangefilenamedlg : public kelm::Dialog {
public:
    // Given the rule, the new file name of the first selected pair.
    using tgenerator = std::function<TWideString(const tfilenameparams& params)>;

    // mode 1: the originals are renamed; 0: the duplicates. Loads the layout
    // and sets the texts of the mode.
    explicit tchangefilenamedlg(int mode);
    ~tchangefilenamedlg() override;

    const char* className() const override { return "tchangefilenamedlg"; }

    // Shows the dialog modally; answers the tag of the button that ended it
    // (1 OK, 3 cancel) or 0 when it was closed otherwise.
    int doModal(tgenerator generator);
    // Reads the rule from the views into m_params and answers it.
    const tfilenameparams& getFileNameParams();
    // The rule as read when OK was pressed (or last read).
    const tfilenameparams& fileNameParams() const { return m_params; }
    // Refreshes the preview line "新文件名:..." from the generator.
    void updateNewNameText();
    // Captions for "btn1" and "btn2" instead of "确定" and "取消".
    void setButtonCaptions(const TWideStrings& captions) { m_buttonCaptions = captions; }
    // -1 until a bottom button ends the dialog, then 1, 2 or 3.
    int clickedButton() const { return m_clickedButton; }
    int mode() const { return m_mode; }

    bool onBtnClick(kelm::View* view, const char* name, const kelm::PointInt& point, int64_t auxValue,
        uint32_t keyFlags) override;
    void onCreate() override;

private:
    // The level box of the panel of an option (1 or 2).
    kelm::View* levelEdit(int option) const;
    kelm::View* view(const char* name) const;
    void prepareButtons();

    int m_mode { 0 };
    int m_initialOption { 0 };
    tfilenameparams m_params;
    tgenerator m_generator;
    TWideStrings m_buttonCaptions;
    int m_clickedButton { -1 };
    kelm::ButtonGroup* m_options { nullptr };
};
