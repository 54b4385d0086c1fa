// libFuzzer target: whatever bytes a user's file holds, decoding ends in a picture within the
// limits or in none, without crashing and without allocating past the limits.
#include "core/blobs_and_pictures.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_decode_image";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage picture = tarmelo::decodeImage(bytes);
    if (!picture.isNull()) {
        check(tarmelo::withinPictureLimits(picture.size()));
        check(!tarmelo::pictureFormat(bytes).isEmpty());
    }
    return 0;
}
