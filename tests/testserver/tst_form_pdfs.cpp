#include "support/vopa_test.h"

#include "support/json_compare.h"

#include "views/desktop_main/box/pdf_tools.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/generated_forms.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/saved_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QSet>

#include <QCoroTask>

// The paper forms our generator draws under the sample documents: they open as A4 PDFs with the Korean
// font embedded, every item of a sample sits on a ruled box of its form, and the loopback server serves
// them to the demo school's forms.
namespace {

using Json = nlohmann::ordered_json;
using Sample = const QList<Json>& (*)();


QString formPath(const QString& name) { return QDir(vts::generatedFormsFolder()).filePath(name); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage renderPage(QPdfDocument& pdf, int page, int width) {
    const QSizeF points = pdf.pagePointSize(page - 1);
    const QSize size(width, int(width * points.height() / points.width()));
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, pdf.render(page - 1, size));
    return out;
}

// Any of two neighbouring pixels dark: a thin ruled line drawn between two pixel columns still counts.
bool dark(const QImage& img, int x, int y, bool vertical) {
    auto at = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < img.width() && py < img.height() && qGray(img.pixel(px, py)) < 170;
    };
    return at(x, y) || (vertical ? at(x + 1, y) : at(x, y + 1));
}

// A ruled line at x (vertical) or y (horizontal) that covers the span nearly whole; text never does.
bool lineAt(const QImage& img, int at, int from, int to, bool vertical) {
    int hits = 0, total = 0;
    for (int t = from; t <= to; ++t, ++total)
        hits += vertical ? dark(img, at, t, true) : dark(img, t, at, false);
    return total > 0 && hits >= total * 0.85;
}

// From the item's centre outwards, the first ruled line on each side must be the item's own edge or a
// box around it: never inside the item, and not far outside it.
QString offBox(const QImage& img, const QRectF& r) {
    // Samples 2 and 3 lie within a few units of the boxes drawn for the fuller sample (their small
    // boxes are 44.8 wide over 36-wide check boxes), plus two pixels for the width of the ruled line.
    constexpr double kInside = 10, kOutside = 80;
    const int cx = int(r.center().x()), cy = int(r.center().y());
    const int top = int(r.top() + 3), bottom = int(r.bottom() - 3), left = int(r.left() + 3), right = int(r.right() - 3);
    QStringList faults;
    auto scan = [&](const char* side, int start, int step, double edge, bool vertical, int from, int to) {
        for (int p = start; step < 0 ? p >= edge - kOutside : p <= edge + kOutside; p += step) {
            if (!lineAt(img, p, from, to, vertical))
                continue;
            const bool inside = step < 0 ? p > edge + kInside : p < edge - kInside;
            if (inside)
                faults << QStringLiteral("%1 line at %2 inside the edge %3").arg(QLatin1String(side)).arg(p).arg(edge);
            return;
        }
        faults << QStringLiteral("no %1 line near %2").arg(QLatin1String(side)).arg(edge);
    };
    scan("left", cx, -1, r.left(), true, top, bottom);
    scan("right", cx, 1, r.right(), true, top, bottom);
    scan("top", cy, -1, r.top(), false, left, right);
    scan("bottom", cy, 1, r.bottom(), false, left, right);
    return faults.join(QStringLiteral("; "));
}

struct Placed {
    int index;
    QRectF rect;
};

// The items of the page that no other item names as parent, children placed in page units.
QList<Placed> leaves(const QList<Json>& items, int page) {
    QSet<int> parents;
    for (const Json& m : items)
        if (m.value("parentindex", -1) >= 0)
            parents.insert(m["parentindex"].get<int>());
    QList<Placed> out;
    for (const Json& m : items) {
        if (m["pageindex"].get<int>() != page || parents.contains(m["index"].get<int>()))
            continue;
        QRectF r(m["px"].get<double>(), m["py"].get<double>(), m["width"].get<double>(), m["height"].get<double>());
        if (const int p = m.value("parentindex", -1); p >= 0)
            r.translate(items[p]["px"].get<double>(), items[p]["py"].get<double>());
        out.append({m["index"].get<int>(), r});
    }
    return out;
}

