#pragma once

#include "library_widgets/lib_vopa_popup_menu.h"
#include "models/model_chat_message.h"
#include "models/vopa_pool_host.h"

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class VopaChatBubble;

// One action entry of the message menu.
struct VopaMessageMenuEntry {
    QString value; // the action key
    QString label;
    QString icon;
    bool isLast = false;
};

// The action entries below the reaction row, in menu order. Drops the message's deleted schedules
// from its list first (in place); the count left decides the schedule label.
QList<VopaMessageMenuEntry> vopaMessageMenuEntries(ChatMessage& message, bool isMine);

// One menu entry: the label at the left, the icon at the right and a divider under it unless last.
ZorvPopupMenuItem buildPopupMenuItem(const QString& icon, bool isLast, const QString& label, const QString& key,
                                     std::function<void(QString key)> onChosen);

// Opens the message menu at a global position: the reaction row, then the action entries. It is
// anchored in the open room's row of the message when that row is shown, else in the bubble.
void showPopupMenuInChatInterface(VopaChatBubble& bubble, QPoint globalPosition);
// Runs the action of a chosen key against the bubble's message and the room open at that moment.
QCoro::Task<void> runMessageMenuAction(QPointer<VopaChatBubble> bubble, QString key);

// What the actions read of a bubble, taken when the action starts: a share or copy runs on after
// the room has rebuilt (or dropped) the bubble.
struct VopaMessageActionTarget {
    ChatMessagePtr message;
    QString imageUrl; // the first attached image's address; "" without one
    bool phone = false;
    QPointer<QWidget> context;
};
VopaMessageActionTarget vopaMessageActionTarget(VopaChatBubble& bubble);

// Copy: a picture through the file cache onto the clipboard (a file on the desktop, the picture on
// phones) with the snack "복사하기" in the middle of the open room; text as plain text.
QCoro::Task<void> copyToClipboard(VopaMessageActionTarget target);
// Share (the menu entry and the quick share button): the share screen, then the follow-up of the
// first case that holds: picture, attachment list, link previews, text.
QCoro::Task<void> shareChatMessage(VopaMessageActionTarget target);
// The text to the system share sheet; a failure is logged "공유 실패 : " and the reason.
void shareMessage(const QString& text);

// The saved name of a shared picture: "Vopa_<sender>_[<time>].png" ("Vopa_[<time>].png" without a
// sender), composed (NFC) and made one safe file-name component.
QString vopaSharedPictureName(const QString& sender, const QString& timeText);
// The first non-empty attachment list in the order archives, documents, sounds, videos, other files.
QList<ChatAttachment> vopaSharedAttachments(const ChatMessage& message);

// Installs the menu, the quick share button's action and the reactions bar into the bubble's hooks
// (start-up calls it once).
void installVopaBubbleMenu();
