#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_Emotion.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The stores that own what some tasks change: boxes, schedules and reactions. The default forwards
// to the real stores; tests install recording ones.
class VopaTaskStores {
public:
    virtual ~VopaTaskStores() = default;
    virtual QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode);
    // The responses of the signed-in user's own box that a box notice names.
    virtual QCoro::Task<void> followOwnBoxResponses(QString boxcode);
    virtual QCoro::Task<void> getChatSchedules2(QString usercode);
    // None when the fetch failed.
    virtual QCoro::Task<std::optional<QList<Emotion>>> getEmotionAsList(QString usercode, QString roomcode);

    static VopaTaskStores& instance();
    // Not owned; nullptr restores the default.
    static void install(VopaTaskStores* stores);
};

// The handlers of received chat ("vcm"), member-entered ("vic"), call-control ("vtfc") and task
// ("vts") records: they bring the pools up to date, set the service's event word and notify.
class VopaSignalDispatch : public QObject {
    Q_OBJECT
public:
    // Registers the handlers on the service's data listener.
    explicit VopaSignalDispatch(VOPA_SOCKETSERVICE_PROVIDER& service, QObject* parent = nullptr);
    // Takes the handlers off the data listener again.
    ~VopaSignalDispatch() override;

    QCoro::Task<> process_about_chatmessage(VopaSignal record);
    QCoro::Task<> process_about_member_income(VopaSignal record);
    QCoro::Task<> process_about_call(VopaSignal record);
    // Runs to its end at once; the handlers it starts go on by themselves.
    void process_about_task(const VopaSignal& record);

    QCoro::Task<> subProcess_about_task_GROUP_INFORMATION(VopaSignal task);
    void subProcess_about_task_USER_BLOCK(const VopaSignal& task);
    QCoro::Task<> subProcess_about_task_BOXMESSAGE(VopaSignal task);
    QCoro::Task<> subProcess_about_task_EMOTION(VopaSignal task);
    QCoro::Task<> subProcess_about_task_SCHEDULE(VopaSignal task);
    QCoro::Task<> subProcess_about_task_USER_ENTERING(VopaSignal task);
    QCoro::Task<> subProcess_about_task_UPDATE_ROOMINFO();
    QCoro::Task<> subProcess_about_task_UPDATE_USERINFO(VopaSignal record, VopaSignal task);

    // When nobody works in a group the badge store's listeners are told; otherwise it recounts.
    static QCoro::Task<> refreshBadge(QString description);

private:
    void setTaskWord(const QString& word);
    void setChatWord(const QString& word);

    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
};

// Puts the handlers of the process's signal service in place once.
void installVopaSignalDispatch(VOPA_SOCKETSERVICE_PROVIDER& service);
