/*
 * Reads, stores and checks the service base address kept under one key in the per-user QSettings
 * store. Each read goes to QSettings again, and an empty stored value falls back to the build-time
 * default. normalisedServiceAddress trims typed text before serviceAddressFault checks it, and
 * that check takes only http or https with a host and no user info, query or fragment, and plain
 * http only to a loopback host.
 */
#include "core/service_address.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

namespace tarmelo {

namespace {
const QString kKey = QStringLiteral("api_base_url");

// This machine by name or address: "localhost", 127.x.x.x, or ::1 (QUrl writes IPv6 compressed).
bool isLoopbackHost(const QString& host) {
    // Only these two spellings are matched by name; shorthand forms such as "127.1" fail the
    // four-part test below.
    if (host == u"localhost" || host == u"::1")
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.size() > 3)
            return false;
    }
    return parts[0].toInt() == 127;
}

}  // namespace

QString defaultApiBaseUrl() { return QStringLiteral(TARMELO_DEFAULT_API_BASE_URL); }

QString storedApiBaseUrl() { return QSettings().value(kKey).toString(); }

QString apiBaseUrl() {
    const QString stored = storedApiBaseUrl();
    return stored.isEmpty() ? defaultApiBaseUrl() : stored;
}

void storeApiBaseUrl(const QString& address) {
    QSettings settings;
    if (address.isEmpty())
        settings.remove(kKey);
    else
        settings.setValue(kKey, address);
    settings.sync();
}

QString normalisedServiceAddress(const QString& text) {
    QString address = text.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

std::optional<QString> serviceAddressFault(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // StrictMode makes QUrl refuse malformed text, which then fails isValid here and gets the
    // first message.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return QStringLiteral("请输入完整的服务地址，例如 https://example.com");
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("服务地址不能带用户名、查询参数或 #");
    if (scheme == u"http") {
        if (!isLoopbackHost(url.host().toLower()))
            return QStringLiteral("http 地址只能指向本机（127.0.0.1 或 localhost），其他服务请用 https");
    }
    return std::nullopt;
}

}  // namespace tarmelo
