#include "core/file_error.h"

#include <QtGlobal>

#include <cerrno>
#include <initializer_list>
#include <utility>

namespace tarmelo {

namespace {

struct Cause {
    int code;
    const char16_t* text;
};

// The error numbers a user can act on; everything else keeps the system's text alone.
#ifdef Q_OS_WIN
// Windows system error codes (winerror.h), as GetLastError() reports them.
constexpr Cause kCauses[] = {
    {5, u"没有写入权限"},              // ERROR_ACCESS_DENIED
    {19, u"磁盘处于写保护状态"},       // ERROR_WRITE_PROTECT
    {32, u"文件被占用"},               // ERROR_SHARING_VIOLATION
    {33, u"文件被占用"},               // ERROR_LOCK_VIOLATION
    {39, u"磁盘空间不足"},             // ERROR_HANDLE_DISK_FULL
    {112, u"磁盘空间不足"},            // ERROR_DISK_FULL
    {3, u"文件夹不存在"},              // ERROR_PATH_NOT_FOUND
    {206, u"文件名或路径太长"},        // ERROR_FILENAME_EXCED_RANGE
    {123, u"文件名含有不允许的字符"},  // ERROR_INVALID_NAME
};
#else
constexpr Cause kCauses[] = {
    {EACCES, u"没有写入权限"},   {EPERM, u"没有写入权限"},        {EROFS, u"磁盘是只读的"},
    {ENOSPC, u"磁盘空间不足"},   {EDQUOT, u"磁盘空间不足"},       {EFBIG, u"文件太大"},
    {ETXTBSY, u"文件被占用"},    {EBUSY, u"文件被占用"},          {ENOENT, u"文件夹不存在"},
    {ENOTDIR, u"文件夹不存在"},  {EISDIR, u"同名的文件夹已存在"}, {ENAMETOOLONG, u"文件名或路径太长"},
    {EMFILE, u"打开的文件太多"}, {ENFILE, u"打开的文件太多"},     {EIO, u"读写设备出错"},
};
#endif

}  // namespace

QString fileErrorCause(const QString& systemText, int systemError) {
    for (const Cause& cause : kCauses) {
        if (cause.code == systemError)
            return QString::fromUtf16(cause.text);
    }
    // Without the number, the text tells: Qt and the standard library build it from the number
    // the same way, in the same language, on this machine.
    const QString text = systemText.trimmed();
    if (text.isEmpty())
        return {};
    for (const Cause& cause : kCauses) {
        if (text.compare(qt_error_string(cause.code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(cause.text);
    }
    return {};
}

QString describeFileError(const QString& systemText, int systemError) {
    const QString cause = fileErrorCause(systemText, systemError);
    if (cause.isEmpty())
        return systemText;
    if (systemText.trimmed().isEmpty())
        return cause;
    return cause + QStringLiteral("（") + systemText.trimmed() + QStringLiteral("）");
}

}  // namespace tarmelo
