#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarmelo {

// A ZIP archive of stored (uncompressed) entries, as plain as readers expect: sizes and CRC-32
// in the local header, no data descriptor, no ZIP64, UTF-8 names with the Info-ZIP Unicode Path
// field for non-ASCII ones.
class ZipWriter {
public:
    // Adds an entry, or replaces the data of the entry of that name where it stands. The time is
    // stored in MS-DOS form from its UTC value.
    void addEntry(const QString& name, const QByteArray& data,
                  const QDateTime& modified = QDateTime::currentDateTimeUtc());

    qsizetype entryCount() const { return m_entries.size(); }

    // The archive; empty with `error` set when it would exceed what a ZIP without ZIP64 holds.
    QByteArray archive(QString* error = nullptr) const;

private:
    struct Entry {
        QString name;
        QByteArray data;
        quint32 crc = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
    };
    QList<Entry> m_entries;
};

}  // namespace tarmelo
