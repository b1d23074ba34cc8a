#include "gk/fontaliases.h"

#include <fontconfig/fontconfig.h>
#include <string>

#include "zarn_common/mlog.h"

#define TAG "gk.text...."

namespace gk {

namespace {

// Simplified and traditional Chinese, Japanese and Korean system faces of
// Windows, by their local and their English names.
const char* const kWindowsCjkFaces[] = {
    "微软雅黑", "Microsoft YaHei", "Microsoft YaHei UI", "宋体", "SimSun", "新宋体", "NSimSun",
    "黑体", "SimHei", "楷体", "KaiTi", "仿宋", "FangSong", "等线", "DengXian",
    "微軟正黑體", "Microsoft JhengHei", "新細明體", "PMingLiU", "細明體", "MingLiU",
    "メイリオ", "Meiryo", "ＭＳ ゴシック", "MS Gothic", "ＭＳ Ｐゴシック", "MS PGothic", "Yu Gothic",
    "맑은 고딕", "Malgun Gothic", "굴림", "Gulim", nullptr,
};

const char* const kCjkFaces[] = {
    "Noto Sans CJK SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "DejaVu Sans",
};

std::string aliasesXml()
{
    std::string prefer;
    for (const char* family : kCjkFaces)
        prefer += std::string("<family>") + family + "</family>";
    // Strong binding: the chosen face must beat fontconfig's language rules,
    // as a face that exists by that name would.
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
    for (const char* const* name = kWindowsCjkFaces; *name; ++name)
        xml += std::string("<alias binding=\"strong\"><family>") + *name + "</family><prefer>" + prefer
            + "</prefer></alias>";
    return xml + "</fontconfig>";
}

} // namespace

const char* const* aliasedFaceNames()
{
    return kWindowsCjkFaces;
}

bool installFontAliases()
{
    static const bool installed = [] {
        if (!FcInit()) {
            MLOG_E(TAG, "fontconfig did not start");
            return false;
        }
        const std::string xml = aliasesXml();
        if (!FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.c_str()),
                                            FcTrue)) {
            MLOG_E(TAG, "fontconfig refused the CJK face aliases");
            return false;
        }
        return true;
    }();
    return installed;
}

} // namespace gk
