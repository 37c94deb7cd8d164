#pragma once

#include "lib_data/transfer_helper.h"
#include "models/model_user.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_pdf_page_controller.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QPdfDocument;
class VopaTabController;

// ---- the rules of the response view, without a screen

// Each item map takes the "value" of the first entry with the same "pageindex", "index" and
// "parentindex" (all present, compared as stored); items without an entry keep theirs.
void boxOverrideValues(nlohmann::ordered_json& contents, const nlohmann::ordered_json& entries);
// The same over item records.
void boxOverrideValues(const QList<MovableBoxDataPtr>& items, const nlohmann::ordered_json& entries);

// The canvas of a document opened from its downloaded bytes: a "DOCUMENT" keeping the old canvas's
// hash code, name, extension, thumbnail, identifier, size and tags (the check screen's too).
BoxCanvasObjectPtr boxOpenedDocumentCanvas(const BoxCanvasObject& old);

// The response entries of the items, sorted by index: {"pageindex", "index", "parentindex", "name", "value"}.
nlohmann::ordered_json boxResponseEntries(const QList<MovableBoxDataPtr>& items);

// The item's name, or "p<page>:" and the name beyond page 1.
QString formatUnrecordedItemScopeName(const MovableBoxData& item);
// "" for none; up to three joined by ", "; more: the first three, " 외 ", the rest's number and "개".
QString formatUnrecordedItems(const QStringList& names);
// The scope names of every required item left unfilled, in item order (sorted by index); empty when the
// required check passes.
// Items on pages past lastPage are left out (-1: no limit).
QStringList boxMissingRequiredItems(const QList<MovableBoxDataPtr>& sortedItems, int lastPage = -1);

// The capture of a page of `pagePoints` from a boundary of `boundary` logical pixels: the image size
// (2048 wide) and the pixel ratio the boundary is rendered at.
struct BoxSketchCaptureGeometry {
    QSize target;
    double pixelRatio = 1;
};
BoxSketchCaptureGeometry boxSketchCaptureGeometry(QSizeF pagePoints, QSizeF boundary);

// The menu bar's entries, left to right, as object names; the rules of which show.
struct ResponseMenuInputs {
    bool editMode = false;
    QString status;
    QString parentType;
    bool hasItems = false;
    bool painting = false;
};
QStringList responseMenuEntries(const ResponseMenuInputs& in);

// ---- the state

// The state of the response view: every decision of it, so the rules are read without pixels. The
// screen builds from it on `changed()`.
class LayoutBoxResponseViewState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onClose;
        BoxUserResponsePtr boxUserResponse;
        ResponseCheckPlatform platform = ResponseCheckPlatform::desktop;
        // Unset: the central state's sub-window flag.
        std::optional<bool> subWindow;
    };

    // `context`: the screen (its window's stores, dialogs, the capture boundary, and whether it is shown).
    LayoutBoxResponseViewState(Inputs inputs, QWidget* context, ResponseCheckStores stores);
    ~LayoutBoxResponseViewState() override;

    void initState();
    // The step after the first frame.
    QCoro::Task<void> load();
    void refresh();
    void dispose();
    bool disposed() const { return m_disposed; }
    int rebuildCount() const { return m_rebuilds; }
    // The response shown (the pooled copy once a sketch began or ended).
    const BoxUserResponsePtr& boxUserResponse() const { return m_inputs.boxUserResponse; }
    bool isSubWindow() const;
    ResponseCheckPlatform platform() const { return m_inputs.platform; }

    void overrideValueFromResponse(const BoxUserResponse& response);

    // The document.
    QCoro::Task<void> openDocument();
    QCoro::Task<void> updatePdfDocument();
    void pageCorrection();
    void closeBox();
    void exitEditEnvironment();

    // Saving.
    QCoro::Task<void> saveBox();
    bool isSaving() const { return m_saving; }

    // Sketches.
    void sketchshow_switch();
    void sketch_switch();
    // The sketch button.
    QCoro::Task<void> onSketchTap();
    QCoro::Task<std::optional<QString>> captureScreenForSketch();
    static QString sketchCaptureFile(int page);

    // The menu bar.
    QStringList menuEntries() const;
    void onRespondOrSave();
    void toggleEditMode();
    bool checkModified() const;
    QCoro::Task<void> cancelEditResponse();
    void restoreToOriginal();
    QCoro::Task<void> sendSharedForm();
    QCoro::Task<void> exportPdf();
    void setHoverDownload(bool on);
    void setHoverSend(bool on);

    // Stores.
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    BOX_PAINTING_PROVIDER* BOX_PAINTER = nullptr;
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;

    // The page frame's state: the open document, the page shown and its geometry, the sketch chosen. The
    // page fields below are its values as of the last change.
    BoxDocumentPageFrameState* pageFrame = nullptr;
    // The frame's page fields into this state, and this state's flags into the frame.
    void pullPage();
    void pushFlags();

    VopaTabController* _treeTabController = nullptr;
    VopaTabController* _contentTabController = nullptr;
    QStringList treeTabLabels;
    QStringList contentTabLabels;
    QTransform _transformationController;
    BoxPdfPageController* pdfController = nullptr;
    QPdfDocument* pdfDocument = nullptr;
    std::optional<QSizeF> viewConstraints;
    // The page shown: its number and size in PDF points.
    std::optional<int> current_page;
    QSizeF current_pageSize;
    std::optional<int> current_PageNumber;
    QPointF pdfOffset;
    double scaleRatio = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    double pageRatio = 1;
    double viewRatio = 1;
    QString helpString = QStringLiteral("undefined");
    bool isResponseEditMode = false;
    // The "captureKey" property of the page frame widget that holds the page and its item layer: what a
    // capture renders.
    QString captureKey = QStringLiteral("captureKey_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool isOpening = false;
    std::optional<ZorvFileData> downloadedFile;
    bool isHoverDownload = false;
    bool isHoverSend = false;
    bool isExporting = false;
    bool isLoading = false;
    int sketchIndex = -1;
    UserPtr sketchUser;
    bool isShowSketch = true;
    double lastFrameWidth = -1;
    double lastFrameHeight = -1;

signals:
    void changed();

private:
    static QCoro::Task<void> refreshResponseFromPool(QPointer<LayoutBoxResponseViewState> state);
    void rebuild();
    bool mounted() const;
    void releaseDocument();
    void showSnack(const QString& text, bool awaitIt = false);
    QCoro::Task<void> snack(QString text);
    QString me() const;
    BoxMainPtr parentBox() const;

    Inputs m_inputs;
    QPointer<QWidget> m_context;
    bool m_disposed = false;
    bool m_saving = false;
    int m_rebuilds = 0;
    QList<QMetaObject::Connection> m_listeners;
};
