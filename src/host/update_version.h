#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarmelo {

// What the web service says about the newest version, as far as an offer needs it.
struct VersionInfo {
    QString latestVersion;             // never empty
    std::optional<QString> updateUrl;  // absent when the service named no usable address
    QString updateNotes;
    bool forceUpdate = false;
    // The installer's SHA-256 as the service sent it; absent when it sent none. A value that is
    // not 64 hex digits is kept as it came, so the download refuses it rather than skipping the check.
    std::optional<QString> updateSha256;

    bool operator==(const VersionInfo&) const = default;
};

// 1 when `a` is newer, -1 when `b` is newer, 0 when equal. Each dotted part counts by its leading
// digits (after white space and a sign), a part without any as 0, a missing part as 0.
int compareVersions(QStringView a, QStringView b);

// The version answer's body as an offer candidate: none unless it is a JSON object whose
// `latest_version` is non-empty text. Keys of another type than their own count as absent.
std::optional<VersionInfo> parseVersionInfo(const QByteArray& body);

}  // namespace tarmelo
