/*
 * Drives the event list sheet through its public calls and through synthetic input on a host
 * widget. One test compares the date line for single days and ranges, one checks the panel's
 * resting place and its rows for several list lengths, and one checks which gestures close the
 * sheet. The two widget tests open the sheet over a fresh host filled by events() and watch it
 * through a QPointer, because a closed sheet is expected to be deleted.
 */
#include "support/vopa_test.h"

#include "views/mobile_main/announcement/viewCommonDetails.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds nine hours to the local clock before taking the year, so from 15:00 on 31 December it
// already gives the next one. Rows whose expected text has no year pass only if the sheet counts
// the same year as current.
int thisYear() { return QDateTime::currentDateTime().addSecs(9 * 3600).date().year(); }

VopaCalendarEvent calendarEvent(const QString& title, QDate date, std::optional<QDate> end = {}, const QString& desc = {}) {
    VopaCalendarEvent e;
    e.title = title;
    e.description = desc;
    e.date = date;
    e.startTime = QDateTime(date, QTime(9, 0));
    e.endDate = end;
    return e;
}

// Event i falls on March 2 + 3 * i: event 1 is 5 March and has the description, event 3 is 11
// March and runs to 13 March. Titles repeat after seven. From n = 11 on the day would pass 31 and
// the date would be invalid.
QList<VopaCalendarEvent> events(int n) {
    const QStringList titles = {"입학식 및 시업식", "학부모 총회", "1학기 진단평가", "수학여행 (2학년)", "과학의 날 행사",
                                "중간고사", "체육대회"};
    QList<VopaCalendarEvent> out;
    for (int i = 0; i < n; ++i) {
        const QDate d(thisYear(), 3, 2 + 3 * i);
        out << calendarEvent(titles[i % titles.size()], d, i == 3 ? std::optional<QDate>(d.addDays(2)) : std::nullopt,
                     i == 1 ? QStringLiteral("오후 2시 강당") : QString());
    }
    return out;
}

// Goes by text alone: a hidden label counts too, and an empty one is skipped.
QStringList visibleTexts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

} // namespace

class TestViewCommonDetails : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host(QSize size) {
        auto w = std::make_unique<QWidget>();
        w->resize(size);
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(0xDD, 0xE7, 0xF3));
        w->setPalette(pal);
        w->show();
        return w;
    }

