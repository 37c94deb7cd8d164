#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_navigator.h"

#include <QCoroTask>

#include <memory>

// The page stack's waits for a page to leave: every way pages leave ends the wait once, and the
// waits outlive nothing they were woken by.
class TestVopaNavigator : public QObject {
    Q_OBJECT

    // Stands where a screen waits for the page it pushed; the wait's own task is gone once it ends.
    static QCoro::Task<void> waitFor(QPointer<QWidget> page, std::shared_ptr<int> woken) {
        co_await VopaNavigator::waitClosed(page);
        ++*woken;
    }

    static QList<QPointer<QWidget>> pushPages(VopaNavigator& nav, int n) {
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < n; ++i) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("page%1").arg(i));
            nav.push(page);
            pages << page;
        }
        return pages;
    }

    // Lets queued wake-ups and deferred deletes run out.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

private slots:
    // How the pages leave: one at the top, several at once above and with the waited one, all
    // of them for a new root, the navigator itself going, or the page deleted on its own.
    void waitEndsOnceHoweverThePageLeaves_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("waited");
        QTest::addColumn<int>("stillThere");
        QTest::newRow("pop of the top page") << "pop" << 3 << 2 << 2;
        QTest::newRow("close with two pages above it") << "close" << 4 << 1 << 1;
        QTest::newRow("close of the bottom of four") << "close" << 4 << 0 << 0;
        QTest::newRow("new root over four pages") << "replaceAll" << 4 << 1 << 0;
        QTest::newRow("new root, the top page waited") << "replaceAll" << 3 << 2 << 0;
        QTest::newRow("navigator deleted") << "deleteNavigator" << 3 << 1 << 0;
        QTest::newRow("page deleted by its owner") << "deletePage" << 3 << 1 << 2;
    }
    void waitEndsOnceHoweverThePageLeaves() {
        QFETCH(QString, how);
        QFETCH(int, pages);
        QFETCH(int, waited);
        QFETCH(int, stillThere);
        auto* nav = new VopaNavigator;
        QPointer<VopaNavigator> navGuard(nav);
        const QList<QPointer<QWidget>> stack = pushPages(*nav, pages);
        auto woken = std::make_shared<int>(0);
        // Two waits on the same page, and one on every other page, as screens stack their pages.
        for (int i = 0; i < pages; ++i)
            waitFor(stack[i], woken);
        waitFor(stack[waited], woken);
        settle();
        QCOMPARE(*woken, 0);

        if (how == "pop")
            QVERIFY(nav->pop());
        else if (how == "close")
            QVERIFY(nav->closePage(stack[waited]));
        else if (how == "replaceAll")
            nav->replaceAll(new QWidget);
        else if (how == "deleteNavigator")
            delete nav;
        else if (how == "deletePage")
            delete stack[waited].data();
        settle();

        // The waited page counts twice; every page that left ends its own wait once.
        int left = 0;
        for (int i = 0; i < pages; ++i)
            if (!navGuard || navGuard->indexOf(stack[i]) < 0)
                ++left;
        QCOMPARE(left, pages - stillThere);
        QCOMPARE(*woken, left + 1);
        // Later closes wake nobody twice.
        if (navGuard) {
            navGuard->replaceAll(new QWidget);
            settle();
            QCOMPARE(*woken, pages + 1);
        }
        delete navGuard.data();
        settle();
    }

    void pageNotOnTheStackEndsAtOnce() {
        VopaNavigator nav;
        pushPages(nav, 1);
        QWidget loose;
        auto woken = std::make_shared<int>(0);
        waitFor(&loose, woken);
        waitFor(nullptr, woken);
        QCOMPARE(*woken, 2);
        // A widget inside a page is not a page of the stack.
        auto* inner = new QWidget(nav.topPage());
        waitFor(inner, woken);
        QCOMPARE(*woken, 3);
    }
};

VOPA_TEST_MAIN(TestVopaNavigator)
#include "tst_lib_vopa_navigator.moc"
