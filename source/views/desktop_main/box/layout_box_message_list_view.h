#pragma once

#include "views/desktop_main/box/box_list_view_base.h"

// The desktop list of box messages: "보낸 박스" and "받은 박스" of the signed-in user's group. A sent
// box or a form received for approval opens in the response-check view, a received box message in
// the response view, laid over the list.
class LayoutBoxMessageListView : public BoxListViewBase {
    Q_OBJECT
public:
    explicit LayoutBoxMessageListView(BoxPageType type = BoxPageType::boxMessage, QWidget* parent = nullptr,
                                      BOX_INTERFACE_PROVIDER* store = nullptr);

    bool isResponseViewOn = false;
    bool isCheckViewOn = false;
    BoxMainPtr openedBox;
    BoxUserResponsePtr openedResponse;
    QStringList defaultTreeTabLabels;
    QStringList treeTabLabels;
    bool isSentExpanded = true;
    bool isReceivedExpanded = true;
    QList<BoxListEntry> sentEntries;
    QList<BoxListEntry> receivedEntries;

    // A double tap on a card of either section.
    void open(const BoxListEntry& e) override;
    QList<ZorvPopupMenuItem> contextMenuItems() override;

protected:
    void fillSections() override;
    bool searchShown(int listAreaWidth, int frameWidth) const override;
    void viewClosed() override;
};
