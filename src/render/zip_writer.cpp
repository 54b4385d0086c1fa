#include "render/zip_writer.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tarmelo {

namespace {
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndRecord = 0x06054b50;
constexpr quint16 kUnicodePathField = 0x7075;
constexpr quint16 kVersionNeeded = 10;
constexpr quint16 kVersionMadeBy = 20;  // MS-DOS host, format version 2.0
constexpr quint16 kUtf8NameFlag = 1 << 11;

quint32 crcOf(const QByteArray& bytes) {
    // zlib takes the length as uInt, so very large buffers go in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.constData());
    qsizetype left = bytes.size();
    while (left > 0) {
        const uInt chunk = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<quint32>(crc);
}

bool isAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

class Out {
public:
    explicit Out(QByteArray& bytes) : m_bytes(bytes) {}
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        m_bytes.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m_bytes.append(b, 4);
    }
    void raw(const QByteArray& b) { m_bytes.append(b); }

private:
    QByteArray& m_bytes;
};

// The Info-ZIP Unicode Path extra field: version 1, CRC-32 of the header's name, the UTF-8 name.
QByteArray unicodePathField(const QByteArray& name) {
    QByteArray field;
    Out out(field);
    out.u16(kUnicodePathField);
    out.u16(static_cast<quint16>(1 + 4 + name.size()));
    field.append(char(1));
    out.u32(crcOf(name));
    out.raw(name);
    return field;
}
}  // namespace

QString ZipWriter::entryName(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            clean.append(c).append(name[++i]);
        } else if (c.isSurrogate()) {
            // UTF-8 cannot hold it; Qt would write "?", so two different names could meet.
            clean.append(QChar(QChar::ReplacementCharacter));
        } else if (c.category() == QChar::Other_Control || c == QChar::ByteOrderMark || c == QLatin1Char('/')
                   || c == QLatin1Char('\\')) {
            // Readers cut names at a NUL, print controls raw, may drop a leading byte-order mark
            // (one name would then meet another), and take slashes for folders.
            clean.append(QLatin1Char('_'));
        } else {
            clean.append(c);
        }
    }
    if (clean.isEmpty())
        return QStringLiteral("未命名");
    // "." and ".." are folders to every extractor.
    if (std::all_of(clean.cbegin(), clean.cend(), [](QChar c) { return c == QLatin1Char('.'); }))
        clean.prepend(QLatin1Char('_'));
    return clean;
}

void ZipWriter::addEntry(const QString& rawName, const QByteArray& data, const QDateTime& modified) {
    // Names are compared as stored, so two names cleaned alike are one entry.
    const QString name = entryName(rawName);
    const QDateTime utc = modified.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    Entry entry{name, data, crcOf(data), 0, 0};
    // MS-DOS dates start in 1980 and end in 2107.
    if (d.year() >= 1980 && d.year() <= 2107) {
        entry.dosDate = static_cast<quint16>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
        entry.dosTime = static_cast<quint16>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    } else if (d.year() > 2107) {
        entry.dosDate = static_cast<quint16>((127 << 9) | (12 << 5) | 31);
        entry.dosTime = static_cast<quint16>((23 << 11) | (59 << 5) | 29);
    } else {
        entry.dosDate = static_cast<quint16>((1 << 5) | 1);
    }
    for (Entry& existing : m_entries) {
        if (existing.name == name) {
            existing = std::move(entry);
            return;
        }
    }
    m_entries.append(std::move(entry));
}

QByteArray ZipWriter::archive(QString* error) const {
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    constexpr quint64 kMax32 = std::numeric_limits<quint32>::max();
    if (m_entries.size() > std::numeric_limits<quint16>::max())
        return fail(QStringLiteral("导出失败：压缩包的文件数超过 65535"));

    struct Header {
        QByteArray name;
        QByteArray extra;
        quint16 flags;
        quint64 offset;
    };
    QList<Header> headers;
    quint64 total = 22;
    for (const Entry& e : m_entries) {
        const QByteArray name = e.name.toUtf8();
        if (name.size() > 0xffff - 9)
            return fail(QStringLiteral("导出失败：文件名过长"));
        const bool ascii = isAscii(name);
        Header h{name, ascii ? QByteArray() : unicodePathField(name), quint16(ascii ? 0 : kUtf8NameFlag), 0};
        total += 30 + 46 + 2 * (quint64(name.size()) + quint64(h.extra.size())) + quint64(e.data.size());
        headers.append(std::move(h));
    }
    // Every offset and size lives in a 32-bit field; the whole archive fitting is enough.
    if (total > kMax32)
        return fail(QStringLiteral("导出失败：压缩包超过 4 GB"));

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(total));
    Out out(bytes);
    // The fields that the local header and the central directory record both carry, in order.
    const auto writeSharedFields = [&out](const Entry& e, const Header& h) {
        out.u16(h.flags);
        out.u16(0);  // stored
        out.u16(e.dosTime);
        out.u16(e.dosDate);
        out.u32(e.crc);
        out.u32(static_cast<quint32>(e.data.size()));
        out.u32(static_cast<quint32>(e.data.size()));
        out.u16(static_cast<quint16>(h.name.size()));
        out.u16(static_cast<quint16>(h.extra.size()));
    };
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        Header& h = headers[i];
        h.offset = static_cast<quint64>(bytes.size());
        out.u32(kLocalHeader);
        out.u16(kVersionNeeded);
        writeSharedFields(e, h);
        out.raw(h.name);
        out.raw(h.extra);
        out.raw(e.data);
    }
    const quint64 directoryStart = static_cast<quint64>(bytes.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const Header& h = headers[i];
        out.u32(kCentralHeader);
        out.u16(kVersionMadeBy);
        out.u16(kVersionNeeded);
        writeSharedFields(e, h);
        out.u16(0);  // comment length
        out.u16(0);  // disk number start
        out.u16(0);  // internal attributes
        out.u32(0);  // external attributes
        out.u32(static_cast<quint32>(h.offset));
        out.raw(h.name);
        out.raw(h.extra);
    }
    const quint64 directorySize = static_cast<quint64>(bytes.size()) - directoryStart;
    out.u32(kEndRecord);
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<quint16>(m_entries.size()));
    out.u16(static_cast<quint16>(m_entries.size()));
    out.u32(static_cast<quint32>(directorySize));
    out.u32(static_cast<quint32>(directoryStart));
    out.u16(0);
    return bytes;
}

}  // namespace tarmelo
