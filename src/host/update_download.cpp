#include "host/update_download.h"

#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcUpdateDownload, "tarmelo.host.update")

namespace {

const QString kFallbackName = QStringLiteral("update_installer.exe");

// What the reply holds in memory before it waits for us to write it out.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;
// Hops before a redirect chain counts as a loop.
constexpr int kMaxRedirects = 10;

// Windows opens a device, not a file, for these names, whatever follows the first dot.
bool isDeviceName(const QString& name) {
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList plain = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(base))
        return true;
    const bool digit =
        base.size() == 4 && ((base[3] >= u'0' && base[3] <= u'9') || QStringView(u"¹²³").contains(base[3]));
    return digit && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")));
}

// The reason phrases registered for HTTP's status codes (the IANA status code registry).
struct StatusPhrase {
    int code;
    const char* phrase;
};
constexpr StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

const char* reasonPhrase(int status) {
    const auto* it = std::find_if(std::begin(kStatusPhrases), std::end(kStatusPhrases),
                                  [status](const StatusPhrase& p) { return p.code == status; });
    return it == std::end(kStatusPhrases) ? nullptr : it->phrase;
}

}  // namespace

QString installerFileName(const QString& url) {
    QString name = url.mid(url.lastIndexOf(u'/') + 1);
    if (const qsizetype query = name.indexOf(u'?'); query >= 0)
        name.truncate(query);
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u':')
        || isDeviceName(name))
        return kFallbackName;
    return name;
}

QString downloadStatusError(int status) {
    const char* phrase = reasonPhrase(status);
    return QStringLiteral("下载失败: HTTP %1 %2")
        .arg(status)
        .arg(phrase ? QLatin1String(phrase) : QLatin1String("<unknown status code>"));
}

quint32 downloadPercent(quint64 downloaded, quint64 total) {
    if (total == 0)
        return 0;
    const double percent = double(downloaded) / double(total) * 100.0;
    return quint32(std::clamp(percent, 0.0, 4294967295.0));
}

InstallerCommand installerCommand(const QString& path) {
    if (path.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive))
        return {QStringLiteral("msiexec"), {QStringLiteral("/i"), path}};
    return {path, {}};
}

QByteArray normalisedSha256(const QString& text) {
    if (text.size() != 64)
        return {};
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return {};
    return text.toLatin1().toLower();
}

UpdateDownload::UpdateDownload(const QUrl& url, const QString& fileName, const QByteArray& expectedSha256,
                               quint64 sizeLimit)
    : m_url(url), m_fileName(fileName), m_expectedSha256(expectedSha256), m_sizeLimit(sizeLimit) {}

UpdateDownload::~UpdateDownload() = default;

void UpdateDownload::start() {
    // Built here so it belongs to the worker thread. Qt's defaults: certificates checked against
    // the system's roots, no time-out. Redirects are followed here (see follow()).
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    request(m_url);
}

void UpdateDownload::request(const QUrl& url) {
    m_reply = m_network->get(QNetworkRequest(url));
    // The body streams to the file; the reply keeps only this much waiting in memory.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::take);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::complete);
}

// A redirect, relative or not, is followed to an https address only.
bool UpdateDownload::follow() {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    if (!status.isValid() || (code != 301 && code != 302 && code != 303 && code != 307 && code != 308))
        return false;
    // The raw header: Qt's parsed one takes only absolute addresses.
    const QUrl location = QUrl::fromEncoded(m_reply->rawHeader("Location"));
    if (!location.isValid())
        return false;
    const QUrl next = m_reply->url().resolved(location);
    if (next.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("下载失败：更新地址被转到了不安全的地址"));
        return true;
    }
    if (++m_redirects > kMaxRedirects) {
        fail(QStringLiteral("下载失败：更新地址的转向过多"));
        return true;
    }
    m_reply->disconnect(this);
    m_reply->deleteLater();
    request(next);
    return true;
}

// The status decides before any file exists; a good answer gets a new private folder, so no file
// or link that someone else put in the shared temporary folder can be written through.
bool UpdateDownload::accept() {
    if (m_accepted)
        return true;
    if (follow())
        return false;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        fail(m_reply->errorString());
        return false;
    }
    if (const int code = status.toInt(); code < 200 || code > 299) {
        fail(downloadStatusError(code));
        return false;
    }
    if (const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader); length.isValid())
        m_total = quint64(std::max<qint64>(0, length.toLongLong()));
    m_limit = m_total > 0 ? m_total : m_sizeLimit;

    QTemporaryDir folder(QDir::tempPath() + QLatin1String("/tarmelo-update-XXXXXX"));
    if (!folder.isValid()) {
        fail(folder.errorString());
        return false;
    }
    folder.setAutoRemove(false);
    m_folder = folder.path();
    m_file.setFileName(QDir(m_folder).filePath(m_fileName));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(m_file.errorString());
        return false;
    }
    m_accepted = true;
    return true;
}

void UpdateDownload::take() {
    if (m_done || !accept())
        return;
    const QByteArray chunk = m_reply->read(kReadBufferBytes);
    if (chunk.isEmpty())
        return;
    if (m_downloaded + quint64(chunk.size()) > m_limit) {
        tooLarge();
        return;
    }
    if (m_file.write(chunk) != chunk.size()) {
        fail(m_file.errorString());
        return;
    }
    m_hash.addData(chunk);
    m_downloaded += quint64(chunk.size());
    Q_EMIT progress(m_downloaded, m_total, downloadPercent(m_downloaded, m_total));
    // What the buffer still holds comes with the next chunk, without waiting for more to arrive.
    if (m_reply->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &UpdateDownload::take, Qt::QueuedConnection);
}

// Past its limit the body is no installer of ours: it is not kept, and nothing starts it.
void UpdateDownload::tooLarge() {
    qCWarning(lcUpdateDownload) << "installer larger than" << m_limit << "bytes, refused";
    m_file.close();
    QFile::remove(m_file.fileName());
    QDir().rmdir(m_folder);
    fail(QStringLiteral("安装包过大"));
}

void UpdateDownload::complete() {
    if (m_done)
        return;
    if (!m_accepted && follow())
        return;
    if (!m_accepted) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        if (status.isValid() && (code < 200 || code > 299))
            return fail(downloadStatusError(code));
        if (m_reply->error() != QNetworkReply::NoError)
            return fail(m_reply->errorString());
    }
    while (!m_done && m_reply->bytesAvailable() > 0)
        take();
    if (m_done)
        return;
    if (m_reply->error() != QNetworkReply::NoError)
        return fail(m_reply->errorString());
    if (!m_file.flush()) {
        fail(m_file.errorString());
        return;
    }
    m_file.close();
    if (!m_expectedSha256.isEmpty() && m_hash.result().toHex() != m_expectedSha256) {
        qCWarning(lcUpdateDownload) << "installer checksum mismatch:" << m_hash.result().toHex();
        QFile::remove(m_file.fileName());
        QDir().rmdir(m_folder);
        return fail(QStringLiteral("安装包校验失败"));
    }
    m_done = true;
    m_reply->deleteLater();
    Q_EMIT finished(true, m_file.fileName(), QString());
}

// Nothing written is taken back: a partial file stays where it is, but nothing starts it.
void UpdateDownload::fail(const QString& error) {
    m_done = true;
    qCDebug(lcUpdateDownload) << "installer download failed:" << error;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
    m_file.close();
    Q_EMIT finished(false, QString(), error);
}

}  // namespace tarmelo
