/*
 * Checks the media type lookup by file name, the list of image extensions and the probe that
 * reduces an image to its size and average border colour. The images are drawn in memory and
 * encoded as PNG, so the expected averages can be worked out by hand. The last cases pin what
 * comes back for bytes that are no image and for a local file URL.
 */
#include "support/vopa_test.h"

#include "lib_data/transfer_helper_media.h"

#include <QBuffer>
#include <QImage>
#include <QMimeDatabase>

// Media types by extension and the border-colour probe of preview images.
class TransferMedia : public QObject {
    Q_OBJECT

    static QByteArray png(const QImage& image) {
        // PNG is lossless, so the probe decodes exactly the pixels that were set. A lossy format
        // would shift the averages.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private slots:
    void mimeType_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pdf") << "a/b/report.pdf" << "application/pdf";
        QTest::newRow("upper-case png") << "photo.PNG" << "image/png";
        QTest::newRow("no dot") << "blob" << "application/octet-stream";
        QTest::newRow("unknown") << "x.zzqq" << "application/octet-stream";
    }
    void mimeType() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(getMimeType(path), expected);
    }

    void ownTableWhereTheSystemHasNone() {
        // .hwp: the system table wins when it knows the type; otherwise ours says x-hwp.
        static const QMimeDatabase db;
        // MatchExtension looks at the name alone, so no such file has to exist. isDefault() means
        // that the system table knows nothing better than application/octet-stream.
        const QMimeType system = db.mimeTypeForFile(QStringLiteral("a.HWP"), QMimeDatabase::MatchExtension);
        const QString expected = system.isDefault() ? QStringLiteral("application/x-hwp") : system.name();
        QCOMPARE(getMimeType(QStringLiteral("a.HWP")), expected);
        QVERIFY(!getMimeType(QStringLiteral("x.hwpx")).isEmpty());
    }

    void imageExtensions_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("expected");
        QTest::newRow("png") << "png" << true;
        QTest::newRow("tga") << "tga" << true;
        // The extension is compared as given: a leading dot or upper case makes it unknown, so
        // callers must strip and lower it first.
        QTest::newRow("with dot") << ".png" << false;
        QTest::newRow("upper case") << "JPG" << false;
        QTest::newRow("jpeg") << "jpeg" << false;
    }
    void imageExtensions() {
        QFETCH(QString, extension);
        QFETCH(bool, expected);
        QCOMPARE(isImage(extension), expected);
    }

    void probeOneRedPixel() {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(QColor(255, 0, 0, 255));
        const VopaImageProbe probe = probeImageBytes(png(image));
        // Comparing the dumped text pins the order of the keys as well as the numbers.
        QCOMPARE(probe.toJson().dump(), std::string(R"({"width":1,"height":1,"edge":{"r":255,"g":0,"b":0,"a":255}})"));
    }

    void probeCountsCornersTwice() {
        // 3 x 2, left column white, the rest black: the border holds 2*3 + 2*2 = 10 samples, of
        // which the white column gives (0,0),(0,1) on rows and (0,0),(0,1) on the left edge = 4.
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 0, 255));
        image.setPixelColor(0, 0, Qt::white);
        image.setPixelColor(0, 1, Qt::white);
        const VopaImageProbe probe = probeImageBytes(png(image));
        QCOMPARE(probe.width, 3);
        QCOMPARE(probe.height, 2);
        // 4 * 255 / 10 = 102. Counting each border pixel once would give 2 white of 6 and an
        // average of 85.
        QCOMPARE(probe.r, 4 * 255 / 10);
        QCOMPARE(probe.a, 255);
    }

    void probeOfNonImageFallsBack() {
        const VopaImageProbe probe = probeImageBytes("<html>not an image</html>");
        // Undecodable bytes give no error but a size of 100 x 100 with a fully transparent edge.
        QCOMPARE(probe.toJson().dump(), std::string(R"({"width":100,"height":100,"edge":{"r":0,"g":0,"b":0,"a":0}})"));
    }

    void probeNeverFetchesLocalFiles() {
        // A file URL gives no value at all, unlike the 100 x 100 result for undecodable bytes.
        QVERIFY(!QCoro::waitFor(getImageSizeAndEdgeColor(QStringLiteral("file:///etc/hostname"))).has_value());
    }
};

VOPA_TEST_MAIN(TransferMedia)
#include "tst_transfer_media.moc"
