#pragma once

// Tiny files that decode to pictures far larger or longer than a screenshot, written byte by byte
// so the tests need no picture from elsewhere: the kind of file that once crashed the editor.

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace oversized {

namespace detail {
inline void be32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}
inline void le16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void le32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
inline void pngChunk(QByteArray& out, const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    be32(out, quint32(data.size()));
    out.append(body);
    be32(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}
}  // namespace detail

// A valid PNG of all-black pixels: colour type 0 (grey) or 2 (RGB), 8 bits or, for grey, 1 bit
// per sample. Black rows deflate to almost nothing, so a 4 × 524288 picture is a few kilobytes.
inline QByteArray blackPng(int width, int height, int colourType = 2, int bitDepth = 8) {
    const int samples = colourType == 2 ? 3 : 1;
    const qsizetype rowBytes = 1 + (qsizetype(width) * samples * bitDepth + 7) / 8;  // with the filter byte
    const QByteArray raw(rowBytes * height, '\0');
    QByteArray packed(qsizetype(compressBound(uLong(raw.size()))), Qt::Uninitialized);
    uLongf packedSize = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 9)
        != Z_OK)
        return {};
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    detail::be32(header, quint32(width));
    detail::be32(header, quint32(height));
    header.append(char(bitDepth)).append(char(colourType)).append(3, '\0');  // deflate, no filter, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    detail::pngChunk(png, "IHDR", header);
    detail::pngChunk(png, "IDAT", packed);
    detail::pngChunk(png, "IEND", {});
    return png;
}

// An 8-bit run-length BMP whose pixel data ends at once: every pixel takes the first of its two
// palette colours. 64 bytes whatever the size.
inline QByteArray emptyRleBmp(int width, int height) {
    QByteArray info;
    detail::le32(info, 40);
    detail::le32(info, quint32(width));
    detail::le32(info, quint32(height));
    detail::le16(info, 1);  // planes
    detail::le16(info, 8);  // bits per pixel
    detail::le32(info, 1);  // RLE8
    detail::le32(info, 2);  // size of the pixel data
    detail::le32(info, 2835);
    detail::le32(info, 2835);
    detail::le32(info, 2);  // palette colours
    detail::le32(info, 0);
    const QByteArray palette("\0\0\0\0\xff\xff\xff\0", 8);
    const QByteArray data("\0\1", 2);  // end of bitmap
    QByteArray bmp("BM");
    detail::le32(bmp, quint32(14 + info.size() + palette.size() + data.size()));
    detail::le32(bmp, 0);
    detail::le32(bmp, quint32(14 + info.size() + palette.size()));
    return bmp + info + palette + data;
}

// A GIF whose screen and only image have the given size but no pixel data: 26 bytes.
inline QByteArray emptyGif(quint16 width, quint16 height) {
    QByteArray gif("GIF89a");
    detail::le16(gif, width);
    detail::le16(gif, height);
    gif.append(3, '\0');  // no colour table, background 0, no aspect ratio
    gif.append(',');
    detail::le32(gif, 0);  // at the origin
    detail::le16(gif, width);
    detail::le16(gif, height);
    gif.append('\0');  // no local colour table, not interlaced
    gif.append('\2');  // LZW minimum code size
    gif.append('\0');  // no data blocks
    gif.append(';');
    return gif;
}

}  // namespace oversized
