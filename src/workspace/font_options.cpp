/*
 * Supplies the fixed list of font choices for the map's text drop-downs, each pairing a label
 * shown to the user with a CSS-style family list. The list is built once, on the first call, and
 * every later call returns that same object.
 */
#include "workspace/font_options.h"

namespace tarmelo {

// Returns a reference to a function-local static, so callers may keep it for the program's
// lifetime. C++ guarantees its one-time initialisation even when first calls race on different
// threads.
const QList<FontOption>& fontOptions() {
    // The values are CSS-style family lists: quoted names keep their quotes, and the generic
    // family at the end is the last resort.
    static const QList<FontOption> options{
        {QStringLiteral("Oswald (窄体·货运经典)"), QStringLiteral("Oswald, sans-serif")},
        {QStringLiteral("Trebuchet MS (圆润游戏无衬线)"), QStringLiteral("\"Trebuchet MS\", sans-serif")},
        {QStringLiteral("Impact (粗黑·重型卡车)"), QStringLiteral("Impact, \"Arial Black\", sans-serif")},
        {QStringLiteral("Century Gothic (几何现代)"), QStringLiteral("\"Century Gothic\", sans-serif")},
        {QStringLiteral("Inter (科技极简)"), QStringLiteral("Inter, sans-serif")},
        {QStringLiteral("Arial (标准通用)"), QStringLiteral("Arial, Helvetica, sans-serif")},
        {QStringLiteral("Tahoma (紧凑易读)"), QStringLiteral("Tahoma, sans-serif")},
        {QStringLiteral("Verdana (清晰平滑)"), QStringLiteral("Verdana, sans-serif")},
        {QStringLiteral("Georgia (古典雕刻衬线)"), QStringLiteral("Georgia, serif")},
        {QStringLiteral("Times New Roman (经典报刊衬线)"), QStringLiteral("\"Times New Roman\", serif")},
        {QStringLiteral("Consolas (代码等宽)"), QStringLiteral("Consolas, monospace")},
        {QStringLiteral("微软雅黑 (现代质感黑体)"),
         QStringLiteral("\"Microsoft YaHei\", \"Lantinghei SC\", sans-serif")},
        {QStringLiteral("华文细黑 (纤细高雅黑体)"), QStringLiteral("STHeiti, \"STXihei\", sans-serif")},
        {QStringLiteral("黑体 SimHei (重实古朴黑体)"), QStringLiteral("SimHei, \"Microsoft YaHei\", sans-serif")},
        {QStringLiteral("楷体 KaiTi (中华传统楷书)"), QStringLiteral("KaiTi, \"STKaiti\", serif")},
        {QStringLiteral("华文行楷 (飘逸动感行书)"), QStringLiteral("\"STXingkai\", \"STKaiti\", serif")},
        {QStringLiteral("隶书 LiSu (古穆宽扁隶书)"), QStringLiteral("LiSu, \"SimSun\", serif")},
        {QStringLiteral("幼圆 YouYuan (圆润温和圆体)"), QStringLiteral("YouYuan, sans-serif")},
        {QStringLiteral("宋体 SimSun (经典印刷宋体)"), QStringLiteral("SimSun, \"Songti SC\", serif")},
        {QStringLiteral("仿宋 FangSong (清爽精细工笔)"), QStringLiteral("FangSong, \"STFangsong\", serif")},
    };
    // The order here is the order shown. Only the value is stored in the settings, so a label can
    // be reworded freely, but a changed value no longer equals what earlier settings hold.
    return options;
}

}  // namespace tarmelo
