#pragma once

#include "support/vopa_test.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "testserver/site/site_server.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The board page of a signed-in group over the loopback school sites, for the site families' tests.
class BoardPageHarness : public QObject {
public:
    struct Page {
        std::unique_ptr<QWidget> host;
        Announcement_Collection_View* view = nullptr;
        Announcement_Collection_ViewState* st() const { return view->state(); }

        Page() = default;
        Page(Page&&) = default;
        Page& operator=(Page&&) = default;
        // Sheets still open close with the host; whoever waits for them resumes on a queued call, so
        // the loop turns once more before the test (or the process) moves on.
        ~Page() {
            if (!host)
                return;
            host.reset();
            QCoreApplication::processEvents();
        }
    };

protected:
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    vts::SchoolSiteServer sites;
    // Who is signed in, and how long the site must stay quiet before a page counts as settled.
    QString userCode = QStringLiteral("2850");
    QString userName = QStringLiteral("한교사");
    QString groupName = QStringLiteral("푸른들학교");
    int quietMs = 1000;

    void signIn(const QString& group, bool showWriter) {
        c.resetToInitialState();
        auto u = std::make_shared<User>();
        u->groupCode = group;
        u->userCode = userCode;
        u->userName = userName;
        c.currentUser = u;
        c.currentGroup.groupCode = group;
        c.currentGroup.groupName = groupName;
        c.currentGroup.groupTypeText = QStringLiteral("SCH_HIGH");
        c.currentGroup.announcement_properties = nlohmann::ordered_json{{"show_writer", showWriter}};
    }

    // The board page of a group, after its first reads (and what they started).
    Page open(const QString& group, QSize size = {390, 844}, bool showWriter = true) {
        signIn(group, showWriter);
        Page p;
        p.host = std::make_unique<QWidget>();
        p.host->resize(size);
        auto* v = new QVBoxLayout(p.host.get());
        v->setContentsMargins(0, 0, 0, 0);
        p.view = new Announcement_Collection_View(p.host.get());
        v->addWidget(p.view);
        p.host->show();
        settle(p);
        return p;
    }

    // Waits until the site has had no request for a moment and the page is rebuilt.
    void settle(Page& p) {
        vopa_test::waitUntil([&] { return !p.st()->isLoading && !p.st()->isProcessing; }, 20000);
        qsizetype seen = -1;
        // Replies on a loaded machine can take a while; a quiet spell without a new request is the end.
        for (int i = 0; i < 60 && seen != sites.requests().size(); ++i) {
            seen = sites.requests().size();
            QTest::qWait(quietMs);
        }
        p.view->rebuild();
        QCoreApplication::processEvents();
    }

    // A line of the debug log holds the text.
    static bool logged(const QString& part) {
        for (const QString& line : std::as_const(debug_reports))
            if (line.contains(part))
                return true;
        return false;
    }
    // The field names of a form, in order.
    static QStringList names(const QList<QPair<QString, QString>>& form) {
        QStringList out;
        for (const auto& [k, v] : form)
            out << k;
        return out;
    }

    static QList<QWidget*> cards(const Page& p, const char* board) {
        QWidget* page = p.view->findChild<QWidget*>(QString::fromLatin1(board));
        return page ? page->findChildren<QWidget*>(QStringLiteral("boardCard")) : QList<QWidget*>();
    }

    static void closeSheets(Page& p) {
        qDeleteAll(p.host->findChildren<VopaGeneralDialog*>());
        QCoreApplication::processEvents();
    }

    // One pager press, waited for.
    static void turnPage(Announcement_Collection_ViewState* st, BoardKind board, int step) {
        bool done = false;
        auto run = [](QPointer<Announcement_Collection_ViewState> state, BoardKind b, int n, bool* flag) -> QCoro::Task<void> {
            co_await state->pagerAction(b, n);
            *flag = true;
        };
        run(QPointer<Announcement_Collection_ViewState>(st), board, step, &done);
        QVERIFY(vopa_test::waitUntil([&] { return done; }, 20000));
    }
};
