#pragma once

#include "library_statusManager/provider/keyboardProvider.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_pdf_page_controller.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class QPdfDocument;
class VOPA_INTERFACE_PROVIDER;
class VopaTabController;

// ---- the built-in sample item lists (Alt+1 … Alt+5)

// The item maps of sample list 1 to 5, or none. One source for the whole process; the default has no
// lists and says so in the log.
using BoxEditSampleSource = std::function<std::optional<nlohmann::ordered_json>(int number)>;
void setBoxEditSampleSource(BoxEditSampleSource source);
std::optional<nlohmann::ordered_json> boxEditSampleList(int number);

// ---- the tool bar's rules, without a screen

// The space before the first tool button: with the receiver panel open, 331 on a window wider than
// 1070 (739 for a form box) and 16 otherwise; none with the panel closed.
int editToolBarLeadingSpace(bool panelOpen, int windowWidth, bool formView);
// The buttons in order: "load", "image" (desktop only), "input_add", "preview", "save" unless a form
// box, then "send"; the close button follows them all.
QStringList editToolBarButtons(bool formView, bool desktop);
// Greyed (inactive look) without a page: the buttons that need one.
bool editToolButtonNeedsPage(const QString& key);

// ---- the state

struct EditViewStores {
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;
    // Those of the context's window tree, else the process's own.
    static EditViewStores of(const QObject* context);
};

// The rendered object of the current page: its number (from 1) and its size in PDF units.
struct EditPdfPage {
    int number = 1;
    QSizeF size;
};

// The form editor's state: the open document, the page geometry, the shortcuts, the loads, saving and
// sending. The screen builds from it on `changed()`; dialogs and snacks go over the context.
class LayoutBoxEditViewState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onClose;
        BoxMainPtr boxMain;
        bool desktop = true;
    };

    LayoutBoxEditViewState(Inputs inputs, QWidget* context, EditViewStores stores);
    ~LayoutBoxEditViewState() override;

    void initState();
    // The step after the first frame: members, preview mode, the document and its items.
    QCoro::Task<void> postFrame();
    void dispose();
    bool disposed() const { return m_disposed; }
    const Inputs& inputs() const { return m_inputs; }
    int rebuildCount() const { return m_rebuilds; }

    // The document.
    QCoro::Task<void> openDocument();
    QCoro::Task<void> updatePdfDocument();
    QCoro::Task<void> onPdfPageChanged(int page);
    void setPageSizeDat(QSizeF constraints);
    // The work area's size changed: the geometry follows while a page is loaded.
    void frameResized(QSizeF size);
    void previousPage();
    void nextPage();
    // "current / count", or "" without a document.
    QString pageIndicatorText() const;
    bool hasPage() const { return current_page.has_value() && pdfController; }

    // Keys: every event of the application reaches this; never handled here.
    bool handleKeyEvent(const VopaKeyEvent& event);
    void shortCutEvent();

    // Tool bar.
    QCoro::Task<void> loadCommand();
    QCoro::Task<void> imageCommand();
    // Opens a PDF file as the document; false when it could not be opened (logged).
    QCoro::Task<bool> openPdfFile(QString path);
    void addInput();
    void togglePreview();
    void setHover(const QString& key, bool on);
    bool hover(const QString& key) const;
    void toggleTreePanel();
    void undo();
    void redo();

    // Saving and sending.
    QCoro::Task<void> saveBox();
    QCoro::Task<void> sendTap();
    // What the tip label of the confirmation dialog says.
    static QString sendTipText();

    // Closing.
    void closeBox();
    QCoro::Task<void> exitEditEnvironment();

    // The text of the title row of the work column.
    QString informationLabel() const;

    // Stores.
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;

    // The centre pane's state: the page controller, the shown page, its geometry and the panel tab are
    // the pane's, and follow here on its every change.
    BoxDocumentPageFrameState* frame = nullptr;
    VopaTabController* _treeTabController = nullptr;
    VopaTabController* _contentTabController = nullptr;
    QStringList treeTabLabels;
    QStringList contentTabLabels;
    QStringList treeControllerExpanded;
    QTransform _transformationController;
    // The pane's controller (not owned).
    BoxPdfPageController* pdfController = nullptr;
    QPdfDocument* pdfDocument = nullptr;
    // "memory:binary" for downloaded bytes, else the file's path.
    QString pdfSourceName;
    std::optional<QSizeF> viewConstraints;
    std::optional<EditPdfPage> current_page;
    std::optional<int> current_PageNumber;
    QPointF pdfOffset;
    double scaleRatio = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    double pageRatio = 1;
    double viewRatio = 1;
    QString helpString = QStringLiteral("undefined");
    bool isFormView = false;
    bool isSaved = false;
    bool isShowTreePanel = false;
    bool isHoverLoad = false;
    bool isHoverImage = false;
    bool isHoverAdd = false;
    bool isHoverPreview = false;
    bool isHoverSave = false;
    bool isHoverSend = false;
    bool isLoading = false;
    bool isSending = false;
    bool breakControl = true;
    double lastFrameWidth = -1;
    double lastFrameHeight = -1;
    int navButtonPadding = 5;
    // A save, and a send after its "yes", run until their last step: a second press meanwhile does nothing.
    bool isSaving = false;
    bool isPosting = false;

signals:
    void changed();

private:
    static QCoro::Task<void> membersUpdate(QPointer<LayoutBoxEditViewState> state);
    // The flows behind the busy flags.
    QCoro::Task<void> saveFlow();
    QCoro::Task<void> sendFlow(BoxReciversObject receivers);
    QCoro::Task<void> sendNotices(BoxMainPtr document, BoxReciversObject receivers);
    // The input-value question; completes once it is answered (or at once when nothing is entered).
    QCoro::Task<void> askInputValues(QString text);
    // The store's items sorted by index, as maps.
    nlohmann::ordered_json itemList() const;
    // Uploads a file-opened document; false when it was needed and failed.
    QCoro::Task<bool> uploadDocument(BoxMainPtr document);
    void snack(const QString& text);
    void closeShownDocument();
    void mirrorFrame();
    void installDocument(QPdfDocument* document, QString sourceName);
    void deleteItems();
    void rebuild();
    bool mounted() const;
    void _onTreeTabChanged();
    QString me() const;
    QString myGroup() const;

    Inputs m_inputs;
    QPointer<QWidget> m_context;
    bool m_disposed = false;
    int m_rebuilds = 0;
    QList<QMetaObject::Connection> m_listeners;
    // The application-wide key filter, while the state lives.
    QObject* m_keyFilter = nullptr;
};
