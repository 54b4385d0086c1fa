#pragma once

#include <QString>

#include <optional>

namespace tarmelo {

// The built-in address of our web service, fixed when the program is built (empty until there is
// one): the update check and the AI model download both fall back to it.
QString defaultApiBaseUrl();

// The stored setting `api_base_url` from the per-user settings store, read fresh on every call so
// a change counts from the next request. Absent or empty means `defaultApiBaseUrl()`.
QString apiBaseUrl();

// The stored setting alone, empty when there is none (the default not filled in).
QString storedApiBaseUrl();

// Stores `address` as `api_base_url`; an empty one removes the setting. Written only by the "AI 模型"
// dialog after the service has answered.
void storeApiBaseUrl(const QString& address);

// `text` without surrounding white space and trailing "/", as the setting keeps it.
QString normalisedServiceAddress(const QString& text);

// Why `address` cannot be the service address, or none: it must be an absolute https address, or
// http to this machine only (a loopback address or "localhost"), since the model files and the
// installer it leads to are run by the program.
std::optional<QString> serviceAddressFault(const QString& address);

}  // namespace tarmelo
