#pragma once

#include "library_communication/sub_communication_module/vopa_signal_record.h"
#include "models/model_user.h"

#include <QDateTime>
#include <QString>

// What a call reads and writes of the central state: the signed-in user, the device identity, the
// build number, the application-information text and the id of the call whose screen is open.
// Start-up's central state serves it; a test gives each party its own.
class VopaCallCentralState {
public:
    virtual ~VopaCallCentralState() = default;
    virtual User signedInUser() const = 0;
    virtual QString uuid() const = 0;
    virtual int buildnumber() const = 0;
    virtual QString appinfo() const = 0;
    virtual QString calluuid() const = 0;
    virtual void setCalluuid(const QString& calluuid) = 0;
    // Whether this build runs on a phone (the system call screen, the loudspeaker).
    virtual bool isPhone() const = 0;

    // Over VOPA_INTERFACE_INSTANCE.
    static VopaCallCentralState& instance();
};

// The call control records ("vtfc") in their wire member order, and the end-of-call client-state
// record. `now` is the local time the record is built at.
namespace VopaCallRecords {

struct Call {
    QString calltype;
    QString sessionId;
    QString calluuid;
};

// The caller's request to the peer.
VopaSignal request(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now);
// The caller's cancellation before the conversation stands.
VopaSignal cancel(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now);
// The callee's acceptance: `reciver` and `usercode` both name the callee; `groupcode` the caller's.
VopaSignal acceptance(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now);
// The callee's refusal; calltype, sessionId, reciver and calluuid come from the incoming call's push
// data (msgType, sessionId, senderCode, id) as texts.
VopaSignal reject(const VopaCallCentralState& central, const nlohmann::ordered_json& payload, const QDateTime& now);
// The record the media session puts in the place of the signal service's client-state record when
// the call signalling closes.
VopaSignal endOfCall(const VopaCallCentralState& central);

} // namespace VopaCallRecords
