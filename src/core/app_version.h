#pragma once

namespace tarmelo {

// The program's version, shown in the footer and the about dialog and compared by the update check.
inline constexpr char appVersion[] = "1.0.0";

}  // namespace tarmelo
