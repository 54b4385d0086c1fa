#include "engines/vision_engine.h"

#include "engines/vision_algorithms.h"
#include "engines/wand_grid.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace tarmelo {

namespace {

// The buffer must hold exactly width × height pixels of `bytesPerPixel`. Any two ints multiply
// within 64 bits, but not always times the pixel size, so the buffer's size is divided instead.
const uchar* checkedPixels(const QByteArray& bytes, int width, int height, int bytesPerPixel) {
    if (width <= 0 || height <= 0 || bytes.size() % bytesPerPixel != 0
        || bytes.size() / bytesPerPixel != qint64(width) * height)
        throw std::invalid_argument("图像数据与尺寸不符");
    return reinterpret_cast<const uchar*>(bytes.constData());
}

// OpenCV is linked in; one small conversion shows that it works.
void checkOpenCv() {
    const cv::Mat rgba(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    if (grey.rows != 2 || grey.cols != 2)
        throw std::runtime_error("OpenCV 初始化失败");
}

}  // namespace

void VisionEngine::handle(EngineMessage message) {
    if (message.type == engine_messages::init) {
        checkOpenCv();
        m_ready = true;
        replyReady();
        return;
    }
    const bool known =
        message.type == detect || message.type == wand || message.type == contour || message.type == wandGrid;
    if (!known)
        return;  // no answer: the client's time limit ends it
    if (!m_ready) {
        replyError(message.id, QStringLiteral("识别引擎尚未就绪"));
        return;
    }

    // The buffers are ours now: they are released when this request ends, whatever happens.
    const QByteArray data = std::move(message.data);
    const QByteArray mask = std::move(message.mask);
    EngineMessage result;
    try {
        if (message.type == detect) {
            const uchar* pixels = checkedPixels(data, message.width, message.height, 4);
            result.polygons = vision::detectYards(pixels, message.width, message.height);
        } else if (message.type == wand) {
            const uchar* pixels = checkedPixels(data, message.width, message.height, 4);
            result.polygon = vision::wandRegion(pixels, message.width, message.height, message.seed, message.tolerance);
        } else if (message.type == wandGrid) {
            const uchar* pixels = checkedPixels(data, message.width, message.height, 4);
            const grid::GridResult found = vision::wandGrid(pixels, message.width, message.height, message.points,
                                                            message.rect, message.tolerance);
            grid::logGridResult("wand", found, int(message.points.size()));
            result.polygons = found.polygons;
            result.inferred = found.inferred;
        } else {
            const uchar* bytes = checkedPixels(mask, message.width, message.height, 1);
            result.polygon = vision::maskOutline(bytes, message.width, message.height);
        }
    } catch (const cv::Exception& e) {
        // The caller gets OpenCV's own sentence; where it was raised goes to the log.
        qCWarning(lcEngines) << "vision" << message.type << "failed:" << e.what();
        replyError(message.id, QString::fromStdString(e.err));
        return;
    }
    replyResult(message.id, std::move(result));
}

}  // namespace tarmelo
