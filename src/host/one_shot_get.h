#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <optional>

class QSslSocket;

namespace tarmelo {

// One HTTP or HTTPS GET that goes out exactly once. Qt's network access manager sends a request
// again by itself when the connection closes before an answer; a question the program asks once
// per start must not. HTTP/1.1 with "Connection: close", no redirects, no proxy beyond the
// application's; HTTPS verifies the server against the system's trusted roots. The answer's body
// is read by its length, in chunks, or to the end of the connection, at most 1 MiB.
class OneShotGet : public QObject {
    Q_OBJECT
public:
    // Starts at once; `finished` follows exactly once. The object stays for its owner to delete.
    OneShotGet(const QUrl& url, QObject* parent = nullptr);

Q_SIGNALS:
    // `status` 0: no complete answer (no connection, refused certificate, cut short, too long).
    void finished(int status, const QByteArray& body);

private:
    void send();
    void read();
    void end();
    void finish(int status, const QByteArray& body);

    QUrl m_url;
    QSslSocket* m_socket;
    QByteArray m_received;
    bool m_done = false;
};

// The body of a complete HTTP/1.1 answer held whole in `answer`, with its status; nothing while
// it may still be incomplete. `closed`: the connection has ended, so a body without a length ends
// here.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};
std::optional<HttpAnswer> parseHttpAnswer(const QByteArray& answer, bool closed);

}  // namespace tarmelo
