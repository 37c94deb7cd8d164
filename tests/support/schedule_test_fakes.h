#pragma once

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_file_host.h"

#include <QObject>
#include <QStringList>

// The desktop file host that records the files it was asked to open instead of opening them.
class RecordingFileHost : public VopaDesktopFileHost {
public:
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
    QStringList opened;
};

// The open chat room, as far as the schedule screens ask of it.
class FakeOpenRoom : public QObject, public VopaChatInterfaceState {
public:
    QString code;
    int scheduleTasks = 0;
    int refreshes = 0;
    QStringList scrolledTo;
    QString openRoomCode() const override { return code; }
    void refresh() override { ++refreshes; }
    void update_recent_chatmessages(int) override {}
    void sendEmotionUpdateTask() override {}
    void sendScheduleUpdateTask() override { ++scheduleTasks; }
    void onScrollToWidget(const QString& msgCode, bool, double, int) override { scrolledTo << msgCode; }
};
