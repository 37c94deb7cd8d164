#pragma once

#include "views/mobile_main/view_vopa_pickUser.h"

#include <QCoroTask>

#include <functional>

// The picker with which a member of the open room picks users of the room's group to invite.
class VopaChatInviteMembersView : public VopaUserPickerBase {
    Q_OBJECT
public:
    using Completion = std::function<QCoro::Task<void>(QStringList)>;
    VopaChatInviteMembersView(GroupMain groupInfo, QStringList memberCodes, Completion onComplete,
                              QWidget* parent = nullptr);

    QCoro::Task<void> complete() override { return _complete_invitePersons(); }
    QCoro::Task<void> _complete_invitePersons();

protected:
    void removeCandidates(VopaPickerCandidates& whole) override;
    void onRowTapped(const QString& code, bool nowChecked) override;

private:
    QStringList m_memberCodes;
    Completion m_onComplete;
    bool m_busy = false;
};
