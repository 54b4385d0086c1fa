#pragma once

#include <QString>

namespace tarmelo {

// The built-in address of our web service, fixed when the program is built (empty until there is
// one): the update check and the AI model download both fall back to it.
QString defaultApiBaseUrl();

// The stored setting `api_base_url` from the per-user settings store, read fresh on every call so
// a change made outside the program counts from the next request. The program never writes it.
// Absent or empty means `defaultApiBaseUrl()`.
QString apiBaseUrl();

}  // namespace tarmelo
