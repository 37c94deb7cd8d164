/*
 * Stands in for the central state of a call: a test sets the plain fields, and the overridden
 * getters return them unchanged.
 */
#pragma once

#include "library_communication/vopa_call_control_records.h"

// A call's view of the central state for tests: a fixed signed-in user and device.
class FakeCallCentralState : public VopaCallCentralState {
public:
    User user;
    QString device;
    int build = 0;
    QString info;
    QString call;
    bool phone = false;
    // Keeps each value passed to setCalluuid in order, repeats and empty ones included. Setting
    // call directly leaves no entry here.
    QStringList calluuidWrites;

    User signedInUser() const override { return user; }
    QString uuid() const override { return device; }
    int buildnumber() const override { return build; }
    QString appinfo() const override { return info; }
    QString calluuid() const override { return call; }
    void setCalluuid(const QString& calluuid) override {
        call = calluuid;
        calluuidWrites.append(calluuid);
    }
    bool isPhone() const override { return phone; }

    // The image name is derived from the code, so code 2001 gives img-2001.
    static User person(const QString& code, const QString& name, const QString& group) {
        User u;
        u.userCode = code;
        u.userName = name;
        u.groupCode = group;
        u.userimage = QStringLiteral("https://127.0.0.1/files/user/img-") + code;
        return u;
    }
};
