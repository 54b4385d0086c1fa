#pragma once
// Servers on loopback for the update tests: plain HTTP for the version answer, HTTPS with a
// certificate authority made by openssl for this run only (trusted by the test process alone).

#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace testing {

// The head of an HTTP/1.1 answer; without `length` the body ends when the connection closes.
inline QByteArray httpHead(int status, const QByteArray& reason, std::optional<qint64> length) {
    // The reason phrase is written exactly as given, which lets tests send non-standard phrases.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    // For example httpHead(200, "OK", 1000) yields "HTTP/1.1 200 OK\r\nContent-Length:
    // 1000\r\n\r\n"; without a length it announces Connection: close instead.
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

inline QByteArray httpAnswer(int status, const QByteArray& reason, const QByteArray& body) {
    // The length always equals the body size, so the client knows where the answer ends.
    return httpHead(status, reason, body.size()) + body;
}

// Answers each request through `handler`, which writes to the socket (now or later). With a
// certificate the connections are TLS.
class TestServer : public QTcpServer {
public:
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& head)>;

    explicit TestServer(Handler handler, const QSslCertificate& certificate = QSslCertificate(),
                        const QSslKey& key = QSslKey())
        : m_handler(std::move(handler)), m_certificate(certificate), m_key(key) {
        // Without a port argument the system picks a free one; base() and serverPort() report it.
        listen(QHostAddress::LocalHost);
    }

    QString base(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(serverPort());
    }
    int connections() const { return m_connections; }
    const QList<QByteArray>& requests() const { return m_requests; }
    // The socket of the latest request, gone once the client has closed it.
    QPointer<QTcpSocket> lastSocket;

protected:
    // Counted on accept, before any TLS handshake, so a connection whose handshake fails still
    // counts while adding no request.
    void incomingConnection(qintptr descriptor) override {
        ++m_connections;
        QTcpSocket* socket = nullptr;
        if (!m_certificate.isNull()) {
            // Sockets are children of the server and go with it; VerifyNone because clients
            // present no certificate.
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(m_certificate);
            tls->setPrivateKey(m_key);
            tls->setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->startServerEncryption();
            socket = tls;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto buffer = std::make_shared<QByteArray>();
        // For TLS sockets readyRead delivers decrypted bytes. Data builds up in the per-connection
        // buffer until the blank line that ends a request head appears.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            // Drops the head and its four-byte terminator, so a later request on the same
            // connection starts at the front of the buffer.
            buffer->remove(0, end + 4);
            m_requests << head;
            // A QPointer, so it turns null once the socket is deleted after a disconnect.
            lastSocket = socket;
            m_handler(socket, head);
        });
        // Deleting on disconnect clears lastSocket and frees the socket without waiting for the
        // server to go.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    Handler m_handler;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_connections = 0;
    QList<QByteArray> m_requests;
};

// A test certificate authority with one server certificate it signed, and a self-signed server
// certificate nobody trusts; all for 127.0.0.1.
class TestCertificates {
public:
    // All stay null, and error holds the reason, when a generation step fails.
    QSslCertificate authority, server, rogue;
    QSslKey serverKey, rogueKey;
    QString error;

    TestCertificates() {
        const QString config = m_dir.filePath(QStringLiteral("openssl.cnf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return;
        }
        file.write("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = unused\n"
                   "[ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                   "subjectKeyIdentifier = hash\n"
                   "[server]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                   "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n");
        file.close();
        // P-256 EC keys without a passphrase (-nodes), so Qt can load them with no password.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const QStringList common = {QStringLiteral("-config"), config, QStringLiteral("-days"), QStringLiteral("2")};
        // The && chain stops at the first failing step, whose message run has put in error: a
        // self-signed authority, a server request, that request signed by the authority with
        // serial 2 and the server extensions, then a self-signed rogue with the same extensions;
        // certificates last two days.
        const bool made = run(QStringList{"req", "-x509", "-extensions", "ca", "-keyout", path("ca.key"), "-out",
                                          path("ca.pem"), "-subj", "/CN=Tarmelo Test CA"}
                              + ec + common)
                          && run(QStringList{"req", "-new", "-keyout", path("server.key"), "-out", path("server.csr"),
                                             "-subj", "/CN=127.0.0.1", "-config", config}
                                 + ec)
                          && run(QStringList{"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
                                             path("ca.key"), "-set_serial", "2", "-extfile", config, "-extensions",
                                             "server", "-days", "2", "-out", path("server.pem")})
                          && run(QStringList{"req", "-x509", "-extensions", "server", "-keyout", path("rogue.key"),
                                             "-out", path("rogue.pem"), "-subj", "/CN=127.0.0.1"}
                                 + ec + common);
        if (!made)
            return;
        authority = load(QStringLiteral("ca.pem"));
        server = load(QStringLiteral("server.pem"));
        rogue = load(QStringLiteral("rogue.pem"));
        serverKey = loadKey(QStringLiteral("server.key"));
        rogueKey = loadKey(QStringLiteral("rogue.key"));
        // A step can exit 0 yet write something Qt cannot parse; this catches that case.
        if (authority.isNull() || server.isNull() || rogue.isNull() || serverKey.isNull() || rogueKey.isNull())
            error = QStringLiteral("openssl wrote files Qt cannot read");
    }

    // This process, and nothing outside it, trusts the test authority from now on.
    void trustAuthority() const {
        // Changes the process-wide default, which sockets set up after this call take on; nothing
        // outside the process is touched.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(authority);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Fails on a 60 s timeout, a crash or a non-zero exit code, recording the subcommand, Qt's
    // process error and openssl's standard error.
    bool run(const QStringList& arguments) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            error = QStringLiteral("openssl %1: %2 %3")
                        .arg(arguments.first(), openssl.errorString(),
                             QString::fromLocal8Bit(openssl.readAllStandardError()));
            return false;
        }
        return true;
    }

    QSslCertificate load(const QString& name) const {
        // Takes the first certificate in the PEM file, or a null one when none could be read.
        const QList<QSslCertificate> all = QSslCertificate::fromPath(m_dir.filePath(name));
        return all.isEmpty() ? QSslCertificate() : all.first();
    }

    QSslKey loadKey(const QString& name) const {
        QFile file(m_dir.filePath(name));
        // Reads the key as an EC key in PEM, the default format; a file that cannot be opened
        // gives a null key.
        return file.open(QIODevice::ReadOnly) ? QSslKey(&file, QSsl::Ec) : QSslKey();
    }

    // The generated files are deleted with this object; the certificates and keys loaded above
    // stay in memory.
    QTemporaryDir m_dir;
};

}  // namespace testing
