#pragma once

#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/layout_box_form_view_state.h"

#include <QCoroTask>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class MovableBoxScreen;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The send button of the form-writing view: an upload cloud over "전송하기", grey while no page shows.
class BoxFormSendButton : public QWidget {
    Q_OBJECT
public:
    BoxFormSendButton(LayoutBoxFormViewState& state, QWidget* parent = nullptr);
    QColor contentColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    LayoutBoxFormViewState& m_state;
};

// The page area of the view: the shared page frame inside the work-space border.
class BoxFormPageArea : public QWidget {
    Q_OBJECT
public:
    BoxFormPageArea(LayoutBoxFormViewState& state, QWidget* parent = nullptr);
    BoxDocumentPageFrame* frame() const { return m_frame; }
    const QImage& pageImage() const;
    MovableBoxScreen* layer() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LayoutBoxFormViewState& m_state;
    BoxDocumentPageFrame* m_frame = nullptr;
};

// The full-screen view in which the signed-in user fills in a copy of a form and sends it to the person
// chosen in the receiver panel. Its decisions live in the state.
class LayoutBoxFormView : public QWidget {
    Q_OBJECT
public:
    LayoutBoxFormView(std::function<void()> onClose, BoxMainPtr boxMain, QWidget* parent = nullptr);
    ~LayoutBoxFormView() override;
    // Inputs before the view is first shown (tests): the platform and the temporary code's digits.
    void setPlatform(BoxFormPlatform platform) { m_inputs.platform = platform; }
    void setCodeDraw(std::function<int()> draw) { m_inputs.drawCode = std::move(draw); }
    // Null until the view is first shown.
    LayoutBoxFormViewState* state() const { return m_state; }

    BoxShareToFriendView* picker() const { return m_picker; }
    QWidget* treePanel() const { return m_treePanel; }
    // The frame's receiver-panel tab on the page column.
    QWidget* panelTab() const;
    BoxFormSendButton* sendButton() const { return m_send; }
    QWidget* closeButton() const { return m_close; }
    BoxFormPageArea* pageArea() const { return m_pageArea; }
    BoxDocumentInformationForm* information() const { return m_info; }
    QWidget* pageNavigation() const { return m_pageNav; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void build();
    void sync();
    void syncTreePanel();
    QWidget* buildMainMenuBar();
    QWidget* buildTargetTreePanel();
    QWidget* buildBottomBar(QWidget* parent);

    LayoutBoxFormViewState::Inputs m_inputs;
    LayoutBoxFormViewState* m_state = nullptr;
    QWidget* m_panelSpace = nullptr;
    QWidget* m_desktopGap = nullptr;
    BoxFormSendButton* m_send = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_treePanel = nullptr;
    QWidget* m_treeDivider = nullptr;
    QVBoxLayout* m_treeColumn = nullptr;
    QPointer<BoxShareToFriendView> m_picker;
    QWidget* m_pageColumn = nullptr;
    BoxDocumentInformationForm* m_info = nullptr;
    BoxFormPageArea* m_pageArea = nullptr;
    QWidget* m_pageNav = nullptr;
};

// Opens the form-writing view of a pooled form (or one the server has) in a window over the main one:
// the start-up option --form-view calls it. False, with one debug line, when there is no such form.
namespace box_form_view {

QCoro::Task<bool> openFormView(QPointer<QWidget> window, QString boxcode);

} // namespace box_form_view
