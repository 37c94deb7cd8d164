#pragma once

#include "lib_data/http_helpers/zorv_service_status.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>

// The build flavour text (empty in release builds); one containing "dev" shows every update notice.
QString vopaBuildFlavour();
void setVopaBuildFlavour(const QString& flavour);
// The running operating system's name as the notices list it ("WINDOWS", "LINUX", "MACOS").
QString vopaNoticePlatformName();

// A notice link's caption and address: the map's first entry; empty texts for an empty map.
QString getLinkKey(const nlohmann::ordered_json& link);
QString getLinkValue(const nlohmann::ordered_json& link);

// The notice screen of maintenance and update notices, as a dialog or as a page.
class UnderMaintenance : public QWidget {
    Q_OBJECT
public:
    // `body` is the status reply's body: its "data" member is the notice record.
    UnderMaintenance(std::optional<nlohmann::ordered_json> body, QString noticeKey, bool exitFlag,
                     QWidget* parent = nullptr);

    bool isDialog() const { return m_dialog; }
    bool exitFlag() const { return m_exit; }
    QString noticeTitle() const { return m_title; }
    QString description() const { return m_description; }
    QString information() const { return m_information; }
    QString image() const { return m_image; }
    QString code() const { return m_code; }
    QString showType() const { return m_showType; }
    bool stopFlag() const { return m_stop; }
    // The size that shows the whole notice without scrolling.
    QSize contentSize() const;
    // Ticking or clearing "그만 보기".
    void toggleStop();

signals:
    void closeRequested();

private:
    void readRecord(const nlohmann::ordered_json& record);
    QWidget* buildCard();

    std::optional<nlohmann::ordered_json> m_body;
    QString m_key;
    bool m_exit = false;
    bool m_dialog = false;
    bool m_stop = false;
    QString m_code = QStringLiteral("undefined");
    QString m_showType = QStringLiteral("undefined");
    QString m_title;
    QString m_description = QStringLiteral("서비스 점검 중입니다.\n이용에 불편을 끼쳐드려 죄송합니다.");
    QString m_image;
    QString m_information = QStringLiteral("일정: 00 시 부터 오전 6시까지.");
    QList<nlohmann::ordered_json> m_links;
    QWidget* m_content = nullptr;
    QWidget* m_bar = nullptr;
};

// What the check did with one status reply (for the caller's log and the tests).
enum class VopaServiceNoticeShown { nothing, dialog, page };

// Handles one status reply: shows the maintenance or update notice over `context` as the reply says.
VopaServiceNoticeShown zorvHandleServiceState(QPointer<QWidget> context, const ZorvServiceState& state);
// Asks the server's status and handles the reply; starts at once and returns.
void zorvServiceCheck(QPointer<QWidget> context);
QCoro::Task<VopaServiceNoticeShown> zorvServiceCheckTask(QPointer<QWidget> context);
// The group list and the room lists check the server when they start, that is when they first show.
void zorvServiceCheckOnStart(QWidget* screen);
