#include "render/large_image.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace tarmelo {

QImage newLargeImage(QSize size, QImage::Format format) {
    QImage image(size, format);
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the buffer are advised; the advice is a hint, so a kernel
    // without transparent huge pages leaves the image as it is.
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (!image.isNull() && image.sizeInBytes() >= qsizetype(4 * kHuge)) {
        const auto begin = reinterpret_cast<std::uintptr_t>(image.constBits());
        const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t last = (begin + std::uintptr_t(image.sizeInBytes())) & ~(kHuge - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return image;
}

}  // namespace tarmelo
