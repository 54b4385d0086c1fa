// The map icons offered as layers stay sharp where a new layer puts them on a 4K screenshot.
#include "render/map_renderer.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

namespace {

// A new layer is 8 % of the screenshot's width.
constexpr int kLayerOn4k = 307;  // 0.08 × 3840 = 307.2

QImage drawnAsLayer(const QImage& picture, int side) {
    QImage map(side + 40, side + 40, QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::transparent);
    Layer layer;
    layer.id = QStringLiteral("icon");
    layer.bitmap = picture;
    layer.x = layer.y = 20;
    layer.width = layer.height = side;
    QPainter p(&map);
    drawLayers(p, {layer}, 1, {});
    p.end();
    return map.copy(20, 20, side, side);
}

// The share of pixels that differ by more than a fifth of the range in some channel: edges a blur
// has smeared.
double smeared(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int far = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            far += std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                             qAbs(qAlpha(p) - qAlpha(q))})
                   > 51;
        }
    return double(far) / (x.width() * x.height());
}

QDir drawPresets(const QTemporaryDir& dir, int side) {
    QProcess tool;
    tool.start(QStringLiteral(TARMELO_RENDER_PRESETS), {dir.path(), QString::number(side)});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        qWarning() << "render_presets failed:" << tool.readAllStandardError();
    return QDir(dir.filePath(QStringLiteral("presets")));
}

}  // namespace

class TestPresetIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetsStaySharpOnA4kScreenshot() {
        const QDir shipped(QStringLiteral(TARMELO_PRESETS_DIR));
        const QStringList names = shipped.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 7);
        QTemporaryDir exact, tiny;
        const QDir atSize = drawPresets(exact, kLayerOn4k);
        const QDir small = drawPresets(tiny, 26);  // the size they once had
        for (const QString& name : names) {
            const QImage icon(shipped.filePath(name));
            QVERIFY2(icon.width() >= kLayerOn4k && icon.height() >= kLayerOn4k, qPrintable(name));
            const QImage reference(atSize.filePath(name));
            QCOMPARE(reference.size(), QSize(kLayerOn4k, kLayerOn4k));
            // Drawn where the export draws it, the icon is its own drawing at that size.
            const double exported = smeared(drawnAsLayer(icon, kLayerOn4k), reference);
            QVERIFY2(exported < 0.01, qPrintable(name + QStringLiteral(": %1").arg(exported)));
            // The measure tells a blown-up small picture apart.
            const double blownUp = smeared(drawnAsLayer(QImage(small.filePath(name)), kLayerOn4k), reference);
            QVERIFY2(blownUp > 5 * std::max(exported, 0.005), qPrintable(name + QStringLiteral(": %1").arg(blownUp)));
        }
    }
};

QTEST_MAIN(TestPresetIcons)
#include "test_preset_icons.moc"