private slots:
    void dateLine_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("end"); // invalid: none
        QTest::addColumn<QString>("line");
        const int y = thisYear();
        QTest::newRow("one day") << QDate(y, 3, 3) << QDate() << "03월 03일";
        QTest::newRow("end equal to the date") << QDate(y, 3, 3) << QDate(y, 3, 3) << "03월 03일";
        QTest::newRow("several days") << QDate(y, 3, 3) << QDate(y, 3, 5) << "03월 03일~ 03월 05일";
        QTest::newRow("another year") << QDate(2023, 12, 30) << QDate() << "2023년 12월 30일";
        // The year is written just for the side of the range outside the current year, here the
        // end.
        QTest::newRow("into the next year") << QDate(y, 12, 30) << QDate(y + 1, 1, 2)
                                            << QStringLiteral("12월 30일~ %1년 01월 02일").arg(y + 1);
    }
    void dateLine() {
        QFETCH(QDate, date);
        QFETCH(QDate, end);
        QFETCH(QString, line);
        QCOMPARE(VopaEventListSheet::dateLine(
                     calendarEvent(QStringLiteral("행사"), date, end.isValid() ? std::optional<QDate>(end) : std::nullopt)),
                 line);
    }

    void rowsAndScrolling_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("4") << 4 << false;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << true;
    }
    void rowsAndScrolling() {
        QFETCH(int, count);
        QFETCH(bool, scrolls);
        for (const QSize size : {QSize(390, 844), QSize(1280, 960)}) {
            auto w = host(size);
            QPointer<VopaEventListSheet> sheet = showEventDetailsBottomSheetEventList(w.get(), events(count));
            QVERIFY(sheet);
            QCOMPARE(sheet->geometry(), w->rect());
            // The panel rises to the bottom 400 px.
            const QRect home(0, size.height() - 400, size.width(), 400);
            // Waits for the rise to end before the rows are read. In the 390x844 host the panel
            // rests at y = 444.
            QVERIFY(vopa_test::waitUntil([&] { return sheet->panel()->geometry() == home; }, 3000));
            QCOMPARE(sheet->scrolls(), scrolls);
            QCOMPARE(sheet->rowCount(), count);
            if (count == 0) {
                QCOMPARE(visibleTexts(sheet->panel()), (QStringList{"표시할 일정이 없습니다."}));
                QVERIFY(!sheet->list());
            } else {
                QCOMPARE(sheet->panel()->findChildren<QWidget*>(QStringLiteral("eventDetailsRow")).size(), count);
                QCOMPARE(sheet->list()->verticalScrollBarPolicy(),
                         scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                // Rows in order; the description only where there is one.
                const QStringList texts = visibleTexts(sheet->panel());
                QCOMPARE(texts.first(), QStringLiteral("입학식 및 시업식"));
                QCOMPARE(texts.count(QStringLiteral("오후 2시 강당")), count > 1 ? 1 : 0);
                // The first event has no description, so nothing can stand between its title and
                // its date.
                QCOMPARE(texts.at(1), QStringLiteral("03월 02일"));
                if (count > 3)
                    QVERIFY(texts.contains(QStringLiteral("03월 11일~ 03월 13일")));
            }
            vopa_test::saveGrab(w.get(), QStringLiteral("sheet_%1_%2x%3").arg(count).arg(size.width()).arg(size.height()));
            sheet->close();
            QCoreApplication::processEvents();
        }
    }

    void closing_data() {
        QTest::addColumn<int>("how"); // 0 Escape, 1 tap outside, 2 drag down, 3 short drag, 4 tap inside
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape") << 0 << true;
        QTest::newRow("tap outside") << 1 << true;
        QTest::newRow("drag down") << 2 << true;
        QTest::newRow("short drag") << 3 << false;
        QTest::newRow("tap inside") << 4 << false;
    }
    void closing() {
        QFETCH(int, how);
        QFETCH(bool, closes);
        auto w = host({390, 844});
        QPointer<VopaEventListSheet> sheet = showEventDetailsBottomSheetEventList(w.get(), events(2));
        // Gives the panel time to rise: the tap outside at y = 100 must land above it, and its
        // resting top is y = 444.
        QTest::qWait(300);
        QSignalSpy closed(sheet.data(), &VopaEventListSheet::closed);
        QWidget* panel = sheet->panel();
        switch (how) {
        case 0:
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
            break;
        case 1:
            QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(195, 100));
            break;
        case 2:
        case 3: {
            const QPoint start(100, 20);
            QTest::mousePress(panel, Qt::LeftButton, {}, start);
            // Built by hand so that the move carries a held left button; the event's own button is
            // NoButton, as a move has none. From y = 20 the pointer goes to 60 in the long drag
            // and to 30 in the short one.
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, how == 2 ? 40 : 10)),
                             panel->mapToGlobal(QPointF(start + QPoint(0, how == 2 ? 40 : 10))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(panel, &move);
            // The long drag may already have closed and deleted the sheet, so the release is sent
            // only while the guarded pointer still holds.
            if (sheet)
                QTest::mouseRelease(panel, Qt::LeftButton, {}, start);
            break;
        }
        case 4:
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 100));
            break;
        }
        QCoreApplication::processEvents();
        QCOMPARE(closed.size(), closes ? 1 : 0);
        if (closes) {
            // Closing has to delete the sheet, not just hide it, and the deletion may come after
            // the signal.
            QVERIFY(vopa_test::waitUntil([&] { return sheet.isNull(); }));
        } else {
            QVERIFY(sheet && sheet->isVisible());
            sheet->close();
        }
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated moc code is included after it.
VOPA_TEST_MAIN(TestViewCommonDetails)
#include "tst_viewCommonDetails.moc"
