/*
 * Builds the JSON records that steer a call: request, cancel, acceptance and reject under the code
 * "vtfc", and the end-of-call notice under "vsc". Each builder takes one copy of the signed-in
 * user and then adds members in a fixed order, which ordered_json keeps in the output. Request,
 * cancel and acceptance share their tail through appendCallMembers, while reject takes its call
 * data from a push payload. The builders only return the record; sending it is up to the caller.
 */
#include "library_communication/vopa_call_control_records.h"

#include "library_statusManager/provider/vopa_interface_provider.h"

using ojson = nlohmann::ordered_json;

namespace {

std::string s(const QString& v) { return v.toStdString(); }

// Push data hold texts; anything else is copied as its JSON text, a missing member as "".
std::string pushText(const ojson& payload, const char* key) {
    // A payload that is not an object reads like one with the member missing, so reject still
    // writes its full set of members.
    if (!payload.is_object())
        return {};
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return {};
    // The number 42 becomes "42" and an object its compact JSON text. Invalid UTF-8 in such a
    // value is replaced, since dump would otherwise throw.
    return it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, ojson::error_handler_t::replace);
}

class CentralCallState final : public VopaCallCentralState {
public:
    User signedInUser() const override {
        // The user is returned as a copy, so a record under construction keeps its values even if
        // currentUser is replaced; with nobody set, the placeholder stands in.
        const UserPtr& u = VOPA_INTERFACE_INSTANCE.currentUser;
        return u ? *u : User::placeholder();
    }
    // A device identity not yet known ends up as "" in the record.
    QString uuid() const override { return VOPA_INTERFACE_INSTANCE.deviceUuid.value_or(QString()); }
    int buildnumber() const override { return VOPA_INTERFACE_INSTANCE.buildNumber; }
    QString appinfo() const override { return VOPA_INTERFACE_INSTANCE.appInfoText; }
    QString calluuid() const override { return VOPA_INTERFACE_INSTANCE.calluuid; }
    void setCalluuid(const QString& calluuid) override { VOPA_INTERFACE_INSTANCE.calluuid = calluuid; }
    bool isPhone() const override { return false; }
};

// The members after the control word that request, cancel and acceptance share.
void appendCallMembers(ojson& r, const VopaCallCentralState& central, const User& self,
                       const VopaCallRecords::Call& call, const QString& reciver, const User& peer,
                       const QDateTime& now) {
    r["sessionId"] = s(call.sessionId);
    r["calluuid"] = s(call.calluuid);
    r["reciver"] = s(reciver);
    r["uuid"] = s(central.uuid());
    r["username"] = s(self.userName);
    r["userimage"] = s(self.userimage);
    r["usercode"] = s(self.userCode);
    // The group is the peer's, although the user members above it describe the signed-in user.
    r["groupcode"] = s(peer.groupCode);
    r["date"] = s(vopaSignalDateText(now));
}

} // namespace

VopaCallCentralState& VopaCallCentralState::instance() {
    // Created on the first call and kept for the rest of the process. It holds no data itself:
    // each getter reads the interface instance at the moment of the call.
    static CentralCallState state;
    return state;
}

namespace VopaCallRecords {

VopaSignal request(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now) {
    const User self = central.signedInUser();
    ojson r = ojson::object();
    r["connectionCode"] = "vtfc";
    r["calltype"] = s(call.calltype);
    r["callsignal"] = "request";
    appendCallMembers(r, central, self, call, peer.userCode, peer, now);
    return r;
}

VopaSignal cancel(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now) {
    const User self = central.signedInUser();
    ojson r = ojson::object();
    r["connectionCode"] = "vtfc";
    // Request and acceptance do not carry the build number. It has to be added here, before
    // calltype, to keep its place in the member order.
    r["buildnumber"] = central.buildnumber();
    r["calltype"] = s(call.calltype);
    r["callsignal"] = "cancel";
    appendCallMembers(r, central, self, call, peer.userCode, peer, now);
    return r;
}

VopaSignal acceptance(const VopaCallCentralState& central, const Call& call, const User& peer, const QDateTime& now) {
    const User self = central.signedInUser();
    ojson r = ojson::object();
    r["connectionCode"] = "vtfc";
    r["calltype"] = s(call.calltype);
    r["callsignal"] = "CALL_ACCEPTED";
    // `reciver` is the signed-in user's own code here, where request and cancel pass the peer's.
    appendCallMembers(r, central, self, call, self.userCode, peer, now);
    return r;
}

VopaSignal reject(const VopaCallCentralState& central, const ojson& payload, const QDateTime& now) {
    const User self = central.signedInUser();
    ojson r = ojson::object();
    r["connectionCode"] = "vtfc";
    r["buildnumber"] = central.buildnumber();
    r["appinfo"] = s(central.appinfo());
    // The payload uses other names than the record: msgType becomes calltype, senderCode becomes
    // reciver and id becomes calluuid. The rejection is thus addressed to whoever sent the push.
    r["calltype"] = pushText(payload, "msgType");
    r["callsignal"] = "reject";
    r["sessionId"] = pushText(payload, "sessionId");
    r["reciver"] = pushText(payload, "senderCode");
    r["calluuid"] = pushText(payload, "id");
    r["username"] = s(self.userName);
    r["userimage"] = s(self.userimage);
    r["usercode"] = s(self.userCode);
    r["uuid"] = s(central.uuid());
    // Unlike the records built through appendCallMembers, this one carries the signed-in user's
    // own group, as no peer is passed in.
    r["groupcode"] = s(self.groupCode);
    r["date"] = s(vopaSignalDateText(now));
    return r;
}

VopaSignal endOfCall(const VopaCallCentralState& central) {
    const User self = central.signedInUser();
    ojson r = ojson::object();
    r["connectionCode"] = "vsc";
    r["buildnumber"] = central.buildnumber();
    r["description"] = "endcall";
    r["uuid"] = s(central.uuid());
    r["usercode"] = s(self.userCode);
    r["username"] = s(self.userName);
    // A fixed text takes the place of a group here. The record names no session, call or receiver
    // and has no date, so it tells only which user and device ended a call.
    r["groupcode"] = "phonescreen.endcall";
    r["roomcode"] = "";
    r["msgcode"] = "CALL_ENDED";
    r["state"] = "online";
    return r;
}

} // namespace VopaCallRecords
