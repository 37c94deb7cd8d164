/*
 * Builds a dialog that shows the receivers of one box beside the trees for choosing new ones.
 * openReceiverTrees first gets the box, from the pool or the server, then awaits its responses and
 * only then creates widgets. Clicks in the receiver trees report responses through a callback into
 * one label, while SelectionLine watches the share trees and writes the current choice into
 * another. Both sides work on the same admin provider, which has to outlive the dialog.
 */
#include "views/desktop_main/box/box_receiver_trees_open.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversChatroomTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversPersonTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"
#include "vopa_provider_tree.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace box_receiver_trees {
namespace {

constexpr int kPanelWidth = 331;

// The pool goes first, so a box already held costs no request. A failed request and an empty
// answer both come back as nullptr.
QCoro::Task<BoxMainPtr> findBox(QString boxcode) {
    if (BoxMainPtr pooled = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode))
        co_return pooled;
    const User me = VopaUserDirectory::instance().signedInUser();
    const std::optional<QList<BoxMainPtr>> found =
        co_await HttpBoxHelper().fetchBoxByCode(boxcode, me.groupCode, me.userCode);
    co_return found && !found->isEmpty() ? found->first() : nullptr;
}

// The receivers the share trees have chosen, as a send would read them, after every click there.
class SelectionLine : public QObject {
public:
    // The label is the parent, so the filter on the whole application goes away together with the
    // dialog.
    SelectionLine(QLabel* line, QWidget* trees, ADMIN_CENTRAL_PROVIDER& adcp, QString groupcode)
        : QObject(line), m_line(line), m_trees(trees), m_adcp(adcp), m_groupcode(std::move(groupcode)) {
        qApp->installEventFilter(this);
    }

protected:
    // The filter sees the release before the clicked widget does. The queued call runs after the
    // widget has handled it, so show() reads the new choice and not the one before the click. The
    // event itself is passed on, not consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) && widget &&
            m_trees && m_trees->isAncestorOf(widget))
            QMetaObject::invokeMethod(this, [this] { show(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void show() {
        const BoxReciversObject chosen = m_adcp.getCurrentBoxReciversObject(m_groupcode);
        m_line->setText(QStringLiteral("받는 방 %1 · 받는 사람 %2").arg(chosen.roomlist.size()).arg(chosen.userlist.size()));
    }
    QLabel* m_line;
    QPointer<QWidget> m_trees;
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    QString m_groupcode;
};

} // namespace

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle after the first co_await.
QCoro::Task<bool> openReceiverTrees(QPointer<QWidget> window, QString boxcode) {
    const BoxMainPtr box = co_await findBox(boxcode);
    // The window may be closed during any wait, so it is tested again after each co_await before
    // it is used.
    if (!window)
        co_return false;
    if (!box) {
        zorvDebugPrint(QStringLiteral("no box ") + boxcode, QStringLiteral("receiver trees:"));
        co_return false;
    }
    co_await box->getResponses(false, false);
    if (!window)
        co_return false;
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    if (!tree)
        co_return false;
    ADMIN_CENTRAL_PROVIDER& adcp = tree->admin();

    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("vopaReceiverTreesPanel"));
    // Closing the dialog deletes it with its labels and trees; nothing here keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(box->title);
    auto* column = new QVBoxLayout(dialog);
    auto* panes = new QHBoxLayout;
    column->addLayout(panes, 1);
    auto* opened = new QLabel(dialog);
    opened->setObjectName(QStringLiteral("receiverTreesOpened"));
    // Captures the label by pointer, which holds as long as the trees that call it live in the
    // same dialog.
    auto openResponses = [opened](QList<BoxUserResponsePtr> responses) {
        QStringList codes;
        for (const BoxUserResponsePtr& r : responses)
            codes << r->rescode + QLatin1Char(' ') + r->status;
        opened->setText(responses.isEmpty() ? QStringLiteral("열린 응답 없음")
                                            : QStringLiteral("열린 응답: ") + codes.join(QStringLiteral(", ")));
    };
    auto* receivers = new QTabWidget(dialog);
    receivers->setObjectName(QStringLiteral("receiverTreeTabs"));
    receivers->setFixedWidth(kPanelWidth);
    receivers->addTab(new BoxReceiversChatroomTreeView(VOPAROOMTYPE::public_, box, openResponses, adcp, tree->box()),
                      getLocalizedLabel(QStringLiteral("public_chatlist")));
    receivers->addTab(new BoxReceiversChatroomTreeView(VOPAROOMTYPE::personal, box, openResponses, adcp, tree->box()),
                      getLocalizedLabel(QStringLiteral("personal_chatlist")));
    receivers->addTab(new BoxReceiversPersonTreeView(box, openResponses, adcp),
                      getLocalizedLabel(QStringLiteral("friend")));
    panes->addWidget(receivers);
    auto* share = new QTabWidget(dialog);
    share->setObjectName(QStringLiteral("shareTreeTabs"));
    share->setMinimumWidth(kPanelWidth);
    share->addTab(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::public_, adcp),
                  getLocalizedLabel(QStringLiteral("public_chatlist")));
    share->addTab(new BoxShareToRoomMemberTreeView(VOPAROOMTYPE::personal, adcp),
                  getLocalizedLabel(QStringLiteral("personal_chatlist")));
    share->addTab(new BoxShareToFriendTreeView(adcp), getLocalizedLabel(QStringLiteral("friend")));
    panes->addWidget(share, 1);
    auto* chosen = new QLabel(QStringLiteral("받는 방 0 · 받는 사람 0"), dialog);
    chosen->setObjectName(QStringLiteral("receiverTreesChosen"));
    // Not stored: the label owns it. The share tabs are passed as the area to watch, so clicks in
    // the receiver trees leave this line alone.
    new SelectionLine(chosen, share, adcp, box->groupcode);
    column->addWidget(opened);
    column->addWidget(chosen);
    dialog->resize(kPanelWidth + 660, 760);
    dialog->show();
    co_return true;
}

} // namespace box_receiver_trees
