/*
 * Tests the asset store's four parts: how a requested path becomes a key, how a key is looked up
 * in the folders with its fallbacks, how a key maps to a content type, and the store compiled into
 * the program. initTestCase builds the folders once: a store folder, a file beside it that must
 * stay out of reach, and a separate disk folder. Every lookup row then builds a new AssetStore
 * over those folders. Each `_data` slot feeds rows to the slot of the same name without the
 * suffix, which reads them with QFETCH. The compiled-store slots go through getAsset and never
 * touch the temporary folders.
 */
#include "core/asset_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

// The QTemporaryDir member removes the whole tree, store and disk folders alike, when the test
// object is destroyed after the last slot.
class TestAssetStore : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Set in initTestCase, so it is empty until that slot has run.
    QString store_;  // a store folder inside tmp_, with a secret file beside it
    QString disk_;   // the folder for large optional files

    // QFile does not create folders, so the parent path is made first; a failed QVERIFY returns
    // from this helper only, not from the calling slot.
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    // Runs once before every other slot. The fixture is built for later rows: the root index.html
    // is the start page that misses fall back to, docs/index.html serves folder requests, and the
    // Chinese file name is for percent-decoded UTF-8. secret.txt lies outside the store for the
    // dot-dot rows. disk/icon.png holds different bytes from store/icon.png, which shows which
    // folder won.
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        store_ = tmp_.filePath(QStringLiteral("store"));
        disk_ = tmp_.filePath(QStringLiteral("disk"));
        write(store_ + "/index.html", "start page");
        write(store_ + "/page.html", "page");
        write(store_ + "/docs/index.html", "docs");
        write(store_ + "/icon.png", "png");
        write(store_ + "/sub/readme.txt", "readme");
        write(store_ + "/noext", "raw");
        write(store_ + "/中文.svg", "svg");
        write(tmp_.filePath("secret.txt"), "secret");
        write(disk_ + "/models/m/config.json", "{}");
        write(disk_ + "/icon.png", "disk icon");
    }

    // The key rules as the rows show them: only an empty path and a single "/" become
    // "/index.html", while "//" collapses to "/". Percent escapes are decoded exactly once, so
    // "%252e" ends as "%2e". Encoded slashes and backslashes become separators after decoding.
    // ".." survives in the key, so rejecting it is left to lookup. Escapes that cannot be decoded
    // stay literal, and invalid UTF-8 becomes U+FFFD.
    void key_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << ""
                               << "/index.html";
        QTest::newRow("root") << "/"
                              << "/index.html";
        QTest::newRow("double root") << "//"
                                     << "/";
        QTest::newRow("plain") << "presets/a.png"
                               << "/presets/a.png";
        QTest::newRow("leading slash") << "/presets/a.png"
                                       << "/presets/a.png";
        QTest::newRow("one trailing slash removed") << "/docs/"
                                                    << "/docs";
        QTest::newRow("empty and dot segments") << "/a//./b/."
                                                << "/a/b";
        QTest::newRow("backslashes") << "\\presets\\a.png"
                                     << "/presets/a.png";
        QTest::newRow("dot-dot kept") << "/a/../b"
                                      << "/a/../b";
        QTest::newRow("encoded dot-dot") << "%2e%2E/secret"
                                         << "/../secret";
        QTest::newRow("encoded separators") << "a%2Fb%5Cc"
                                            << "/a/b/c";
        QTest::newRow("decoded once") << "%252e%252e/x"
                                      << "/%2e%2e/x";
        QTest::newRow("bad escape kept") << "a%zz%4"
                                         << "/a%zz%4";
        QTest::newRow("lone percent") << "%"
                                      << "/%";
        QTest::newRow("UTF-8") << "%E4%B8%AD.png"
                               << "/中.png";
        QTest::newRow("invalid UTF-8") << "%ff.png" << QStringLiteral("/\uFFFD.png");
    }
    // assetKey is pure and needs no folders, so these rows do not depend on initTestCase.
    void key() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QCOMPARE(assetKey(path), key);
    }

    // Columns are the request, the key actually served and its type. Anything not served as asked
    // falls back to "/index.html": a missing file, a folder, any ".." segment (even
    // "/sub/../icon.png", which would resolve to a real file), a bad escape, and an encoded NUL. A
    // path without an extension tries ".html" and then the folder's index.html.
    void lookup_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::newRow("empty") << ""
                               << "/index.html"
                               << "text/html";
        QTest::newRow("root") << "/"
                              << "/index.html"
                              << "text/html";
        QTest::newRow("file") << "/icon.png"
                              << "/icon.png"
                              << "image/png";
        QTest::newRow("backslash path") << "sub\\readme.txt"
                                        << "/sub/readme.txt"
                                        << "text/plain";
        QTest::newRow(".html added") << "/page"
                                     << "/page.html"
                                     << "text/html";
        QTest::newRow("folder index") << "/docs"
                                      << "/docs/index.html"
                                      << "text/html";
        QTest::newRow("folder index, trailing slash") << "/docs/"
                                                      << "/docs/index.html"
                                                      << "text/html";
        QTest::newRow("no extension") << "/noext"
                                      << "/noext"
                                      << "application/octet-stream";
        QTest::newRow("encoded name") << "/%E4%B8%AD%E6%96%87.svg"
                                      << "/中文.svg"
                                      << "image/svg+xml";
        QTest::newRow("unknown → start page") << "/presets/NotThere.png"
                                              << "/index.html"
                                              << "text/html";
        QTest::newRow("a folder is no file") << "/sub"
                                             << "/index.html"
                                             << "text/html";
        QTest::newRow("dot-dot") << "../secret.txt"
                                 << "/index.html"
                                 << "text/html";
        QTest::newRow("dot-dot inside") << "/sub/../../secret.txt"
                                        << "/index.html"
                                        << "text/html";
        QTest::newRow("dot-dot to a real file") << "/sub/../icon.png"
                                                << "/index.html"
                                                << "text/html";
        QTest::newRow("encoded dot-dot") << "%2e%2e/secret.txt"
                                         << "/index.html"
                                         << "text/html";
        QTest::newRow("backslash dot-dot") << "..\\secret.txt"
                                           << "/index.html"
                                           << "text/html";
        QTest::newRow("invalid escape") << "/icon%zz.png"
                                        << "/index.html"
                                        << "text/html";
        QTest::newRow("NUL") << "/icon.png%00.txt"
                             << "/index.html"
                             << "text/html";
        QTest::newRow("compiled store before disk") << "/icon.png"
                                                    << "/icon.png"
                                                    << "image/png";
        QTest::newRow("disk folder") << "/models/m/config.json"
                                     << "/models/m/config.json"
                                     << "application/json";
    }
    // The expected bytes come from the store folder when the key exists there and from the disk
    // folder otherwise. For "/icon.png" both exist, so the row passes only if the served bytes are
    // "png" and not "disk icon".
    void lookup() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, type);
        const auto asset = AssetStore(store_, disk_).get(path);
        QVERIFY(asset);
        QCOMPARE(asset->key, key);
        QCOMPARE(asset->contentType, type);
        const QString file = QFileInfo::exists(store_ + key) ? store_ + key : disk_ + key;
        QFile expected(file);
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(asset->bytes, expected.readAll());
    }

    // This store has one folder and no index.html at its root, so a miss has no start page to fall
    // back on and get returns nothing. A hit still works.
    void withoutStartPage() {
        // Must be registered before the call that logs. QTest fails the slot if no warning
        // matching "not found" arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not found"));
        QVERIFY(!AssetStore(store_ + "/sub").get("/missing"));
        QVERIFY(AssetStore(store_ + "/sub").get("/readme.txt"));
    }

    // The rows show that extension matching ignores case ("A.PNG"). Only a dot in the last segment
    // counts ("v1.2/readme"). A trailing dot and extensions outside the table, such as onnx, give
    // application/octet-stream.
    void contentType_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::newRow("html") << "/index.html"
                              << "text/html";
        QTest::newRow("js") << "/app.js"
                            << "text/javascript";
        QTest::newRow("css") << "/theme.css"
                             << "text/css";
        QTest::newRow("png, upper case") << "/A.PNG"
                                         << "image/png";
        QTest::newRow("svg") << "/favicon.svg"
                             << "image/svg+xml";
        QTest::newRow("webp") << "/a.webp"
                              << "image/webp";
        QTest::newRow("ttf") << "/fonts/a.ttf"
                             << "font/ttf";
        QTest::newRow("wasm") << "/vendor/opencv.wasm"
                              << "application/wasm";
        QTest::newRow("onnx") << "/models/a.onnx"
                              << "application/octet-stream";
        QTest::newRow("dot in folder only") << "/v1.2/readme"
                                            << "application/octet-stream";
        QTest::newRow("trailing dot") << "/a."
                                      << "application/octet-stream";
    }
    // assetContentType works on a key alone, and no file needs to exist.
    void contentType() {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QCOMPARE(assetContentType(key), type);
    }

    // The program's own store, compiled in.
    void compiledStore_data() {
        // Unlike the folder rows, the request here is matched against the program's bundled
        // assets.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::newRow("start page") << "/"
                                    << "/index.html"
                                    << "text/html";
        QTest::newRow("icon") << "/icon.png"
                              << "/icon.png"
                              << "image/png";
        QTest::newRow("favicon") << "favicon.svg"
                                 << "/favicon.svg"
                                 << "image/svg+xml";
        QTest::newRow("font") << "/fonts/Inter_400Regular.ttf"
                              << "/fonts/Inter_400Regular.ttf"
                              << "font/ttf";
        QTest::newRow("font licence") << "/fonts/Oswald_OFL.txt"
                                      << "/fonts/Oswald_OFL.txt"
                                      << "text/plain";
        QTest::newRow("missing preset") << "/presets/NotThere.png"
                                        << "/index.html"
                                        << "text/html";
        // Qt would resolve ":/assets/../assets/icon.png" to the icon; the store must not.
        QTest::newRow("dot-dot back in") << "/../assets/icon.png"
                                         << "/index.html"
                                         << "text/html";
        // Lookup is case-sensitive, though content-type matching is not, so "/ICON.PNG" misses and
        // falls back to the start page.
        QTest::newRow("case matters") << "/ICON.PNG"
                                      << "/index.html"
                                      << "text/html";
    }
    // Only non-empty bytes are checked, since the bundled contents are not known here.
    void compiledStore() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, type);
        const auto asset = getAsset(path);
        QVERIFY(asset);
        QCOMPARE(asset->key, key);
        QCOMPARE(asset->contentType, type);
        QVERIFY(!asset->bytes.isEmpty());
    }

    // Decodes the bundled icon as PNG. The pixel at (0, 0) must be fully transparent and the pixel
    // at (128, 20) fully opaque.
    void compiledIconIs256px() {
        const auto icon = getAsset(QStringLiteral("/icon.png"));
        QVERIFY(icon);
        const QImage image = QImage::fromData(icon->bytes, "PNG");
        QCOMPARE(image.size(), QSize(256, 256));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);       // rounded corner
        QCOMPARE(image.pixelColor(128, 20).alpha(), 255);  // the tile
    }

    // Compares byte for byte with the font in the source tree. TARMELO_SOURCE_DIR must expand to a
    // string literal, because it is joined to the path by literal concatenation.
    void compiledFontIsWhole() {
        const auto font = getAsset(QStringLiteral("/fonts/Oswald_700Bold.ttf"));
        QVERIFY(font);
        QFile source(QStringLiteral(TARMELO_SOURCE_DIR "/assets/fonts/Oswald_700Bold.ttf"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(font->bytes, source.readAll());
    }
};

// Creates only a QCoreApplication. The slots here need no GUI application object.
QTEST_GUILESS_MAIN(TestAssetStore)
#include "test_asset_store.moc"
