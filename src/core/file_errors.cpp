/*
 * Turns a Qt or C library error string into a Chinese reason for the user by matching it against a
 * table of untranslated system phrases, and falls back to the string itself when none matches.
 */
#include "core/file_errors.h"

#include <QStringList>

#include <array>

namespace tarmelo {

QString fileErrorText(const QString& errorString) {
    struct Cause {
        const char* system;  // as Qt or the C library puts it, untranslated
        const char* text;
    };
    static constexpr std::array kCauses{
        Cause{"No space left on device", "磁盘空间不足"},
        Cause{"Disk quota exceeded", "磁盘配额已用完"},
        Cause{"File too large", "文件过大，超出文件系统的限制"},
        Cause{"Permission denied", "没有写入权限"},
        Cause{"Operation not permitted", "没有写入权限"},
        Cause{"Read-only file system", "磁盘为只读"},
        Cause{"No such file or directory", "文件夹不存在"},
        Cause{"Not a directory", "路径中有同名文件挡住了文件夹"},
        Cause{"Is a directory", "目标是一个文件夹"},
        Cause{"Too many open files", "打开的文件过多"},
        Cause{"Input/output error", "磁盘读写出错"},
        Cause{"File name too long", "文件名过长"},
        Cause{"Unknown error", "未知错误"},
    };
    // The first row whose phrase appears anywhere in the string wins, ignoring case, so a longer
    // message that contains the phrase still matches.
    for (const Cause& cause : kCauses)
        if (errorString.contains(QLatin1String(cause.system), Qt::CaseInsensitive))
            return QString::fromUtf8(cause.text);
    // An empty string gets the same text as the "Unknown error" row; any other unmatched text
    // comes back unchanged.
    return errorString.isEmpty() ? QStringLiteral("未知错误") : errorString;
}

}  // namespace tarmelo
