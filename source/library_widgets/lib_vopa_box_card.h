#pragma once

#include "library_widgets/lib_vopa_box_card_paint.h"
#include "library_widgets/lib_vopa_box_card_state.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

// The card of one box: a state that decides, one paint routine that draws, and the gestures.
class BoxCardWidget : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onDoubleTap;
        std::function<void()> onSecondaryTap;
        std::function<void()> onTap;
    };
    BoxCardWidget(BoxCardInputs inputs, Callbacks callbacks, QWidget* parent = nullptr, bool phone = vopaIsPhonePlatform());
    // The state is made by the caller (tests choose its READ mark).
    BoxCardWidget(std::unique_ptr<BoxCardState> state, BoxCardInputs inputs, Callbacks callbacks,
                  QWidget* parent = nullptr);

    // A rebuild by the list: new parameters, the same state.
    void rebuild(BoxCardInputs inputs);
    BoxCardState& state() { return *m_state; }
    const BoxCardPaintModel& model() const { return m_model; }
    const BoxCardPictures& pictures() const { return m_pictures; }
    QSize sizeHint() const override;
    // The menu of that kind at a global position, with the actions of its entries.
    void showMenu(BoxMenuKind kind, QPoint globalPosition);
    // A picture load's answer; a null image is the default picture.
    void pictureArrived(bool thumbnail, const QImage& image);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void refreshModel();
    void loadPictures();

    std::unique_ptr<BoxCardState> m_state;
    Callbacks m_cb;
    BoxCardPaintModel m_model;
    BoxCardPictures m_pictures;
    QString m_loadedThumbnail;
    QString m_loadedOwner;
    QTimer m_longPress;
    QPoint m_pressGlobal;
    bool m_longPressed = false;
};

// The card of one received response.
class BoxRCVCardWidget : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onDoubleTap;
        std::function<void()> onLongPress;
        std::function<void()> onSecondaryTap;
        std::function<void()> onTap;
    };
    BoxRCVCardWidget(BoxRCVCardInputs inputs, Callbacks callbacks, QWidget* parent = nullptr,
                     bool phone = vopaIsPhonePlatform());
    BoxRCVCardWidget(std::unique_ptr<BoxRCVCardState> state, BoxRCVCardInputs inputs, Callbacks callbacks,
                     QWidget* parent = nullptr);

    void rebuild(BoxRCVCardInputs inputs);
    BoxRCVCardState& state() { return *m_state; }
    const BoxCardPaintModel& model() const { return m_model; }
    QSize sizeHint() const override;
    void showMenu(QPoint globalPosition);
    void pictureArrived(bool thumbnail, const QImage& image);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void refreshModel();
    void loadPictures();

    std::unique_ptr<BoxRCVCardState> m_state;
    Callbacks m_cb;
    BoxCardPaintModel m_model;
    BoxCardPictures m_pictures;
    QString m_loadedThumbnail;
    QString m_loadedOwner;
    QTimer m_longPress;
    bool m_longPressed = false;
};

// The actions of the box card's menu entries. Type changes and the delete wait for the server; a
// refusal changes nothing and a snack on `context` says so. The copy's pool synchronisation starts
// once its save has answered. Completes with whether the action was carried out.
QCoro::Task<bool> vopaBoxCardAct(BoxMenuEntry entry, BoxMainPtr box, QPointer<QWidget> context,
                                 std::function<void()> onOpen);
