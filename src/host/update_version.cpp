/*
 * Compares dotted version strings and turns the version service's JSON answer into a VersionInfo.
 * compareVersions splits both strings at the dots, reads each part with partNumber and lets the
 * first part that differs decide. Numbers stay as digit strings, so no length overflows.
 */
#include "host/update_version.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarmelo {

namespace {

// A version part's number, kept as its digits so any length compares exactly.
struct PartNumber {
    bool negative = false;
    QStringView digits;  // without leading zeros; empty for 0

    // Sign decides first, then the count of digits (there are no leading zeros), then the digits
    // themselves; for negatives the order flips. For example, "-12" against "-3" gives the same
    // sign, two digits beat one, and flipping gives -1.
    int compare(const PartNumber& other) const {
        // "-0", "+0" and "0" all have empty digits and so count as equal.
        const int sign = digits.isEmpty() ? 0 : (negative ? -1 : 1);
        const int otherSign = other.digits.isEmpty() ? 0 : (other.negative ? -1 : 1);
        if (sign != otherSign)
            return sign < otherSign ? -1 : 1;
        int magnitude = 0;
        if (digits.size() != other.digits.size())
            magnitude = digits.size() < other.digits.size() ? -1 : 1;
        else if (const int c = digits.compare(other.digits); c != 0)
            magnitude = c < 0 ? -1 : 1;
        return sign < 0 ? -magnitude : magnitude;
    }
};

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// For example, " 007rc1" gives "7" and "rc1" gives empty digits, that is 0.
PartNumber partNumber(QStringView part) {
    qsizetype i = 0;
    while (i < part.size() && (part[i].isSpace() || part[i] == QChar::ByteOrderMark))
        ++i;
    PartNumber n;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-'))
        n.negative = part[i++] == u'-';
    while (i < part.size() && part[i] == u'0')
        ++i;
    const qsizetype first = i;
    while (i < part.size() && isAsciiDigit(part[i]))
        ++i;
    // The digits are a view into the caller's text, so they must not outlive it.
    n.digits = part.sliced(first, i - first);
    return n;
}

}  // namespace

int compareVersions(QStringView a, QStringView b) {
    const QList<QStringView> left = a.split(u'.');
    const QList<QStringView> right = b.split(u'.');
    // A side with fewer parts counts as 0 there, so "1.2" equals "1.2.0", and "1.10" is newer than
    // "1.9" because "10" has more digits.
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const PartNumber x = i < left.size() ? partNumber(left[i]) : PartNumber{};
        const PartNumber y = i < right.size() ? partNumber(right[i]) : PartNumber{};
        if (const int c = x.compare(y); c != 0)
            return c;
    }
    return 0;
}

std::optional<VersionInfo> parseVersionInfo(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject answer = document.object();
    const QJsonValue latest = answer.value(QLatin1String("latest_version"));
    if (!latest.isString() || latest.toString().isEmpty())
        return std::nullopt;

    VersionInfo info;
    info.latestVersion = latest.toString();
    if (const QJsonValue url = answer.value(QLatin1String("update_url")); url.isString() && !url.toString().isEmpty())
        info.updateUrl = url.toString();
    // Notes that are absent or not text come out empty.
    info.updateNotes = answer.value(QLatin1String("update_notes")).toString();
    // Only a real `true` forces: a forced offer cannot be left, so a stray value must not trap the user.
    info.forceUpdate = answer.value(QLatin1String("force_update")).toBool(false);
    // Any present, non-null value keeps the field set; a non-text one becomes an empty string.
    if (const QJsonValue sha = answer.value(QLatin1String("update_sha256")); !sha.isUndefined() && !sha.isNull())
        info.updateSha256 = sha.toString();
    return info;
}

}  // namespace tarmelo
