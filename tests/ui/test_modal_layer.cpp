#include "ui/modal_layer.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace tarmelo;

namespace {

bool blurred(const QWidget* w) { return w->graphicsEffect() != nullptr; }

// Black with a white square; counts its paintings.
class Pattern : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.fillRect(QRect(100, 100, 200, 200), Qt::white);
    }
};

}  // namespace

class TestModalLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coversTheWindowAndClosesOnTheBackdropOnly() {
        QWidget window;
        window.resize(800, 500);
        auto* content = new QWidget(&window);
        ModalLayer layer(&window);
        layer.panel()->setFixedSize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy dismissed(&layer, &ModalLayer::dismissed);

        layer.open();
        QCOMPARE(layer.geometry(), window.rect());
        QVERIFY(blurred(content));
        window.resize(900, 600);
        QCOMPARE(layer.geometry(), window.rect());

        QTest::mouseClick(layer.panel(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(layer.isVisible());
        QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!layer.isVisible());
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!blurred(content));

        layer.open();
        QTest::keyClick(&layer, Qt::Key_Escape);
        QVERIFY(!layer.isVisible());
    }

    void aLayerThatCannotBeDismissedIgnoresBackdropAndEscape() {
        QWidget window;
        window.resize(800, 500);
        ModalLayer layer(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        layer.setDismissible(false);
        layer.open();
        QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(&layer, Qt::Key_Escape);
        QVERIFY(layer.isVisible());
    }

    // While open, the layer paints a blurred, darkened picture of the window and hides it
    // completely: what lies beneath is not painted again however often it asks to be. A resized
    // window is pictured afresh.
    void paintsAPictureOfTheWindowInsteadOfTheWindow() {
        QWidget window;
        window.resize(800, 500);
        auto* content = new Pattern(&window);
        content->setGeometry(window.rect());
        ModalLayer layer(&window);
        layer.panel()->setFixedSize(100, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        layer.open();
        QImage shot = window.grab().toImage();
        // Inside the square, white under black at 60 %; far outside it, black.
        QVERIFY(std::abs(shot.pixelColor(150, 150).red() - 102) <= 3);
        QCOMPARE(shot.pixelColor(50, 450).red(), 0);
        // The square's edge is soft: a step of 102 spread over several pixels.
        const int across = shot.pixelColor(100, 200).red();
        QVERIFY2(across > 15 && across < 90, qPrintable(QString::number(across)));

        const int before = content->paints;
        content->update();
        content->repaint();
        QApplication::processEvents();
        QCOMPARE(content->paints, before);

        window.resize(900, 600);
        content->setGeometry(window.rect());
        QTRY_VERIFY_WITH_TIMEOUT(layer.testAttribute(Qt::WA_OpaquePaintEvent), 5000);
        shot = window.grab().toImage();
        QCOMPARE(shot.size(), QSize(900, 600));
        QVERIFY(std::abs(shot.pixelColor(150, 150).red() - 102) <= 3);

        layer.hide();
        content->update();
        QTRY_VERIFY_WITH_TIMEOUT(content->paints > before, 5000);
    }

    // A second layer over the first blurs the first too; closing it leaves the first one's blur
    // of the content in place.
    void stackedLayersBlurEverythingBelowTheTopmost() {
        QWidget window;
        window.resize(800, 500);
        auto* content = new QWidget(&window);
        ModalLayer lower(&window);
        ModalLayer upper(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        lower.open();
        upper.open();
        QVERIFY(blurred(content));
        QVERIFY(blurred(&lower));
        QVERIFY(!blurred(&upper));

        upper.hide();
        QVERIFY(blurred(content));
        QVERIFY(!blurred(&lower));
        lower.hide();
        QVERIFY(!blurred(content));
    }
};

QTEST_MAIN(TestModalLayer)
#include "test_modal_layer.moc"
