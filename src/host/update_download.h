#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarmelo {

// The installer's file name taken from its address: what follows the last "/", cut at the first
// "?", then what follows the last "\". Anything that could leave the folder or name a device
// ("", ".", "..", a ":", a reserved Windows device name) becomes "update_installer.exe".
QString installerFileName(const QString& url);

// "下载失败: HTTP <code> <standard reason phrase>", "<unknown status code>" for a code without one.
QString downloadStatusError(int status);

// Whole per cent of `downloaded` out of `total`, 0 when the length is unknown; not capped at 100.
quint32 downloadPercent(quint64 downloaded, quint64 total);

// How the downloaded installer is started: a Windows Installer package through msiexec, anything
// else as it is. Arguments travel as a list, never through a shell.
struct InstallerCommand {
    QString program;
    QStringList arguments;
};
InstallerCommand installerCommand(const QString& path);

// The lower-case digest of a SHA-256 given as 64 hex digits in any case, or empty when it is not one.
QByteArray normalisedSha256(const QString& text);

// The most an installer whose length is not announced may bring: many times any installer of
// ours, far below what would fill a disk.
inline constexpr quint64 kMaxInstallerBytes = quint64(512) << 20;

// One installer download, streamed to a fresh private folder under the user's temporary folder.
// Lives on a worker thread of its own; start() runs there.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    // `expectedSha256` is a lower-case hex digest the file must match, or empty for no check. A
    // body past its announced length, or past `sizeLimit` without one, ends in "安装包过大".
    UpdateDownload(const QUrl& url, const QString& fileName, const QByteArray& expectedSha256,
                   quint64 sizeLimit = kMaxInstallerBytes);
    ~UpdateDownload() override;

    void start();

Q_SIGNALS:
    // After each chunk is written.
    void progress(quint64 downloaded, quint64 total, quint32 percent);
    // Once. On success `path` is the complete, verified file; otherwise `error` says why.
    void finished(bool ok, const QString& path, const QString& error);

private:
    void request(const QUrl& url);
    bool follow();
    bool accept();
    void take();
    void tooLarge();
    void complete();
    void fail(const QString& error);

    QUrl m_url;
    QString m_fileName;
    QByteArray m_expectedSha256;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QString m_folder;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    quint64 m_downloaded = 0;
    quint64 m_total = 0;
    quint64 m_sizeLimit;
    quint64 m_limit = 0;
    int m_redirects = 0;
    bool m_accepted = false;
    bool m_done = false;
};

}  // namespace tarmelo
