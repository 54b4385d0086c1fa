/*
 * Serves fixed HTTP/1.1 answers on loopback for tests. Routes map a request path to a Response:
 * serve() adds one, serveFolder() adds every file of a folder, and slowDown() makes a route send
 * its body in timed chunks. Each accepted socket buffers bytes until the blank line that ends the
 * request head. It then takes the path from the request line, records it, answers with the route
 * or a 404, and closes. A chunked body is driven by a QTimer owned by the socket, and a hang-up
 * before the whole body was queued counts toward abandoned().
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers GET requests from a table of paths, one
// request per connection, and remembers every path asked for. Runs on the test's thread.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tarmelo::testing {

class LoopbackHttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        // A slow server: the body goes out `chunk` bytes every `chunkMs` milliseconds (0: at once).
        qsizetype chunk = 0;
        // Used only when chunk is positive, as the timer's interval; the first chunk goes out one
        // interval after the head, not at once.
        int chunkMs = 0;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr) : QObject(parent) {
        // One signal can stand for several waiting connections, so the loop drains them all until
        // nextPendingConnection() returns null.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    // Port 0 lets the system pick a free port; baseUrl() reads that port back, so it is only
    // meaningful after a successful listen().
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    void serve(const QString& path, Response response) { m_routes.insert(path, std::move(response)); }
    // Sends the body already served at `path` slowly from now on.
    void slowDown(const QString& path, qsizetype chunk, int chunkMs) {
        // operator[] inserts a default Response (200, empty body) when the path was never served,
        // so slowing an unknown path makes it answer 200 with nothing.
        m_routes[path].chunk = chunk;
        m_routes[path].chunkMs = chunkMs;
    }
    // Connections whose slow body was cut off by the client before its end.
    int abandoned() const { return m_abandoned; }
    // Every file under `folder`, at `prefix` + its relative path.
    void serveFolder(const QString& prefix, const QString& folder) {
        const QDir root(folder);
        // Breadth-first walk: subfolders are queued and files collected, so nested files such as
        // onnx/ models are included.
        const QStringList files = [&] {
            QStringList out;
            QList<QDir> todo{root};
            while (!todo.isEmpty()) {
                const QDir dir = todo.takeFirst();
                for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                    if (info.isDir())
                        todo.append(QDir(info.filePath()));
                    else
                        out << info.filePath();
                }
            }
            return out;
        }();
        for (const QString& path : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // The route key is prefix plus the path relative to the folder, which has no leading
            // slash: prefix "/p/" and folder/onnx/a.onnx give "/p/onnx/a.onnx", so the prefix must
            // end with its own slash.
            serve(prefix + root.relativeFilePath(path), {200, f.readAll(), contentTypeOf(path)});
        }
    }

    const QStringList& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    static QByteArray contentTypeOf(const QString& path) {
        if (path.endsWith(QLatin1String(".json")))
            return "application/json";
        return "application/octet-stream";
    }

    void accept(QTcpSocket* socket) {
        // The socket frees itself once either side hangs up, which also destroys the timer
        // parented to it below.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared by the lambda's copies so a head split across several readyRead signals
        // accumulates in one buffer.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // From a line like "GET /x HTTP/1.1" the second space-separated token is the path,
            // query string included; a line with fewer tokens gives an empty path, which usually
            // falls to the 404.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = requestLine.size() >= 2 ? QString::fromUtf8(requestLine[1]) : QString();
            m_requests << path;
            // Unknown paths still land in m_requests above, then get a 404 with the body "not
            // found".
            const Response r = m_routes.value(path, Response{404, "not found", "text/plain"});
            // Content-Length is the full body size even for a chunked send, so the client knows
            // the total from the head.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error")
                              + "\r\nContent-Type: " + r.contentType + "\r\nContent-Length: "
                              + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
            // disconnectFromHost() waits for the queued bytes to be written before closing.
            if (r.chunk <= 0) {
                socket->write(head + r.body);
                socket->disconnectFromHost();
                return;
            }
            socket->write(head);
            auto* timer = new QTimer(socket);
            // Shared by the timer and the disconnect handler so both see how many bytes were
            // queued.
            auto sent = std::make_shared<qsizetype>(0);
            // A hang-up before every byte was queued counts once as abandoned; a normal end has
            // sent at or past the size and counts nothing.
            connect(socket, &QTcpSocket::disconnected, this, [this, sent, size = r.body.size()] {
                if (*sent < size)
                    ++m_abandoned;
            });
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, r] {
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                // mid() clamps at the end, so sent may overshoot: a 10000-byte body in 4096-byte
                // chunks queues 4096, 4096 and 1808 bytes while sent reaches 12288.
                socket->write(r.body.mid(*sent, r.chunk));
                *sent += r.chunk;
                if (*sent >= r.body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(r.chunkMs);
        });
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    // Every path asked for, in arrival order, unknown ones included.
    QStringList m_requests;
    int m_abandoned = 0;
};

}  // namespace tarmelo::testing
