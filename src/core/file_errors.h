#pragma once

#include <QString>

namespace tarmelo {

// The reason a file could not be written or read, in words for the user: the common causes
// (a full disk, no permission, a missing or read-only folder) in Chinese, anything else as the
// system put it. Takes QFileDevice::errorString(), whether Qt's translations are loaded or not.
QString fileErrorText(const QString& errorString);

}  // namespace tarmelo
