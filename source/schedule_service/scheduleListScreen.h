#pragma once

#include "models/vopa_pool_host.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class VopaNavigationBar;

// One stretch of the message text: highlighted where a schedule was taken from.
struct VopaMessageSpan {
    QString text;
    bool highlighted = false;
    friend bool operator==(const VopaMessageSpan&, const VopaMessageSpan&) = default;
};

// The decisions of the schedules-of-one-message screen, apart from the widgets. The selection names
// a schedule, so that a switch, a deletion or a redraw never moves it onto another one.
class _VopaScheduleListScreenState : public QObject {
    Q_OBJECT
public:
    _VopaScheduleListScreenState(ChatMessagePtr message, QList<VopaSchedulePtr> schedules, QObject* parent = nullptr);

    ChatMessagePtr message;
    QList<VopaSchedulePtr> allSchedules;
    QList<VopaSchedulePtr> upcomingSchedules;
    QList<VopaSchedulePtr> pastSchedules;
    QList<VopaSchedulePtr> unsavedSchedules;
    bool showPast = true;
    std::optional<QString> ownerCode;
    std::optional<QString> parentType;
    std::optional<qint64> originCode;
    std::optional<qint64> parentCode;
    std::optional<QString> groupCode;
    bool textOnly = true;

    static bool compareSchedules(const VopaSchedule& a, const VopaSchedule& b);
    // The spans of `text` with the valid ranges of the schedules highlighted, no character twice.
    static QList<VopaMessageSpan> buildMessageSpans(const QString& text, const QList<VopaSchedulePtr>& schedules);

    // The steps before every redraw: the lists taken again and the unsaved schedules stored with
    // the message.
    void prepareRedraw();
    void storeUnsaved();
    QList<VopaSchedulePtr> shownSchedules() const { return showPast ? allSchedules : upcomingSchedules; }
    // The complete button shows for the owner of the first schedule only.
    bool showsAddButton() const;
    QString pastSwitchText() const;
    void switchPast() { showPast = !showPast; }

    VopaSchedulePtr selected() const;
    void _toggleSelection(const VopaSchedulePtr& schedule);
    QList<VopaSchedulePtr> selectedSchedules() const;
    bool showsRegisterButton() const { return !shownSchedules().isEmpty() && selected() != nullptr; }

    // A new unsaved schedule of the signed-in user for this message, appended.
    VopaSchedulePtr addSchedule();
    // Takes the edit screen's result.
    void applyEdit(const VopaSchedulePtr& schedule, const VopaSchedulePtr& result);
    // Marks and removes the schedule; a saved one waits for the store, and an empty answer brings it
    // back without telling the room. True when the deletion stood.
    QCoro::Task<bool> deleteSchedule(VopaSchedulePtr schedule);

signals:
    void changed();

private:
    VopaSchedulePtr m_selected;
};

// The schedules found in one message, with the message itself: pick one for the calendar, add,
// edit and swipe away own schedules.
class VopaScheduleListScreen : public QWidget {
    Q_OBJECT
public:
    VopaScheduleListScreen(ChatMessagePtr message, QList<VopaSchedulePtr> schedules, QWidget* parent = nullptr);

    _VopaScheduleListScreenState* state() const { return m_state; }
    void redraw();
    void _registerSelectedSchedules();
    QCoro::Task<void> _editSchedule(VopaSchedulePtr schedule);
    void onTapCompleteEvent();
    // The preview of the message: its first video or picture, else its text.
    QWidget* buildPreviewWidget(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildRow(const VopaSchedulePtr& schedule, QWidget* parent);
    QWidget* buildUnsavedCard(const VopaSchedulePtr& schedule, QWidget* parent);
    QWidget* buildMessageCard(QWidget* parent);
    void layoutOverlays();
    void openPreview(bool video, const ChatAttachment& first);

    _VopaScheduleListScreenState* m_state;
    VopaNavigationBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_registerButton = nullptr;
};
