#pragma once

#include "library_widgets/lib_vopa_box_card_paint.h"
#include "library_widgets/lib_vopa_box_card_state.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

// What both cards share: the painted surface, the two pictures and the pointer gestures. A tap opens
// on a phone and selects on a desktop; a long press and a right press go to the card.
class BoxCardSurface : public QWidget {
    Q_OBJECT
public:
    const BoxCardPaintModel& model() const { return m_model; }
    const BoxCardPictures& pictures() const { return m_pictures; }
    // A picture load's answer; a null image is the default picture.
    void pictureArrived(bool thumbnail, const QImage& image);

protected:
    BoxCardSurface(bool phone, QWidget* parent);
    // The picture addresses of this build; an empty one asks nothing and shows the default.
    void loadPictures(const QString& thumbnail, const QString& ownerPicture);
    virtual void refreshModel() = 0;
    virtual void setHovered(bool on) = 0;
    virtual void longPressed(QPoint globalPosition) = 0;
    virtual void secondaryPressed(QPoint globalPosition) = 0;
    // Taps after the platform rule: onTap on a desktop, onDoubleTap on a phone.
    virtual void tapped(bool open) = 0;
    virtual void secondaryTapped() = 0;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

    BoxCardPaintModel m_model;
    BoxCardPictures m_pictures;

private:
    bool m_phone;
    QString m_loadedThumbnail;
    QString m_loadedOwner;
    QTimer m_longPress;
    QPoint m_pressGlobal;
    bool m_longPressed = false;
};

// The card of one box: a state that decides, one paint routine that draws, and the gestures.
class BoxCardWidget : public BoxCardSurface {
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
    QSize sizeHint() const override;
    // The menu of that kind at a global position, with the actions of its entries.
    void showMenu(BoxMenuKind kind, QPoint globalPosition);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void refreshModel() override;
    void setHovered(bool on) override { m_state->hovered = on; }
    void longPressed(QPoint globalPosition) override;
    void secondaryPressed(QPoint globalPosition) override { showMenu(BoxMenuKind::secondaryClick, globalPosition); }
    void tapped(bool open) override;
    void secondaryTapped() override;

private:
    std::unique_ptr<BoxCardState> m_state;
    Callbacks m_cb;
};

// The card of one received response.
class BoxRCVCardWidget : public BoxCardSurface {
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
    QSize sizeHint() const override;
    void showMenu(QPoint globalPosition);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void refreshModel() override;
    void setHovered(bool on) override { m_state->hovered = on; }
    void longPressed(QPoint) override;
    void secondaryPressed(QPoint globalPosition) override { showMenu(globalPosition); }
    void tapped(bool open) override;
    void secondaryTapped() override;

private:
    std::unique_ptr<BoxRCVCardState> m_state;
    Callbacks m_cb;
};

// The actions of the box card's menu entries. Type changes and the delete wait for the server; a
// refusal changes nothing and a snack on `context` says so. The copy's pool synchronisation starts
// once its save has answered. Completes with whether the action was carried out.
QCoro::Task<bool> vopaBoxCardAct(BoxMenuEntry entry, BoxMainPtr box, QPointer<QWidget> context,
                                 std::function<void()> onOpen);