const Sample kSamples[] = {stored_data1, stored_data2, stored_data3, stored_data4, stored_data5};

constexpr int kMargin = 16;

// The rendered page with the page layer over it, as the views show one.
class PageHost : public QWidget {
public:
    QImage page;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE9, 0xEB, 0xEE));
        p.drawImage(kMargin, kMargin, page);
    }
};

Json asArray(const QList<Json>& items) {
    Json out = Json::array();
    for (const Json& m : items)
        out.push_back(m);
    return out;
}

} // namespace

class TestFormPdfs : public QObject {
    Q_OBJECT

    vts::TestServer server;

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        VopaSettings::setInstance(s);
    }

    void forms_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("caption");
        QTest::newRow("trip reply") << "w54_trip_reply.pdf" << 1 << "회신서";
        QTest::newRow("application") << "w54_learning_application.pdf" << 1 << "신청서";
        QTest::newRow("compact") << "w54_learning_application_compact.pdf" << 1 << "연락처";
        QTest::newRow("five pages") << "w54_experiential_learning_set.pdf" << 5 << "교과별";
    }
    void forms() {
        QFETCH(QString, file);
        QFETCH(int, pages);
        QFETCH(QString, caption);
        const QString path = formPath(file);
        QPdfDocument pdf;
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), pages);
        for (int i = 0; i < pages; ++i) {
            const QSizeF a4 = pdf.pagePointSize(i);
            QVERIFY2(qAbs(a4.width() - 595.3) < 1 && qAbs(a4.height() - 841.9) < 1, qPrintable(QString::number(a4.width())));
        }
        // An independent reader finds the Korean font embedded and the captions as text.
        const QString fonts = pdf_tools::run(QStringLiteral("pdffonts"), {path});
        QVERIFY2(fonts.contains(QStringLiteral("NanumGothic")), qPrintable(fonts));
        for (const QString& line : fonts.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("NanumGothic")))
                QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));
        QString text;
        for (int i = 1; i <= pages; ++i)
            text += pdf_tools::pageText(path, i, false);
        QVERIFY2(text.contains(caption), qPrintable(text.left(400)));
        // Its first page as the thumbnail beside it.
        const QImage thumb(path.chopped(4) + QStringLiteral(".png"));
        QVERIFY(!thumb.isNull() && thumb.width() == 360);
    }

    // Every item of a sample sits on a ruled box of the form it lies over; the frames of the page layer
    // over the rendered page are saved at page widths 1280 and 640 for a person to look at.
    void itemsSitOnTheirBoxes_data() {
        QTest::addColumn<int>("sample");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::newRow("1 trip") << 1 << "w54_trip_reply.pdf" << 1;
        QTest::newRow("2 over the application") << 2 << "w54_learning_application.pdf" << 1;
        QTest::newRow("3 over the application") << 3 << "w54_learning_application.pdf" << 1;
        QTest::newRow("4 compact") << 4 << "w54_learning_application_compact.pdf" << 1;
        for (int page = 1; page <= 5; ++page)
            QTest::addRow("5 page %d", page) << 5 << "w54_experiential_learning_set.pdf" << page;
    }
    void itemsSitOnTheirBoxes() {
        QFETCH(int, sample);
        QFETCH(QString, file);
        QFETCH(int, page);
        QPdfDocument pdf;
        QCOMPARE(pdf.load(formPath(file)), QPdfDocument::Error::None);
        const QList<Json>& items = kSamples[sample - 1]();
        const QImage rendered = renderPage(pdf, page, 1280);
        const QList<Placed> placed = leaves(items, page);
        QVERIFY(!placed.isEmpty());
        for (const Placed& p : placed) {
            const QString fault = offBox(rendered, p.rect);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("item %1: ").arg(p.index) + fault));
        }
        // The page layer draws the page's top-level items only, over the page, at both widths.
        QList<std::int64_t> topLevel;
        for (const Json& m : items)
            if (m["pageindex"] == page && m.value("parentindex", -1) < 0)
                topLevel << m["index"].get<std::int64_t>();
        for (int width : {1280, 640}) {
            BOX_INTERFACE_PROVIDER store;
            KEY_INTERFACE_PROVIDER keys;
            store.loadBoxData(page, asArray(items), true);
            PageHost host;
            host.page = renderPage(pdf, page, width);
            host.resize(width + 2 * kMargin, host.page.height() + 2 * kMargin);
            auto* layer = new MovableBoxScreen(QPointF(kMargin, kMargin), page, host.page.height(), width, width / 1280.0,
                                               {}, &host, &store, &keys);
            layer->setGeometry(host.rect());
            layer->setBackdrop(host.page);
            host.show();
            layer->rebuild();
            QCoreApplication::processEvents();
            QList<std::int64_t> placed;
            for (const MovableBoxDataPtr& b : layer->placedItems())
                placed << b->index;
            QCOMPARE(placed, topLevel);
            vopa_test::saveGrab(&host, QStringLiteral("w54_sample%1_page%2_%3").arg(sample).arg(page).arg(width));
        }
    }

    // The demo school's forms name the drawn PDFs by the SHA-256 of their bytes, and the client downloads
    // and renders them, and their thumbnails, from the loopback server.
    void servedToTheDemoForms_data() {
        QTest::addColumn<QString>("boxcode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("lastPage");
        QTest::newRow("approval form") << "33400" << "PUBLIC_FORM" << "w54_learning_application_compact.pdf" << 4 << 1;
        QTest::newRow("trip reply form") << "33401" << "PRIVATE_FORM" << "w54_trip_reply.pdf" << 1 << 1;
        QTest::newRow("five-page form") << "33402" << "PUBLIC_FORM" << "w54_experiential_learning_set.pdf" << 5 << 5;
    }
    void servedToTheDemoForms() {
        QFETCH(QString, boxcode);
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(int, sample);
        QFETCH(int, lastPage);
        const QByteArray bytes = readAll(formPath(file));
        QVERIFY(bytes.startsWith("%PDF"));
        const QString code =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".pdf");
        const Json* record = nullptr;
        for (const Json& b : server.store().data()["boxes"])
            if (b["boxcode"] == boxcode.toStdString())
                record = &b;
        QVERIFY(record);
        JSON_COMPARE((*record)["groupcode"], Json("1001"));
        QCOMPARE(QString::fromStdString((*record)["type"].get<std::string>()), type);
        QCOMPARE(QString::fromStdString((*record)["canvas"]["hashcode"].get<std::string>()), code);
        QCOMPARE((*record)["canvas"]["filesize"].get<qsizetype>(), bytes.size());
        // The form's items are the sample's, in the stored form of an item.
        const QList<Json>& items = kSamples[sample - 1]();
        QCOMPARE((*record)["contents"].size(), size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            for (auto it = items[i].begin(); it != items[i].end(); ++it)
                if (it.key() != "targetuserid")
                    JSON_COMPARE((*record)["contents"][size_t(i)][it.key()], it.value());

        std::optional<BoxMain> box = BoxMain::fromJson(*record);
        QVERIFY(box);
        auto shared = std::make_shared<BoxMain>(std::move(*box));
        const QImage first = QCoro::waitFor(box_hand_drawing::renderPage(shared, 1));
        QCOMPARE(first.width(), 1280);
        QVERIFY(!QCoro::waitFor(box_hand_drawing::renderPage(shared, lastPage)).isNull());
        QVERIFY(QCoro::waitFor(box_hand_drawing::renderPage(shared, lastPage + 1)).isNull());
        const std::optional<ZorvFileData> thumb = QCoro::waitFor(
            downloadAndSaveFile_with_Caching2(file_url::imageUrl(u"pdf_thumb", code), QStringLiteral("thumb.png")));
        QVERIFY(thumb);
        QCOMPARE(QImage(thumb->response.requestPath).width(), 360);
    }

    void cleanupTestCase() { server.stop(); }
};

VOPA_TEST_MAIN(TestFormPdfs)
#include "tst_form_pdfs.moc"
