#pragma once

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

// What the open chat room asks of the box store: its pool looked up by box code, and the refresh
// that ends with a notice. Until the box store is built, the default answers with an empty pool and
// says so in the log; its refresh still completes and notifies, so a room's first load completes.
class VopaChatRoomBoxStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the pool holds a box with the code; a found box's responses are refreshed from the
    // pooled responses.
    virtual bool findBoxAndRefreshResponses(const QString& boxcode);
    // Refreshes the box pools (all groups for an empty code or "0"); notifies when done.
    virtual QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode, QString description = {},
                                            bool isLoginTime = false);

    void notifyListeners() { emit changed(); }

    // The process's store; the default one until a store installs itself. Not owned.
    static VopaChatRoomBoxStore& instance();
    static void install(VopaChatRoomBoxStore* store);

signals:
    void changed();
};

// What the open chat room asks of the schedule store: the room's schedules fetched since the
// newest one held. The default fetches nothing and says so in the log.
class VopaChatRoomScheduleStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QList<nlohmann::ordered_json>> getSchedules(qint64 originCode);

    void notifyListeners() { emit changed(); }

    static VopaChatRoomScheduleStore& instance();
    static void install(VopaChatRoomScheduleStore* store);

signals:
    void changed();
};

// One visible row of the message list: its index (0 is the newest, drawn at the bottom) and its
// edges as fractions of the viewport from the list's leading end (the bottom).
struct VopaItemPosition {
    int index = 0;
    double itemLeadingEdge = 0;
    double itemTrailingEdge = 0;
};

// The message list's index scrolling. The chat room screen gives its list; without one the room
// scrolls nothing.
class VopaChatListScroller {
public:
    virtual ~VopaChatListScroller() = default;
    // Scrolls so that the row's leading edge rests at `alignment` of the viewport, with an
    // exponential ease-out over `durationMs`; completes when the scroll has ended.
    virtual QCoro::Task<void> scrollTo(int index, double alignment, int durationMs) = 0;
    virtual void jumpTo(int index, double alignment) = 0;
};
