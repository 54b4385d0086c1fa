#pragma once

#include <QString>

namespace tarmelo {

// Why a file could not be written or read, in the user's words: "没有写入权限", "磁盘空间不足",
// "文件被占用" … `systemText` is the system's own description (QFile::errorString(), strerror);
// `systemError`, when the caller still has it, is the error number (errno, or GetLastError() on
// Windows). Empty when the cause is none of the known ones.
QString fileErrorCause(const QString& systemText, int systemError = 0);

// The text a message shows: the cause first, the system's text after it as a detail
// ("没有写入权限（Operation not permitted）"); the system's text alone when the cause is unknown.
QString describeFileError(const QString& systemText, int systemError = 0);

}  // namespace tarmelo
