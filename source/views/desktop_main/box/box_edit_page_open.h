#pragma once

#include "views/desktop_main/box/models/model_box_main.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class BoxDocumentInformationForm;
class BoxDocumentPageFrame;
class BoxDocumentPageFrameState;
class BoxPropertiesPanel;
class BoxReceiverPanel;
class KEY_INTERFACE_PROVIDER;
class VOPA_INTERFACE_PROVIDER;
class QPdfDocument;
class VopaProviderTree;

// One box opened as the editor lays it out, until the form editor exists: the receiver panel (opened
// by the tab at the page column's edge), the document information panel over the page frame with its
// navigation row, and the properties panel at the right while the window is wider than 720. It feeds
// its key events to the pressed-key state and answers the editor keys the page needs while the work
// space is on: "S" select mode, "T" transform mode (with a selection), Escape both off with the
// selection cleared, Ctrl+Z undo, Ctrl+Shift+Z redo and Alt+1 to Alt+5 the built-in sample documents.
class BoxEditPageWindow : public QWidget {
    Q_OBJECT
public:
    struct Stores {
        BOX_INTERFACE_PROVIDER* box = nullptr;
        KEY_INTERFACE_PROVIDER* keys = nullptr;
        ADMIN_CENTRAL_PROVIDER* admin = nullptr;
        VOPA_INTERFACE_PROVIDER* central = nullptr;
        static Stores of(const VopaProviderTree& tree);
    };
    // Every store is needed. The document becomes the window's.
    BoxEditPageWindow(Stores stores, BoxMainPtr box, QPdfDocument* document, int page, QWidget* parent = nullptr);
    ~BoxEditPageWindow() override;

    BoxDocumentPageFrameState& state() const { return *m_state; }
    BoxDocumentPageFrame* frame() const { return m_frame; }
    BoxDocumentInformationForm* informationForm() const { return m_info; }
    BoxReceiverPanel* receiverPanel() const { return m_receivers; }
    // Null while the window is 720 wide or less, and for a form box.
    BoxPropertiesPanel* propertiesPanel() const { return m_properties; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    Stores m_stores;
    BoxMainPtr m_box;
    QPdfDocument* m_document = nullptr;
    BoxDocumentPageFrameState* m_state = nullptr;
    BoxDocumentPageFrame* m_frame = nullptr;
    BoxDocumentInformationForm* m_info = nullptr;
    BoxReceiverPanel* m_receivers = nullptr;
    BoxPropertiesPanel* m_properties = nullptr;
    QWidget* m_column = nullptr;
};

// Opens a box from the pools (or the server) in a BoxEditPageWindow over the main one, at a page:
// the start-up option --edit-page calls it. False, with one debug line, when the box or its document
// cannot be had.
namespace box_edit_page {

QCoro::Task<bool> openEditPage(QPointer<QWidget> window, QString boxcode, int page);

} // namespace box_edit_page
