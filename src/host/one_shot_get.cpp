/*
 * Fetches one URL with a hand-built HTTP/1.1 GET over a QSslSocket, plain or TLS by scheme, and
 * reports one outcome through finished(status, body). Bytes pile up in m_received, and each read
 * parses the whole buffer again. The request ends as soon as the body is complete, by
 * Content-Length or by the last chunk; otherwise it ends when the socket disconnects or fails,
 * with whatever arrived. Every other failure reports status 0 and an empty body, and m_done lets
 * only the first outcome through.
 */
#include "host/one_shot_get.h"

#include <QSslSocket>

namespace tarmelo {

namespace {

// 1 << 20 = 1048576 bytes caps both the whole answer and any single chunk's declared size.
constexpr qsizetype kMaxAnswer = qsizetype(1) << 20;

// Joins a chunked body; nothing while the last chunk has not arrived, or on a malformed one.
std::optional<QByteArray> unchunk(const QByteArray& data, bool& malformed) {
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // Chunk sizes are hexadecimal, and extensions after ';' are dropped: "1a;x=y" gives 26.
        const qint64 size = data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > kMaxAnswer) {
            malformed = true;
            return std::nullopt;
        }
        at = lineEnd + 2;
        if (size == 0)
            return body;  // trailers, if any, are not needed
        // Needs the chunk plus its closing CRLF: with at = 5 and size = 26, the data must hold at
        // least 33 bytes.
        if (data.size() < at + size + 2)
            return std::nullopt;
        body += data.mid(at, size);
        at += size + 2;
    }
}

}  // namespace

std::optional<HttpAnswer> parseHttpAnswer(const QByteArray& answer, bool closed) {
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return closed ? std::optional<HttpAnswer>(HttpAnswer{}) : std::nullopt;
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    HttpAnswer parsed;
    // For "HTTP/1.1 200 OK", the second word gives status 200.
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
        return HttpAnswer{};
    parsed.status = statusLine[1].toInt();
    std::optional<qint64> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || *length < 0)
                return HttpAnswer{};
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        }
    }
    const QByteArray rest = answer.mid(headEnd + 4);
    // Chunked encoding is checked before Content-Length, so it wins when a header carries both.
    if (chunked) {
        bool malformed = false;
        std::optional<QByteArray> body = unchunk(rest, malformed);
        if (malformed)
            return HttpAnswer{};
        if (!body)
            return closed ? std::optional<HttpAnswer>(HttpAnswer{}) : std::nullopt;
        parsed.body = *body;
        return parsed;
    }
    if (length) {
        if (rest.size() < *length)
            return closed ? std::optional<HttpAnswer>(HttpAnswer{}) : std::nullopt;
        parsed.body = rest.left(*length);
        return parsed;
    }
    // With neither a length nor chunking, only the server closing the connection marks the end of
    // the body.
    if (!closed)
        return std::nullopt;
    parsed.body = rest;
    return parsed;
}

OneShotGet::OneShotGet(const QUrl& url, QObject* parent) : QObject(parent), m_url(url), m_socket(new QSslSocket(this)) {
    const bool secure = url.scheme() == QLatin1String("https");
    if (!url.isValid() || (!secure && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        // Reported through the queue, so a caller that connects to finished after construction
        // still hears about the bad URL.
        QMetaObject::invokeMethod(
            this, [this] { finish(0, {}); }, Qt::QueuedConnection);
        return;
    }
    connect(m_socket, &QSslSocket::readyRead, this, &OneShotGet::read);
    connect(m_socket, &QSslSocket::disconnected, this, &OneShotGet::end);
    connect(m_socket, &QSslSocket::errorOccurred, this, &OneShotGet::end);
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        m_socket->setPeerVerifyName(url.host());
        connect(m_socket, &QSslSocket::encrypted, this, &OneShotGet::send);
        m_socket->connectToHostEncrypted(url.host(), port);
    } else {
        connect(m_socket, &QSslSocket::connected, this, &OneShotGet::send);
        m_socket->connectToHost(url.host(), port);
    }
}

void OneShotGet::send() {
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    // IPv6 literals are bracketed in the Host header.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    // An empty path is sent as "/"; otherwise the path and query are sent without the scheme, host
    // and fragment.
    const QByteArray target = m_url.path(QUrl::FullyEncoded).isEmpty()
                                  ? QByteArray("/")
                                  : m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
                    + "\r\nAccept: application/json\r\nConnection: close\r\n\r\n");
}

void OneShotGet::read() {
    m_received += m_socket->readAll();
    if (m_received.size() > kMaxAnswer) {
        m_socket->abort();
        finish(0, {});
        return;
    }
    if (const std::optional<HttpAnswer> answer = parseHttpAnswer(m_received, false)) {
        // The later disconnected signal calls end(), which returns at once because finish() has
        // already set m_done.
        m_socket->disconnectFromHost();
        finish(answer->status, answer->body);
    }
}

// The connection ended, by the server or with an error: what arrived is all there is.
void OneShotGet::end() {
    if (m_done)
        return;
    m_received += m_socket->readAll();
    const std::optional<HttpAnswer> answer = parseHttpAnswer(m_received, true);
    finish(answer ? answer->status : 0, answer ? answer->body : QByteArray());
}

void OneShotGet::finish(int status, const QByteArray& body) {
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(status, body);
}

}  // namespace tarmelo
