#pragma once

#include "host/update_version.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tarmelo {

// The once-per-run question to the web service whether a newer version exists. Every failure
// is silent: the answer is then simply no offer.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr);

    // Asks base address + "/api/public/version" (the setting read now), once, without retry;
    // `done` gets the answer, or none for any failure, on this object's thread. With no base
    // address at all nothing is sent.
    void getVersionInfo(std::function<void(std::optional<VersionInfo>)> done);

    // Runs the check when `window` is first shown (at once when it already is). Later shows do
    // nothing: the check happens once per run.
    void runWhenShown(QWidget* window);
    void run();

Q_SIGNALS:
    // A newer version than the running one.
    void offered(const tarmelo::VersionInfo& info);
    // The check is over, with or without an offer.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_started = false;
};

}  // namespace tarmelo
