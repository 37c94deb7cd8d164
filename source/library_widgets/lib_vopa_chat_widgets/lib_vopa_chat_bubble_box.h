#pragma once

#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"

#include <QCoroTask>

#include <functional>

// The box notice of a chat bubble: the box and my response resolved from the pools (or the server),
// the card row, the status beside it and the views it opens.

inline const QString kVopaDeletedBoxText =
    QStringLiteral("삭제된 박스메시지입니다.\n연결된 박스가 존재하지 않습니다.");

// The type a box shows as for the response of mine that it came with: a box I sent to myself and
// answered stays the sender's kind; otherwise the kinds become their received forms.
QString vopaBoxNoticeDisplayType(const QString& type, const BoxUserResponse& response, const QString& me);

// What stands beside a box notice's card.
struct VopaBoxNoticeStatus {
    enum class Kind { nothing, text, graph };
    Kind kind = Kind::nothing;
    QString text;
    int total = 0;
    int done = 0;
    int unread = 0;
    bool complete = false;
    bool closed = false;
};
VopaBoxNoticeStatus vopaBoxNoticeStatus(const BoxMain& box, const QString& me);

// Initialisation of a box notice (the bubble's box hook): fills the state's box data, the box-exists
// flag and, for a box that nothing leads to, the text shown instead.
void vopaResolveBoxNotice(VopaChatBubbleState& state);

// The views a box notice opens: the response check and the response view.
struct VopaBoxViewFactory {
    std::function<QWidget*(std::function<void()> onExit, BoxMainPtr box, QStringList receiverKinds, bool involvement)>
        responseCheck;
    std::function<QWidget*(std::function<void()> onExit, BoxUserResponsePtr response)> responseView;
};
VopaBoxViewFactory& vopaBoxViewFactory();

// The box a box notice of `boxcode` from `sender` opens the check screen with, resolved as the bubble
// resolves it (the pools first, then the server), with the receiver kinds and the involvement flag it
// passes. No box when none exists.
struct VopaBoxCheckOpening {
    BoxMainPtr box;
    QStringList receiverKinds;
    bool involvement = false;
};
QCoro::Task<VopaBoxCheckOpening> vopaBoxForResponseCheck(QString boxcode, QString sender);

// The openers; each does nothing while a view of the message is open. Complete when the page has gone.
QCoro::Task<void> vopaOpenBoxResponseCheck(QPointer<VopaChatBubble> bubble);
QCoro::Task<void> vopaOpenBoxResponseView(QPointer<VopaChatBubble> bubble);

// The box hooks of the bubble (start-up calls it once).
void installVopaBubbleBoxNotice();
