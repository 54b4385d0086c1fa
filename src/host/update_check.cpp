#include "host/update_check.h"

#include "core/app_version.h"
#include "core/service_address.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcUpdateCheck, "tarmelo.host.update")

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

void UpdateCheck::getVersionInfo(std::function<void(std::optional<VersionInfo>)> done) {
    const QString base = apiBaseUrl();
    const QUrl url(base + QLatin1String("/api/public/version"));
    if (base.isEmpty() || !url.isValid()) {
        qCDebug(lcUpdateCheck) << "no service address; no version check";
        QMetaObject::invokeMethod(
            this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299 || reply->error() != QNetworkReply::NoError) {
            qCDebug(lcUpdateCheck) << "version check failed:" << status << reply->errorString();
            done(std::nullopt);
            return;
        }
        std::optional<VersionInfo> info = parseVersionInfo(reply->readAll());
        if (!info)
            qCDebug(lcUpdateCheck) << "version answer holds no version";
        done(std::move(info));
    });
}

void UpdateCheck::runWhenShown(QWidget* window) {
    if (window->isVisible())
        run();
    else
        window->installEventFilter(this);
}

bool UpdateCheck::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        run();
    }
    return QObject::eventFilter(watched, event);
}

void UpdateCheck::run() {
    if (m_started)
        return;
    m_started = true;
    getVersionInfo([this](const std::optional<VersionInfo>& info) {
        if (info && compareVersions(info->latestVersion, QString::fromLatin1(appVersion)) > 0)
            Q_EMIT offered(*info);
        Q_EMIT finished();
    });
}

}  // namespace tarmelo
