/*
 * Tests ModalLayer, an overlay over a parent window whose panel sits above a backdrop. While a
 * layer is open, the window's other children are blurred, and a second layer opened above it blurs
 * the first as well. A click on the backdrop or Escape closes a layer unless it is made
 * non-dismissible. Blur is observed only as whether a widget has a graphics effect set.
 */
#include "workspace/modal_layer.h"

#include <QGraphicsEffect>
#include <QSignalSpy>
#include <QTest>

using namespace tarmelo;

namespace {

// Any graphics effect counts as blur here, whatever its kind.
bool blurred(const QWidget* w) { return w->graphicsEffect() != nullptr; }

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
        // On open the layer covers the whole window, and it follows the window when it is resized.
        QCOMPARE(layer.geometry(), window.rect());
        QVERIFY(blurred(content));
        window.resize(900, 600);
        QCOMPARE(layer.geometry(), window.rect());

        // A click inside the panel doesn't dismiss; only the click on the backdrop at (3, 3) below
        // does, emitting dismissed once and removing the blur.
        QTest::mouseClick(layer.panel(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(layer.isVisible());
        QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!layer.isVisible());
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!blurred(content));

        layer.open();
        // Escape closes the layer too.
        QTest::keyClick(&layer, Qt::Key_Escape);
        QVERIFY(!layer.isVisible());
    }

    void aLayerThatCannotBeDismissedIgnoresBackdropAndEscape() {
        QWidget window;
        window.resize(800, 500);
        ModalLayer layer(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Set before open, so neither the backdrop click nor Escape closes it.
        layer.setDismissible(false);
        layer.open();
        QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(&layer, Qt::Key_Escape);
        QVERIFY(layer.isVisible());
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
        // The lower layer is blurred while the topmost one stays sharp.
        QVERIFY(blurred(&lower));
        QVERIFY(!blurred(&upper));

        // Hiding the upper layer takes the blur off the lower one but leaves the content blurred,
        // since the lower layer is still open.
        upper.hide();
        QVERIFY(blurred(content));
        QVERIFY(!blurred(&lower));
        lower.hide();
        QVERIFY(!blurred(content));
    }
};

QTEST_MAIN(TestModalLayer)
#include "test_modal_layer.moc"
