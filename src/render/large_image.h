#pragma once

#include <QImage>
#include <QSize>

namespace tarmelo {

// A new image, its pixels undefined, whose memory the kernel may back with huge pages. A map-sized
// image is freshly mapped memory, and without them every 4 KiB first written costs a page fault:
// on a virtual machine that took longer than drawing the whole map. Null when out of memory.
QImage newLargeImage(QSize size, QImage::Format format);

}  // namespace tarmelo
