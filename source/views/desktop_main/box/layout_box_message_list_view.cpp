/*
 * Fills a list with a sent and a received section and opens a tapped card in one of two views.
 * Both sections are read from the same store for the signed-in user and filtered by the search
 * text. An entry with a response goes to the response view, one with only a box to the check view.
 * The opened pointer and the view flags are set before the view is requested, and viewClosed()
 * clears them again.
 */
#include "views/desktop_main/box/layout_box_message_list_view.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_list_openers.h"

#include <QPointer>

LayoutBoxMessageListView::LayoutBoxMessageListView(BoxPageType type, QWidget* parent, BOX_INTERFACE_PROVIDER* store)
    : BoxListViewBase(type, QStringLiteral("received_boxlistview"),
                      {getLocalizedLabel(QStringLiteral("box_message_tab"))}, store, parent),
      defaultTreeTabLabels(boxDefaultTreeTabLabels()) {
    setObjectName(QStringLiteral("LayoutBoxMessageListView"));
    // Virtual calls reach this class's overrides only from this body on, not while the base is
    // being constructed.
    rebuild();
}

bool LayoutBoxMessageListView::searchShown(int, int frameWidth) const {
    // The limit is exclusive: a sub-window 480 wide shows no search, one 481 wide does.
    return VOPA_INTERFACE_INSTANCE.isSubWindow && frameWidth > 480;
}

void LayoutBoxMessageListView::fillSections() {
    const BoxListUser me = BoxListUser::signedIn();
    sentEntries = boxListSent(store(), me, searchText);
    receivedEntries = boxListReceived(store(), me, searchText);
    addSection(getLocalizedLabel(QStringLiteral("box_sent")), sentEntries, isSentExpanded);
    addSection(getLocalizedLabel(QStringLiteral("box_rcv")), receivedEntries, isReceivedExpanded);
    // The entries are already filtered, so a search without a hit in either section also counts as
    // empty.
    isEmptyList = sentEntries.isEmpty() && receivedEntries.isEmpty();
    emptyText = boxMessageEmptyText();
}

void LayoutBoxMessageListView::open(const BoxListEntry& e) {
    // The close callback is handed to the view and may run after this list is destroyed; the
    // QPointer is null by then and the call does nothing.
    QPointer<LayoutBoxMessageListView> self(this);
    auto onClose = [self] {
        if (self)
            self->exitEditEnvironment();
    };
    if (e.response) {
        // A tap that arrives while another card is being opened only rebuilds.
        if (isCardOpening) {
            rebuild();
            return;
        }
        isCardOpening = true;
        modesOff();
        isResponseViewOn = true;
        isCheckViewOn = false;
        openedBox = nullptr;
        openedResponse = e.response;
        // A response without a parent box leaves selectedBox untouched by this step.
        if (const BoxMainPtr parent = e.response->getParent())
            selectedBox = parent;
        openView(box_list_openers::openResponseView(onClose, openedResponse));
        isCardOpening = false;
        rebuild();
        return;
    }
    zorvDebugPrint(QStringLiteral("groupCard onDoubleTap"));
    if (isCardOpening || !e.box) {
        rebuild();
        return;
    }
    modesOff();
    isCardOpening = true;
    isCheckViewOn = true;
    isResponseViewOn = false;
    openedBox = e.box;
    openedResponse = nullptr;
    treeTabLabels.clear();
    openedBox->responsesFromPool();
    selectedBox = openedBox;
    treeTabLabels = boxReceiverTabLabels(*openedBox);
    isCardOpening = false;
    // A box that yields no receiver labels opens with the default tabs.
    const QStringList tabs = treeTabLabels.isEmpty() ? defaultTreeTabLabels : treeTabLabels;
    openView(box_list_openers::openResponseCheckView(onClose, openedBox, tabs));
    rebuild();
}

QList<ZorvPopupMenuItem> LayoutBoxMessageListView::contextMenuItems() {
    QPointer<LayoutBoxMessageListView> self(this);
    ZorvPopupMenuItem refresh;
    refresh.title = QStringLiteral("새로고침");
    refresh.icon = QStringLiteral(":/icons/refresh.svg");
    refresh.onTap = [self] {
        // The menu closes even if the list is gone; only the sync needs the list.
        vopaContextMenu().close();
        if (self)
            self->startPoolSync(true);
    };
    return {refresh};
}

// Lets go of the opened entry but leaves selectedBox as it is.
void LayoutBoxMessageListView::viewClosed() {
    isCheckViewOn = false;
    isResponseViewOn = false;
    openedBox = nullptr;
    openedResponse = nullptr;
}
