/*
 * Turns names supplied from outside into file names and checks the results. The component table
 * pins the exact output for each input, without touching the disk. The remaining tests place names
 * in real temporary folders through pathInside and freshPathInside, so existing files and symbolic
 * links are real ones. Those tests create their own QTemporaryDir, which is deleted at the end of
 * the function, so nothing carries over between them.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// File names chosen by someone else stay one safe component inside the target folder.
class SafeFileName : public QObject {
    Q_OBJECT

private slots:
    void component_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent path") << "../../x" << "x";
        QTest::newRow("windows drive") << "C:\\x" << "x";
        // A device name gets an underscore in front and keeps its case. An extension does not
        // exempt it, as NUL.txt in the next row shows.
        QTest::newRow("device name") << "con" << "_con";
        QTest::newRow("device name with extension") << "NUL.txt" << "_NUL.txt";
        QTest::newRow("com port") << "com1.pdf" << "_com1.pdf";
        // With no usable character left, the result falls back to a fixed name, so a caller still
        // has something to save under.
        QTest::newRow("empty") << "" << "download";
        QTest::newRow("dots only") << ".." << "download";
        QTest::newRow("trailing dot") << "report.pdf." << "report.pdf";
        QTest::newRow("reserved characters") << "a<b>c:d|e?.txt" << "a_b_c_d_e_.txt";
        QTest::newRow("control character") << QStringLiteral("a\nb.txt") << "a_b.txt";
        // U+202E makes the text after it display right to left, so this name would show as
        // "gpjtxt.exe". The character becomes one underscore instead of being dropped.
        QTest::newRow("direction override") << QStringLiteral("gpj\u202Eexe.txt") << "gpj_exe.txt";
        // Windows also accepts superscript digits in COM and LPT device names, so testing for
        // ASCII digits alone is not enough.
        QTest::newRow("superscript com port") << QStringLiteral("COM\u00B9.txt") << QStringLiteral("_COM\u00B9.txt");
        QTest::newRow("superscript lpt port") << QStringLiteral("lpt\u00B3") << QStringLiteral("_lpt\u00B3");
        QTest::newRow("com0 stays a device") << "COM0.log" << "_COM0.log";
        // Exactly one digit makes a device name: COM0 above is prefixed, com10 is not.
        QTest::newRow("com with two digits is a name") << "com10.txt" << "com10.txt";
        QTest::newRow("embedding") << QStringLiteral("a\u202Ab\u202Bc\u202Cd.pdf") << "a_b_c_d.pdf";
        QTest::newRow("isolates") << QStringLiteral("\u2066fdp.exe\u2069\u2067\u2068.pdf") << "_fdp.exe___.pdf";
        QTest::newRow("ordinary Korean") << QStringLiteral("가정통신문.hwp") << QStringLiteral("가정통신문.hwp");
        // Three separate jamo are composed into the single syllable U+D55C, so both spellings give
        // the same file name.
        QTest::newRow("decomposed Hangul composed")
            << QStringLiteral("\u1112\u1161\u11ab.pdf") << QStringLiteral("한.pdf");
    }
    void component() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(vopa_safe_name::component(name), expected);
    }

    void longNameKeepsExtension() {
        // Each syllable takes three bytes in UTF-8, so the name is 300 * 3 + 4 = 904 bytes. The
        // limit counts bytes, not characters: beside ".pdf" at most 65 syllables fit in 200.
        const QString name = QString(300, QChar(0xD55C)) + QStringLiteral(".pdf");
        const QString safe = vopa_safe_name::component(name);
        QVERIFY(safe.toUtf8().size() <= 200);
        QVERIFY(safe.endsWith(QLatin1String(".pdf")));
    }

    void pathStaysInside_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../../x";
        QTest::newRow("drive") << "C:\\x";
        QTest::newRow("device") << "con";
        QTest::newRow("empty") << "";
        QTest::newRow("absolute") << "/etc/passwd";
    }
    void pathStaysInside() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = vopa_safe_name::pathInside(dir.path(), name);
        QVERIFY(!path.isEmpty());
        // The temporary folder may itself be reached through a link, so the expected side is the
        // resolved path.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
        QVERIFY(vopa_safe_name::isInside(dir.path(), path));
    }

    void neverReplacesAnExistingFile() {
        QTemporaryDir dir;
        const QString first = QDir(dir.path()).filePath(QStringLiteral("notice.pdf"));
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the user's own");
        // Closing flushes the bytes to disk, where the content comparison below has to find them.
        f.close();
        const QByteArray other = "downloaded";
        const QString fresh = vopa_safe_name::freshPathInside(dir.path(), QStringLiteral("notice.pdf"), &other);
        // Different content under the same name puts a counter before the extension.
        QCOMPARE(QFileInfo(fresh).fileName(), QStringLiteral("notice (1).pdf"));
        // The same bytes again: the existing file is already the download.
        const QByteArray same = "the user's own";
        QCOMPARE(vopa_safe_name::freshPathInside(dir.path(), QStringLiteral("notice.pdf"), &same),
                 QDir(QFileInfo(dir.path()).canonicalFilePath()).filePath(QStringLiteral("notice.pdf")));
    }

    void symlinkOutsideIsNotInside() {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString link = QDir(dir.path()).filePath(QStringLiteral("x"));
        // The target is never created, so the link dangles. QFile::exists follows links and would
        // report this name as free.
        QVERIFY(QFile::link(outside.path() + QStringLiteral("/target"), link));
        // The link's own path lies in the folder, so comparing path text would accept it. Only
        // resolving the link shows that it leads out.
        QVERIFY(!vopa_safe_name::isInside(dir.path(), link));
        // A planted link is never written through: a fresh name is taken.
        const QString fresh = vopa_safe_name::freshPathInside(dir.path(), QStringLiteral("x"));
        QCOMPARE(QFileInfo(fresh).fileName(), QStringLiteral("x (1)"));
    }
};

VOPA_TEST_MAIN(SafeFileName)
#include "tst_safe_file_name.moc"
