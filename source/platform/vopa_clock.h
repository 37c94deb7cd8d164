#pragma once

#include <QDateTime>

#include <memory>

// The one clock of the process. Tests install a fake to pin "now".
class VopaClock {
public:
    virtual ~VopaClock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // The same moment in UTC. The system clock reads it without the local zone's rules, which
    // cost a look at the zone file on every call.
    QDateTime nowUtc() const;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static const VopaClock& instance();
    // Takes ownership; nullptr restores the system clock.
    static void install(std::unique_ptr<VopaClock> clock);
};

// A clock that stands still until told to move.
class VopaFakeClock : public VopaClock {
public:
    explicit VopaFakeClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
