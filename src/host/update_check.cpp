/*
 * Asks the web service once per run for version information and emits an offer when the latest
 * version it reports is newer than the running one. run keeps to a single attempt through
 * m_started. runWhenShown defers that attempt to the window's first Show through an event filter.
 * getVersionInfo sends the request through OneShotGet and reports every kind of failure as no
 * answer.
 */
#include "host/update_check.h"

#include "core/app_version.h"
#include "core/service_address.h"
#include "host/one_shot_get.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcUpdateCheck, "tarmelo.host.update")

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {}

void UpdateCheck::getVersionInfo(std::function<void(std::optional<VersionInfo>)> done) {
    const QString base = apiBaseUrl();
    const QUrl url(base + QLatin1String("/api/public/version"));
    if (base.isEmpty() || !url.isValid()) {
        qCDebug(lcUpdateCheck) << "no service address; no version check";
        // Queued, so `done` runs after getVersionInfo has returned, just as it does on the network
        // path.
        QMetaObject::invokeMethod(
            this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // Sent once whatever the connection does: the question is asked once per start.
    auto* get = new OneShotGet(url, this);
    connect(get, &OneShotGet::finished, this, [get, done](int status, const QByteArray& body) {
        get->deleteLater();
        // Any status outside 2xx counts as failure, including 0, which OneShotGet uses for no
        // complete answer.
        if (status < 200 || status > 299) {
            qCDebug(lcUpdateCheck) << "version check failed, status" << status;
            done(std::nullopt);
            return;
        }
        std::optional<VersionInfo> info = parseVersionInfo(body);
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
        // The filter is removed first so later Show events no longer reach it; m_started guards
        // run as well.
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
        // An offer is made only for a strictly newer version. finished follows in every case,
        // after offered when there is one.
        if (info && compareVersions(info->latestVersion, QString::fromLatin1(appVersion)) > 0)
            Q_EMIT offered(*info);
        Q_EMIT finished();
    });
}

}  // namespace tarmelo
