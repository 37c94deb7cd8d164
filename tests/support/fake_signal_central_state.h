/*
 * Gives the signal service a signed-in user and device that a test can change through plain
 * fields, and records the token saves and room reloads it asks for. Both requests finish at once
 * without doing any real work.
 */
#pragma once

#include "library_communication/sub_communication_module/vopa_signal_central_state.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

// A central state for the signal service's tests: fixed user and device, and a record of what the
// service asked of it.
class FakeSignalCentralState : public VopaSignalCentralState {
public:
    QString user = QStringLiteral("2001");
    QString name = QStringLiteral("김선생");
    QString group = QStringLiteral("1001");
    // Set it to std::nullopt to play a device that has no uuid, which differs from an empty one.
    std::optional<QString> device = QStringLiteral("dev-uuid-1");
    int build = 123;
    QString info = QStringLiteral("appinfo-x");
    bool subwindow = false;
    bool phone = false;
    QStringList fmcCalls;  // "usercode/uuid" per call
    int roomStructureReloads = 0;

    QString usercode() const override { return user; }
    QString username() const override { return name; }
    QString usergroupcode() const override { return group; }
    std::optional<QString> uuid() const override { return device; }
    int buildnumber() const override { return build; }
    QString appinfo() const override { return info; }
    bool issubwindow() const override { return subwindow; }
    bool isPhone() const override { return phone; }
    // With the default fields passed in, the entry reads 2001/dev-uuid-1. The parameters are taken
    // by value, as a coroutine needs.
    QCoro::Task<> saveFMCToken(QString usercode, QString uuid) override {
        fmcCalls.append(usercode + QLatin1Char('/') + uuid);
        co_return;
    }
    QCoro::Task<> reloadRoomStructure() override {
        ++roomStructureReloads;
        co_return;
    }
};
