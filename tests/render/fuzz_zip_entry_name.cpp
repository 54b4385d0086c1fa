// libFuzzer target: whatever UTF-16 units a file name holds, the ZIP writer stores a name that
// every reader takes as it is, keeps a name that needed no cleaning, and writes it into the
// archive's headers byte for byte.
#include "render/zip_writer.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using tarmelo::ZipWriter;

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}

bool needsCleaning(const QString& raw) {
    if (raw.isEmpty() || !raw.isValidUtf16())
        return true;
    bool dotsOnly = true;
    for (QChar c : raw) {
        if (c.category() == QChar::Other_Control || c == QChar::ByteOrderMark || c == QLatin1Char('/')
            || c == QLatin1Char('\\'))
            return true;
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    }
    return dotsOnly;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString raw(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(raw.data(), data, size / 2 * 2);

    const QString name = ZipWriter::entryName(raw);
    check(!name.isEmpty() && name.isValidUtf16());
    check(!needsCleaning(name));
    check(ZipWriter::entryName(name) == name);
    check(needsCleaning(raw) || name == raw);
    const QByteArray utf8 = name.toUtf8();
    check(QString::fromUtf8(utf8) == name);

    // The local header holds the name right after its 30 fixed bytes, its length at 26.
    ZipWriter zip;
    zip.addEntry(raw, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString error;
    const QByteArray archive = zip.archive(&error);
    if (utf8.size() > 0xffff - 9) {
        check(archive.isEmpty() && !error.isEmpty());
        return 0;
    }
    check(error.isEmpty() && archive.size() >= 30 + utf8.size());
    check(qFromLittleEndian<quint16>(archive.constData() + 26) == quint16(utf8.size()));
    check(archive.mid(30, utf8.size()) == utf8);
    return 0;
}
