#pragma once

#include "views/desktop_main/box/layout_box_response_view_state.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class BoxDocumentPageFrame;
class BoxSketchPainter;

// A receiver's view of one box response: the document with the response's values in its items, the
// sketches over it, and the tool bar to respond, save, sketch, send a shared form and export a PDF.
class LayoutBoxResponseView : public QWidget {
    Q_OBJECT
public:
    LayoutBoxResponseView(std::function<void()> onClose, BoxUserResponsePtr boxUserResponse, QWidget* parent = nullptr);
    ~LayoutBoxResponseView() override;
    // Inputs before the screen is first shown (tests): the platform and the window kind.
    void setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow);
    // Null until the screen is first shown.
    LayoutBoxResponseViewState* state() const { return m_state; }
    BoxDocumentPageFrame* pageFrame() const { return m_frame; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void build();
    void buildMainMenuBar();
    void buildSketchButtons();
    QWidget* buildPropertiesPanel();

    LayoutBoxResponseViewState::Inputs m_inputs;
    LayoutBoxResponseViewState* m_state = nullptr;
    QWidget* m_menuBar = nullptr;
    QHBoxLayout* m_menuRow = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerTitle = nullptr;
    QWidget* m_pageArea = nullptr;
    BoxDocumentPageFrame* m_frame = nullptr;
    QWidget* m_sketchButtons = nullptr;
    QWidget* m_properties = nullptr;
    QWidget* m_propertiesDivider = nullptr;
    QPointer<BoxSketchPainter> m_painter;
    QString m_menuKey;
};
