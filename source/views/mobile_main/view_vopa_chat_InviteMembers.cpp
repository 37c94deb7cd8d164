/*
 * Lets users of a group be picked for an invitation: the member codes passed in are removed from
 * the candidates, and completing hands the selected codes to the caller's coroutine and closes the
 * picker when that has finished.
 */
#include "views/mobile_main/view_vopa_chat_InviteMembers.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QPointer>

VopaChatInviteMembersView::VopaChatInviteMembersView(GroupMain groupInfo, QStringList memberCodes,
                                                     Completion onComplete, QWidget* parent)
    : VopaUserPickerBase(std::move(groupInfo), getLocalizedLabel(QStringLiteral("invite")), parent),
      m_memberCodes(std::move(memberCodes)), m_onComplete(std::move(onComplete)) {
    setObjectName(QStringLiteral("VopaChatInviteMembersView"));
}

void VopaChatInviteMembersView::removeCandidates(VopaPickerCandidates& whole) {
    whole.removeIf([this](const VopaPickerCandidate& c) { return m_memberCodes.contains(c.userinfo->userCode); });
}

void VopaChatInviteMembersView::onRowTapped(const QString& code, bool nowChecked) {
    zorvDebugPrint(QStringLiteral("touchCard : ") + code + QLatin1Char(' ') +
                   (nowChecked ? QStringLiteral("true") : QStringLiteral("false")));
    zorvDebugPrint(QStringLiteral("----- ") + QLatin1Char('[') + selectedUserCodes().join(QStringLiteral(", ")) +
                   QLatin1Char(']'));
}

QCoro::Task<void> VopaChatInviteMembersView::_complete_invitePersons() {
    // The flag stays set while the completion is awaited, so a second call in that time returns
    // without inviting twice.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<VopaChatInviteMembersView> self(this);
    uncheckEntries(wholeUserData());
    const QStringList picked = selectedUserCodes();
    if (m_onComplete)
        co_await m_onComplete(picked);
    // The view may be destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_busy = false;
    closePicker();
}
