// libFuzzer target: whatever bytes the web service answers with, reading them never fails
// badly, an offer always names a version, what an offer holds reads back the same when written
// out again, and comparing versions is an order (reflexive, antisymmetric, never outside -1..1).
#include "host/update_version.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

using namespace tarmelo;

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}

QByteArray written(const VersionInfo& info) {
    QJsonObject answer{{QStringLiteral("latest_version"), info.latestVersion},
                       {QStringLiteral("update_notes"), info.updateNotes},
                       {QStringLiteral("force_update"), info.forceUpdate}};
    if (info.updateUrl)
        answer.insert(QStringLiteral("update_url"), *info.updateUrl);
    if (info.updateSha256)
        answer.insert(QStringLiteral("update_sha256"), *info.updateSha256);
    return QJsonDocument(answer).toJson();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<VersionInfo> info = parseVersionInfo(body)) {
        check(!info->latestVersion.isEmpty());
        check(!info->updateUrl || !info->updateUrl->isEmpty());
        check(parseVersionInfo(written(*info)) == info);
        const int order = compareVersions(info->latestVersion, u"1.0.0");
        check(order >= -1 && order <= 1);
        check(compareVersions(u"1.0.0", info->latestVersion) == -order);
        check(compareVersions(info->latestVersion, info->latestVersion) == 0);
    }

    // The same bytes as two version texts, split where the first zero byte is.
    const qsizetype split = body.indexOf('\0');
    const QString a = QString::fromUtf8(split < 0 ? body : body.left(split));
    const QString b = QString::fromUtf8(split < 0 ? QByteArray() : body.mid(split + 1));
    const int ab = compareVersions(a, b);
    check(ab >= -1 && ab <= 1);
    check(compareVersions(b, a) == -ab);
    check(compareVersions(a, a) == 0);
    // A missing part counts as 0, so a trailing ".0" changes nothing.
    check(compareVersions(a + QLatin1String(".0"), a) == 0);
    return 0;
}
