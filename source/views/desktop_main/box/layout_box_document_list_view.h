#pragma once

#include "views/desktop_main/box/box_list_view_base.h"

class QToolButton;

// The desktop list of box documents and forms in two tabs, "박스 문서" and "박스 서식". A document
// opens in the form editor, a form in the form-writing view; "새로 만들기" starts a new document.
class LayoutBoxDocumentListView : public BoxListViewBase {
    Q_OBJECT
public:
    explicit LayoutBoxDocumentListView(BoxPageType type = BoxPageType::boxDocument, QWidget* parent = nullptr,
                                       BOX_INTERFACE_PROVIDER* store = nullptr);

    bool isEditViewOn = false;
    BoxMainPtr editBox;
    bool isCreateBoxHovered = false;
    bool isMyBoxExpanded = true;
    bool isMyFormExpanded = true;
    bool isOurBoxExpanded = true;
    bool isOurFormExpanded = true;
    BoxDocumentSections shown;

    void open(const BoxListEntry& e) override;
    // The "새로 만들기" button and the menu's "새 박스 만들기" / "공유 서식 만들기": a new document.
    void createNewBox();
    QList<ZorvPopupMenuItem> contextMenuItems() override;
    QToolButton* createButton() const { return m_create; }

protected:
    void fillSections() override;
    bool searchShown(int listAreaWidth, int) const override { return listAreaWidth > 480; }
    void viewClosed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_create = nullptr;
};
