#pragma once

#include "views/desktop_main/box/box_list_card_view.h"
#include "views/desktop_main/box/box_list_widgets.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class BOX_INTERFACE_PROVIDER;
class VOPA_SOCKETSERVICE_PROVIDER;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class VopaTabController;

// The phone's list of all boxes of the group in three tabs, two sections each. Its decisions live
// here so they can be driven without a phone.
class LayoutBoxAllListViewMobileState : public QObject {
    Q_OBJECT
public:
    explicit LayoutBoxAllListViewMobileState(BOX_INTERFACE_PROVIDER* store = nullptr, QObject* parent = nullptr);

    struct Section {
        QString title;
        bool* open;
        QList<BoxListEntry> entries;
        // Make-and-send cards (documents and forms) open for making, the others for checking.
        bool making = false;
    };

    QString searchText;
    double cardWidth = 358.0;
    double cardScale = 1.0;
    int tab = 0;
    BoxMainPtr selectedBoxDocumentObject;
    BoxUserResponsePtr selectedBoxResponse;
    QStringList tabLabels;
    QStringList defaultTreeTabLabels;
    QStringList treeTabLabels;
    bool isOpenSent = true, isOpenReceived = true, isOpenMine = true, isOpenMyForms = true, isOpenOurs = true,
         isOpenOurForms = true;
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;

    BOX_INTERFACE_PROVIDER& store() const { return *m_store; }
    // The two sections of a tab, from the pools now (a closed section holds no cards).
    QList<Section> sections(int tabIndex);
    // The capped width of every card.
    double shownCardWidth() const { return cardWidth > 390 ? 358 : cardWidth; }
    // The slider: four positions over the scale steps; both scales take the step.
    int scalePosition() const { return boxPhoneScalePosition(cardScale); }
    void setScalePosition(int position);
    // After the first frame on a screen of that width.
    void firstFrame(double screenWidth);

    // The page each action opens; `onClose` is the pages' close callback.
    QWidget* openForChecking(const BoxMainPtr& box, std::function<void()> onClose);
    QWidget* openForMaking(const BoxMainPtr& box, std::function<void()> onClose);
    QWidget* openResponse(const BoxUserResponsePtr& response, std::function<void()> onClose);
    QWidget* newBox(std::function<void()> onClose);
    QWidget* openSettings();
    // The close callback's work: modes off, items emptied, the pools synchronised.
    void pageClosed();

private:
    void modesOff();
    BOX_INTERFACE_PROVIDER* m_store;
};

class LayoutBoxAllListViewMobile : public QWidget {
    Q_OBJECT
public:
    explicit LayoutBoxAllListViewMobile(QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr);
    LayoutBoxAllListViewMobileState& state() { return *m_state; }
    void rebuild();
    QWidget* openedPage() const { return m_opened; }
    BoxCardListView* cardView() const { return m_cards; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void showPage(QWidget* page);
    void closePage();
    // A tap on a card: the page its kind opens.
    void openEntry(const BoxListEntry& e, std::function<void()> onClose);
    // "새로고침" at a global position.
    void showContextMenu(QPoint at);

    LayoutBoxAllListViewMobileState* m_state;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_list = nullptr;
    BoxCardListView* m_cards = nullptr;
    // The shown tab's cards are make-and-send cards.
    bool m_making = false;
    QSlider* m_slider = nullptr;
    VopaTabController* m_tabs = nullptr;
    QPointer<QWidget> m_opened;
    bool m_firstFrameDone = false;
};
