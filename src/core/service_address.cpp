#include "core/service_address.h"

#include <QSettings>

namespace tarmelo {

QString defaultApiBaseUrl() { return QStringLiteral(TARMELO_DEFAULT_API_BASE_URL); }

QString apiBaseUrl() {
    const QString stored = QSettings().value(QStringLiteral("api_base_url")).toString();
    return stored.isEmpty() ? defaultApiBaseUrl() : stored;
}

}  // namespace tarmelo
