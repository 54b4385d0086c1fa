#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarmelo {

// A ZIP archive (PKWARE APPNOTE 6.3.10) of stored (uncompressed) entries, as plain as readers
// expect: sizes and CRC-32 in the local header, no data descriptor, no ZIP64, UTF-8 names with
// the Info-ZIP Unicode Path field for non-ASCII ones.
class ZipWriter {
public:
    // Adds an entry under entryName(name), or replaces the data of the entry of that name where
    // it stands. The time is stored in MS-DOS form from its UTC value.
    void addEntry(const QString& name, const QByteArray& data,
                  const QDateTime& modified = QDateTime::currentDateTimeUtc());

    // The name an entry is stored under: a flat file name that every reader takes as it is.
    // Unpaired UTF-16 surrogates become U+FFFD; control characters (NUL among them), U+FEFF, "/"
    // and "\\" become "_"; an empty name becomes "未命名" and one of dots only gets a leading "_".
    // A name that needs none of this is kept exactly.
    static QString entryName(const QString& name);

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
