#pragma once

#include "schedule_service/model_vopa_schedule.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class VOPA_SOCKETSERVICE_PROVIDER;

// The date and time pickers of the edit screen; tests script them.
class VopaSchedulePickers {
public:
    virtual ~VopaSchedulePickers() = default;
    // None when cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QPointer<QWidget> parent, QDate initial, QDate first,
                                                       QDate last) = 0;
    // Shown with the 12-hour display.
    virtual QCoro::Task<std::optional<QTime>> pickTime(QPointer<QWidget> parent, QTime initial) = 0;

    static VopaSchedulePickers& instance();
    // Not owned; nullptr restores the dialog pickers.
    static void install(VopaSchedulePickers* pickers);
};

// The decisions of the edit screen, apart from the widgets.
class _VopaaScheduleEditScreenState : public QObject {
    Q_OBJECT
public:
    explicit _VopaaScheduleEditScreenState(VopaSchedulePtr schedule, QObject* parent = nullptr);

    VopaSchedulePtr schedule;       // the given one, changed only by a save
    VopaSchedulePtr copiedSchedule; // what the pickers change

    // "a h시" or "a h시 m분" in Korean.
    static QString _formatTime(const QDateTime& value);
    static QString formatDate(const QDateTime& value);
    QString startLabel() const;
    QString submitLabel() const;
    bool showsRemoveButtons() const { return copiedSchedule->end.has_value(); }

    // The rules of a picked date or time for the start or the end.
    void applyDate(bool isStart, QDate picked);
    void applyTime(bool isStart, QTime picked);
    // The start row's button: the end becomes the start and goes.
    void removeStartRow();
    void removeEndRow();

    // Saves the fields onto the given schedule, then runs the after-save step. False (the given
    // schedule as it was, nothing sent) when the store answered with nothing.
    QCoro::Task<bool> submit(QString title, QString location, QString description);

    // Where the schedule task goes; null means the process's signal service.
    VOPA_SOCKETSERVICE_PROVIDER* signalService = nullptr;

signals:
    void changed();

private:
    // The fields and the copy's times onto the given schedule; returns what it was before.
    std::shared_ptr<VopaSchedule> applyFields(const QString& title, const QString& location, const QString& description);
    QCoro::Task<QList<VopaSchedulePtr>> store(VopaSchedulePtr given);
    QCoro::Task<void> afterSave(bool isNew, QList<VopaSchedulePtr> saved);
};

// Edits one schedule: three fields, the start and end rows, and the save button. Closes with the
// given schedule, saved or (back arrow) unchanged.
class VopaaScheduleEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit VopaaScheduleEditScreen(VopaSchedulePtr schedule, QWidget* parent = nullptr);

    // Pushes the screen over `context`'s page and completes with the schedule once it has closed.
    static QCoro::Task<VopaSchedulePtr> open(QPointer<QWidget> context, VopaSchedulePtr schedule);

    _VopaaScheduleEditScreenState* state() const { return m_state; }

    QCoro::Task<void> _pickDate(bool isStart = true);
    QCoro::Task<void> _pickTime(bool isStart = true);
    QCoro::Task<void> _submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void closeScreen();

    _VopaaScheduleEditScreenState* m_state;
    QPlainTextEdit* m_title = nullptr;
    QPlainTextEdit* m_location = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_startLabel = nullptr;
    QPushButton* m_startDate = nullptr;
    QPushButton* m_startTime = nullptr;
    QToolButton* m_startRemove = nullptr;
    QPushButton* m_endDate = nullptr;
    QPushButton* m_endTime = nullptr;
    QToolButton* m_endRemove = nullptr;
    QPushButton* m_submit = nullptr;
    bool m_saving = false;
};
