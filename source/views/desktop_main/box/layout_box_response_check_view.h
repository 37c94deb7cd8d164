#pragma once

#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class MovableBoxScreen;

// The document area of the check screen: the page drawn where the state's geometry puts it, the item
// layer over it, and the placeholder while no document is open.
class ResponseCheckPageFrame : public QWidget {
    Q_OBJECT
public:
    ResponseCheckPageFrame(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);
    // The page and layer as the state has them now.
    void sync();
    // The rendered page shown, for the tests.
    const QImage& pageImage() const { return m_page; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    LayoutBoxResponseCheckViewState& m_state;
    MovableBoxScreen* m_layer = nullptr;
    QImage m_page;
    int m_pageNumber = 0;
    const void* m_document = nullptr;
};

// The response checking screen of a sent box: the document with one response over it, its receivers
// and the page controls. Its decisions live in the state.
class LayoutBoxResponseCheckView : public QWidget {
    Q_OBJECT
public:
    LayoutBoxResponseCheckView(std::function<void()> onExit, BoxMainPtr box, QStringList treeTabs, bool fromBoxList,
                               QWidget* parent = nullptr);
    ~LayoutBoxResponseCheckView() override;
    // Inputs before the screen is first shown (tests): the platform and the window kind.
    void setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow);
    // Null until the screen is first shown.
    LayoutBoxResponseCheckViewState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void build();
    void fillReceivers();

    LayoutBoxResponseCheckViewState::Inputs m_inputs;
    LayoutBoxResponseCheckViewState* m_state = nullptr;
    QWidget* m_receivers = nullptr;
    QListWidget* m_responseList = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_tabBar = nullptr;
    ResponseCheckPageFrame* m_frame = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_sizeText = nullptr;
    QStringList m_shownTabs;
};
