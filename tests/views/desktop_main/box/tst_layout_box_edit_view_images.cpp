/*
 * Writes small pictures into the test sandbox, turns them into a PDF with generatePdfFromImages,
 * and reads the result back through pdf_tools. picture() makes the input and generate() blocks
 * until the coroutine has ended, so each test can treat the PDF as a finished file. The tests
 * share one output: the document has a fixed name and a later run goes to the same path, which is
 * why one test compares two runs and another checks that a failed run leaves the earlier bytes
 * alone.
 */
#include "support/vopa_test.h"
#include "views/desktop_main/box/layout_box_edit_view_images.h"
#include "views/desktop_main/box/pdf_tools.h"

#include "lib_data/transfer_helper.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>

class TstLayoutBoxEditViewImages : public QObject {
    Q_OBJECT

    QString picture(const QString& name, QSize size, QColor colour,
                    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
        const QString path = vopa_test::sandboxDir() + QStringLiteral("/pictures/") + name;
        // QImageWriter creates no folders, so the path has to exist before the write.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QImageWriter writer(path);
        // For JPEG the turn is stored as orientation data beside the pixels; the pixels keep their
        // own width and height.
        writer.setTransformation(turn);
        if (!writer.write(image))
            qWarning() << writer.errorString();
        return path;
    }

    // waitFor runs an event loop until the task is done, so the result is a plain value.
    static GeneratedPdfFile generate(const QStringList& paths) { return QCoro::waitFor(generatePdfFromImages(paths)); }

private slots:
    void pagesFollowThePicturesInOrder_data() {
        QTest::addColumn<QList<QSize>>("pictures");
        QTest::addColumn<QList<QSizeF>>("pages");
        QTest::newRow("landscape, portrait, exactly the box width")
            << QList<QSize>{{800, 600}, {600, 800}, {2048, 100}}
            << QList<QSizeF>{{800, 600}, {600, 800}, {2048, 100}};
        // 4000 exceeds the box width of 2048, so both sides shrink by 2048/4000 = 0.512 and 3000
        // becomes 1536. Narrower pictures are not enlarged.
        QTest::newRow("wider than the box") << QList<QSize>{{4000, 3000}} << QList<QSizeF>{{2048, 1536}};
    }
    void pagesFollowThePicturesInOrder() {
        QFETCH(QList<QSize>, pictures);
        QFETCH(QList<QSizeF>, pages);
        QStringList paths;
        for (qsizetype i = 0; i < pictures.size(); ++i)
            paths << picture(QStringLiteral("p%1.jpg").arg(i), pictures[i], QColor::fromHsv(int(i) * 90, 200, 200));
        const GeneratedPdfFile written = generate(paths);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QFileInfo(written.path).fileName(), QStringLiteral("사진.pdf"));
        QCOMPARE(pdf_tools::pageSizes(written.path), pages);
        // Pictures only: no text and no fonts.
        QCOMPARE(pdf_tools::run(QStringLiteral("pdffonts"), {written.path}).count(QLatin1Char('\n')), 2);
        // pdfimages lists one row for each embedded picture. The 2 expected from pdffonts above is
        // its heading alone, printed even without fonts.
        QCOMPARE(pdf_tools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), written.path})
                         .count(QStringLiteral(" image ")),
                 pictures.size());
    }

    void turnedPictureCountsTurned() {
        // Stored 800 wide and 600 high, marked as turned by 90 degrees: shown 600 wide.
        const QString turned = picture(QStringLiteral("turned.jpg"), {800, 600}, Qt::darkCyan,
                                       QImageIOHandler::TransformationRotate90);
        const GeneratedPdfFile written = generate({turned});
        QVERIFY2(written.ok(), qPrintable(written.error));
        // A page of 800 by 600 here would mean that the orientation mark was ignored.
        QCOMPARE(pdf_tools::pageSizes(written.path), (QList<QSizeF>{{600, 800}}));
    }

    void secondRunReplacesTheFile() {
        const QString a = picture(QStringLiteral("a.png"), {300, 200}, Qt::red);
        const QString b = picture(QStringLiteral("b.png"), {200, 300}, Qt::blue);
        // The same picture given twice makes two pages, so two files give three pages.
        const GeneratedPdfFile first = generate({a, b, a});
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(pdf_tools::pageSizes(first.path).size(), 3);
        const GeneratedPdfFile second = generate({b});
        QCOMPARE(second.path, first.path);
        QCOMPARE(pdf_tools::pageSizes(second.path), (QList<QSizeF>{{200, 300}}));
    }

    void unreadablePictureWritesNoFile_data() {
        QTest::addColumn<QString>("broken");
        QTest::newRow("missing file") << QStringLiteral("missing.png");
        QTest::newRow("no picture inside") << QStringLiteral("garbage.png");
    }
    void unreadablePictureWritesNoFile() {
        QFETCH(QString, broken);
        const QString good = picture(QStringLiteral("good.png"), {120, 80}, Qt::green);
        const GeneratedPdfFile before = generate({good});
        QVERIFY(before.ok());
        // The bytes are read before the failing run, because that run aims at the same file.
        const QByteArray shown = QFile(before.path).exists() ? [&] {
            QFile f(before.path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        const QString brokenPath = vopa_test::sandboxDir() + QStringLiteral("/pictures/") + broken;
        // Only this row creates a file, so one row fails on opening and the other on decoding.
        if (broken.startsWith(u"garbage")) {
            QFile f(brokenPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x89PNG not really a picture");
        }
        // The broken picture stands between good ones, so the failure comes after a readable
        // picture.
        const GeneratedPdfFile failed = generate({good, brokenPath, good});
        QVERIFY(!failed.ok());
        QVERIFY(failed.path.isEmpty());
        QVERIFY2(failed.error.contains(broken), qPrintable(failed.error));
        // The document shown stays as it was.
        QFile kept(before.path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), shown);
    }

    void decomposedFolderIsWrittenComposed() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // Form D splits each Hangul syllable into its letters. The check below makes sure the
        // folder name really differs from its composed form.
        const QString decomposed = (vopa_test::sandboxDir() + QStringLiteral("/사용자")).normalized(QString::NormalizationForm_D);
        QVERIFY(decomposed != normalizeNFD2NFC(decomposed));
        qputenv("XDG_DATA_HOME", decomposed.toUtf8());
        const GeneratedPdfFile written = generate({picture(QStringLiteral("n.png"), {64, 48}, Qt::gray)});
        // Restored before the checks, since a failing check returns at once and would leave the
        // changed folder to later tests.
        qputenv("XDG_DATA_HOME", saved);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.path, normalizeNFD2NFC(written.path));
        QVERIFY(written.path.startsWith(normalizeNFD2NFC(decomposed) + QLatin1Char('/')));
        QVERIFY(QFileInfo(written.path).isFile());
    }
};

VOPA_TEST_MAIN(TstLayoutBoxEditViewImages)
#include "tst_layout_box_edit_view_images.moc"
