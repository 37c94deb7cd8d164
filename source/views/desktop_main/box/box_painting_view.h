#pragma once

#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_free_hand_canvas.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <initializer_list>
#include <memory>
#include <optional>

class BOX_INTERFACE_PROVIDER;
class BOX_PAINTING_PROVIDER;
class ColorAndDrawingModeSelector;
class QToolButton;
class StrokeWidthSelector;
class VopaFreeHandCanvasView;

// Hand drawing over one captured page of a box response: a receiver marking up the page, or the
// sender correcting a receiver's answer. Saving renders the drawing to a PNG, uploads it, records it
// in the response's sketches and shows it over the page.
class BoxSketchPainter : public QWidget {
    Q_OBJECT
public:
    // `page` is the page number counted from 1, none without a page.
    BoxSketchPainter(std::optional<int> page, BoxUserResponsePtr userResponse, QWidget* parent = nullptr);
    ~BoxSketchPainter() override;

    void toggleFreeStyleDraw();
    void toggleFreeStyleErase();
    void setFreeStyleStrokeWidth(double width);
    void undo();
    void redo();
    // Asks before clearing; nothing to ask without drawables.
    void clearAll();
    // The save button. Completes when the save is over (at once when it does nothing).
    QCoro::Task<void> onSave_Painting();

    VopaFreeHandController& controller() const { return *m_controller; }
    VopaFreeHandCanvasView* canvas() const { return m_canvas; }
    bool isSaving() const { return m_isSaving; }
    bool isZooming() const { return m_isZooming; }
    int pointerCount() const { return m_pointerCount; }
    // Where the pickers are shown: in the top bar, floating over the canvas, or neither.
    enum class PickerPlace { topBar, floating, none };
    PickerPlace pickerPlace() const;
    ColorAndDrawingModeSelector* colorPicker() const;
    StrokeWidthSelector* widthPicker() const;
    QToolButton* toolButton(const QString& name) const;
    // The sketch file of the last save, when one was written.
    const QString& writtenFile() const { return m_writtenFile; }

    // The file a page's sketch is written to, in the application's own documents folder.
    static QString sketchFilePath(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void initBackground();
    void onFocus();
    void rebuild();
    void layoutPickers();
    void onLifecycle(VopaAppLifecycleState state);
    enum class HistoryStep { undo, redo };
    void withModeNone(std::initializer_list<HistoryStep> steps);
    void withdrawLastStroke();
    void refreshHistory();
    void pointerDown();
    void pointerMove();
    void pointerUp();
    void interactionUpdate();
    void interactionEnd();
    bool panAllowed() const;
    bool zoomAllowed() const;
    void debug(const QString& line) const;
    QCoro::Task<void> keepCopy(QString path, QString title);

    std::optional<int> m_page;
    BoxUserResponsePtr m_userResponse;

    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    BOX_PAINTING_PROVIDER* BOX_PAINTER = nullptr;
    std::unique_ptr<VopaFreeHandController> m_controller;
    VopaFreeStyleMode m_savedMode = VopaFreeStyleMode::none;
    bool m_interacting = false;
    int m_drawableCount = 0;
    bool m_isSaving = false;
    bool m_isZooming = false;
    int m_pointerCount = 0;
    std::optional<QDateTime> m_lastPointerDown;

    QWidget* m_topBar = nullptr;
    QToolButton* m_erase = nullptr;
    QToolButton* m_draw = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_save = nullptr;
    QWidget* m_barPickers = nullptr;
    ColorAndDrawingModeSelector* m_barColor = nullptr;
    StrokeWidthSelector* m_barWidth = nullptr;
    ColorAndDrawingModeSelector* m_floatColor = nullptr;
    StrokeWidthSelector* m_floatWidth = nullptr;
    VopaFreeHandCanvasView* m_canvas = nullptr;
    QString m_writtenFile;
};
