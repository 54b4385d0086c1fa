#pragma once

#include <QFontMetrics>
#include <QString>

namespace tarmelo {

// `text` within `width` pixels: whole when it fits; otherwise cut at the last word boundary that
// leaves room for "…" ("边境 (Border crossing)" → "边境 …"), never inside a word or a bracket;
// only a first word too long by itself is cut mid-word.
QString fitText(const QString& text, const QFontMetrics& metrics, int width);

// A catalogue label ("楷体 KaiTi (中华传统楷书)") within `width`: whole when it fits, else its
// name without the bracketed description ("楷体 KaiTi"), else that name cut as fitText does.
QString fitLabel(const QString& label, const QFontMetrics& metrics, int width);

}  // namespace tarmelo
