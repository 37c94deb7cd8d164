/*
 * Drives the signature panel through real mouse clicks and reads the results back from three
 * holders that each test owns. A panel reads the holders when it opens and writes them when a
 * button is pressed, so most tests open one panel to sign and a second one over the same holders
 * to see what was kept. The other half tests the check that decides whether an SVG string may be
 * drawn, with markup built by hand and with a stroke from the real pad controller. The last tests
 * look at the window's mask and save pictures of the panel for viewing by eye.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/widgets/vopa_free_hand_canvas_view.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/sinature_pannel.h"
#include "views/desktop_main/box/signature_strokes.h"

#include <QPainter>
#include <QSvgRenderer>

// The signature panel drawn on with the mouse, its three holders, and the one signature check.
namespace {

void drawSignature(QWidget* pad) { drawSignatureStroke(pad); }

// Presses a button by its object name. A failed lookup leaves this helper but not the test that
// called it, which then goes on to its next check.
void click(SignaturePanel& panel, const char* name) {
    auto* button = panel.findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// An empty holder gives a null image, so a later size comparison fails with a message instead of
// reading an absent value.
QImage png(const std::optional<QByteArray>& bytes) { return bytes ? QImage::fromData(*bytes, "PNG") : QImage(); }

// The window with the panel over it, as a user sees it.
QImage panelOverWindow(SignaturePanel& panel, const QSize& windowSize) {
    // The panel must take its size from the window before it is grabbed, because the centring
    // below uses the size of the grabbed card.
    panel.fitInto(windowSize);
    QImage out(windowSize, QImage::Format_ARGB32);
    out.fill(QColor(238, 240, 244));
    QPainter p(&out);
    // A black veil of alpha 90 out of 255 darkens the ground around the card.
    p.fillRect(out.rect(), QColor(0, 0, 0, 90));
    const QPixmap card = panel.grab();
    p.drawPixmap(QPoint((windowSize.width() - card.width()) / 2, (windowSize.height() - card.height()) / 2), card);
    return out;
}

// The panel receives the addresses of these holders. Each test declares them before its panels, so
// they are destroyed after the panels that point at them.
struct Holders {
    VopaTextHolder svg;
    VopaBytesHolder image;
    VopaBytesHolder fit;
};

} // namespace

class TestSinaturePannel : public QObject {
    Q_OBJECT

private slots:
    void init() {
        DEBUGFLAG = true;
        // signatureCheck counts the reports, so lines left by an earlier test or data row would
        // spoil its result.
        debug_reports.clear();
    }

    void drawnSignatureFillsTheHolders_data() {
        // Width divided by height: 4.0 asks for a pad four times as wide as it is tall.
        QTest::addColumn<double>("aspect");
        QTest::newRow("square item") << 1.0;
        QTest::newRow("wide item") << 4.0;
    }
    void drawnSignatureFillsTheHolders() {
        QFETCH(double, aspect);
        Holders h;
        SignaturePanel panel(&h.svg, &h.image, &h.fit, aspect);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.preview());
        QCOMPARE(double(panel.pad()->width()) / panel.pad()->height(), aspect);
        drawSignature(panel.pad());
        QCOMPARE(panel.padControl().drawables().size(), 1);
        QVERIFY(!h.svg.value()); // nothing is written before a button is pressed
        click(panel, "signatureSave");
        QCOMPARE(panel.result(), int(QDialog::Accepted));

        QVERIFY(h.svg.value());
        QVERIFY(sinature_pannel::isDrawableSignatureSvg(*h.svg.value()));
        QSvgRenderer renderer(h.svg.value()->toUtf8());
        QVERIFY(renderer.isValid());
        // The view box equals the pad's size in widget units, whatever the aspect. The stored
        // pictures below are 512 by 256 in both rows.
        QCOMPARE(renderer.viewBoxF().size(), QSizeF(panel.pad()->size()));

        const QImage white = png(h.image.value());
        QCOMPARE(white.size(), QSize(512, 256));
        QCOMPARE(white.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(white.pixelColor(511, 255), QColor(Qt::white));
        const QImage fitted = png(h.fit.value());
        QCOMPARE(fitted.size(), QSize(512, 256));
        // The fitted picture keeps a transparent ground where the other one is white, so alpha
        // tells ink from ground in the count below.
        QCOMPARE(fitted.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(fitted.pixelColor(511, 255).alpha(), 0);
        // Fitted: the strokes reach two opposite edges of the picture.
        int inked = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                inked += fitted.pixelColor(x, y).alpha() > 0;
        // The picture has 512 x 256 = 131072 pixels, so the threshold asks for about 1.5 percent
        // of them to carry ink.
        QVERIFY(inked > 2000);
    }

    // A signed item: the preview shows the signature while the pad is empty; "지우기" empties the
    // holders and the preview at once, and "취소" then leaves them empty.
    void clearEmptiesAndCancelKeeps() {
        Holders h;
        SignaturePanel first(&h.svg, &h.image, &h.fit, 2.0);
        first.show();
        drawSignature(first.pad());
        click(first, "signatureSave");
        // A copy is taken now because the clear button below empties the holder, and the last part
        // of the test signs the item again with it.
        const QString signature = *h.svg.value();

        SignaturePanel panel(&h.svg, &h.image, &h.fit, 2.0);
        panel.show();
        QVERIFY(panel.preview());
        QVERIFY(panel.padControl().drawables().isEmpty());
        // Parsing is still running right after construction, so the picture has to be awaited with
        // an event loop rather than read at once.
        QVERIFY(panel.preview()->isParsing());
        QTRY_VERIFY(!panel.preview()->picture().isNull());
        click(panel, "signatureClear");
        QVERIFY(!h.svg.value() && !h.image.value() && !h.fit.value());
        // Clearing writes the holders at once but leaves the panel open; it is the cancel button
        // that closes it.
        QVERIFY(panel.isVisible());
        QVERIFY(panel.preview()->picture().isNull());
        click(panel, "signatureCancel");
        QCOMPARE(panel.result(), int(QDialog::Rejected));
        QVERIFY(!h.svg.value());

        // "취소" on a signed item leaves it signed; so does "저장" with nothing drawn.
        h.svg.setValue(signature);
        // Either button closes the panel, so each round needs a new one over the same holders.
        for (const char* button : {"signatureCancel", "signatureSave"}) {
            SignaturePanel again(&h.svg, &h.image, &h.fit, 2.0);
            again.show();
            click(again, button);
            QVERIFY(!again.isVisible());
            QCOMPARE(h.svg.value(), std::optional<QString>(signature));
        }
    }

    // What another user's response may hold as a signature; each refusal is one debug line.
    void signatureCheck_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<bool>("drawable");
        // A real stroke supplies the accepted case, so the check is held to what the pad itself
        // writes and not just to hand-made markup.
        VopaFreeHandController pad;
        pad.setCanvasSize(QSizeF(200, 100));
        pad.setVariableWidth(1, 10);
        pad.setFreeStyleMode(VopaFreeStyleMode::draw);
        pad.beginStroke({10, 10}, 0);
        pad.extendStroke({190, 90}, 40);
        // The svg element is left open here; the rows append their content and the closing tag.
        const QString open = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">");
        QTest::newRow("pad output") << *pad.toSvg() << true;
        QTest::newRow("inner reference") << open + "<defs><path id=\"a\" d=\"M0 0L9 9\"/></defs><use href=\"#a\"/></svg>" << true;
        // The reference stays inside the document, as in the accepted row above, so it is the
        // image element itself that is refused.
        QTest::newRow("picture") << open + "<image href=\"#a\" width=\"9\" height=\"9\"/></svg>" << false;
        QTest::newRow("outside href") << open + "<use xlink:href=\"https://evil.example/a.svg#p\"/></svg>" << false;
        QTest::newRow("outside url") << open + "<path d=\"M0 0L9 9\" fill=\"url(file:///etc/passwd)\"/></svg>" << false;
        // A document type must stand before the root element, hence the text placed in front of
        // the shared opening.
        QTest::newRow("entity") << "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e \"x\">]>" + open + "<text>&e;</text></svg>"
                                << false;
        QTest::newRow("script") << open + "<script>alert(1)</script></svg>" << false;
        // The padding alone is as long as the limit, so the markup around it pushes the text over.
        // The path is otherwise plain, which leaves length as the ground for refusal.
        QTest::newRow("oversize") << open + "<path d=\"M0 0" + QString(sinature_pannel::kMaxSignatureSvgBytes, u' ') + "\"/></svg>"
                                  << false;
        QTest::newRow("no svg") << QStringLiteral("not a drawing") << false;
    }
    void signatureCheck() {
        QFETCH(QString, svg);
        QFETCH(bool, drawable);
        QCOMPARE(sinature_pannel::isDrawableSignatureSvg(svg), drawable);
        // Counted before the rendering call below, so the one expected report comes from the check
        // alone.
        QCOMPARE(debug_reports.size(), drawable ? 0 : 1);
        // Rendering follows the same verdict: a refused string gives a null picture, an accepted
        // one does not.
        QCOMPARE(sinature_pannel::renderSignatureSvg(svg, QSize(40, 20)).isNull(), !drawable);
    }

    // The window is the card's rounded shape: nothing of it lies beyond the rounded corners, where a
    // window manager without compositing paints a translucent window's ground black.
    void windowHasTheCardsShape_data() {
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QSize>("window");
        QTest::newRow("square, large window") << 1.0 << QSize(1280, 960);
        QTest::newRow("wide, small window") << 4.0 << QSize(600, 500);
    }
    void windowHasTheCardsShape() {
        QFETCH(double, aspect);
        QFETCH(QSize, window);
        Holders h;
        SignaturePanel panel(&h.svg, &h.image, &h.fit, aspect);
        panel.fitInto(window);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QRegion shape = panel.mask();
        QVERIFY(!shape.isEmpty());
        const QRect card = panel.rect();
        // The corner points of a QRect are its last pixels inside, not points beyond it, so each
        // of them is a real pixel of the window that the mask must leave out.
        for (const QPoint corner : {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()})
            QVERIFY2(!shape.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(shape.contains(card.center()));
        // One pixel in from the middle of the top and left edges must still belong to the shape,
        // which shows that just the corners are cut and not a whole margin.
        QVERIFY(shape.contains(QPoint(card.center().x(), card.top() + 1)));
        QVERIFY(shape.contains(QPoint(card.left() + 1, card.center().y())));
    }

    // Looked at: empty and signed, square and wide, in a large and a small window.
    void renderings() {
        for (double aspect : {1.0, 4.0})
            for (const QSize window : {QSize(1280, 960), QSize(600, 500)}) {
                // New holders for each combination make the first panel start unsigned.
                Holders h;
                SignaturePanel panel(&h.svg, &h.image, &h.fit, aspect);
                panel.fitInto(window);
                panel.show();
                const QString tag = QStringLiteral("_%1_%2x%3").arg(aspect).arg(window.width()).arg(window.height());
                QVERIFY(panelOverWindow(panel, window).save(vopa_test::outputDir() + "/signature_empty" + tag + ".png"));
                QVERIFY(panel.width() <= window.width() && panel.height() <= window.height());
                drawSignature(panel.pad());
                click(panel, "signatureSave");
                SignaturePanel signedPanel(&h.svg, &h.image, &h.fit, aspect);
                signedPanel.show();
                // The preview is parsed in the background; without this wait the picture could be
                // saved before the old signature appears in it.
                QTRY_VERIFY(!signedPanel.preview()->isParsing());
                drawSignature(signedPanel.pad());
                QVERIFY(panelOverWindow(signedPanel, window).save(vopa_test::outputDir() + "/signature_signed" + tag + ".png"));
            }
    }
};

VOPA_TEST_MAIN(TestSinaturePannel)
#include "tst_sinature_pannel.moc"
