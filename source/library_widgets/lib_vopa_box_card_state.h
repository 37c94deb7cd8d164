#pragma once

#include "models/model_user.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

// The decisions of the box cards, without pixels: what the status area, the badge and the menus show
// for a box and the signed-in user. The widgets and the box lists paint from these.

enum class BoxCardForm { list, chat, review };

struct BoxResponseCounts {
    int total = 0;
    int done = 0;
    int unread = 0;
};

// What the status area of a card holds.
struct BoxStatusArea {
    enum class Kind { empty, label, graph, completion };
    Kind kind = Kind::empty;
    QString text;
    // Invalid: the default text colour.
    QColor color;
    // The small frosted panel behind the label.
    bool frosted = false;
    BoxResponseCounts counts;
};

enum class BoxBadgeIcon { signature, document, stackedDocuments, answer };
struct BoxBadge {
    bool shown = false;
    QColor disc;
    double radius = 0;
    BoxBadgeIcon icon = BoxBadgeIcon::document;
    double iconSize = 0;
};

// The resource of a badge icon.
QString boxBadgeIconResource(BoxBadgeIcon icon);

// Menu A is the secondary-click menu, menu B the long-press menu.
enum class BoxMenuKind { secondaryClick, longPress };
struct BoxMenuEntry {
    enum class Action { open, copy, changeType, remove };
    QString title;
    QString icon;
    Action action = Action::open;
    QString newType; // for changeType
};

// The entries of a box's menu, in menu order. Entries that change a box are its owner's only.
QList<BoxMenuEntry> boxCardMenuEntries(const QString& type, bool owner, bool staff, BoxMenuKind menu);

// The default READ mark of a card: the response's status update, started and left running; errors
// are ignored.
void vopaMarkBoxResponseRead(BoxUserResponsePtr response);

// What a card takes from its caller on every build.
struct BoxCardInputs {
    QString thumbnail; // "" shows the default picture without a request
    BoxMainPtr box;
    double scale = 1.0;
    double flexiable_width = 250;
    bool isChatItem = false;
    bool isReview = false;
    bool isSelected = false;
};

class BoxCardState {
public:
    // `phone` decides the gestures; `markRead` starts the own response's READ mark (the default
    // updates it on the server).
    explicit BoxCardState(bool phone, std::function<void(BoxUserResponsePtr)> markRead = vopaMarkBoxResponseRead);

    // A build: takes the parameters and runs the start-up on the first one.
    void setInputs(BoxCardInputs inputs);
    const BoxCardInputs& inputs() const { return m_in; }
    BoxCardForm form() const;
    bool isPhone() const { return m_phone; }

    // The box's type for the header colours.
    QString displayType() const;
    BoxResponseCounts counted() const;
    // Sets the label colour for approval boxes.
    QString getStatusLable(const QString& status);
    BoxStatusArea buildStatus();
    BoxBadge badge() const;
    QList<BoxMenuEntry> menu(BoxMenuKind kind) const;
    bool isOwner() const;

    // Start-up results.
    UserPtr owner;
    bool approvalBox = false;
    bool myTurn = false;
    QString followingApprover = QStringLiteral("UNDEFINED");
    bool approvalFlag = false;
    bool referenceUser = false;
    QString approvalProgress;
    QColor labelColor = Qt::black;
    bool hovered = false;
    std::optional<QPoint> lastLongPress;
    bool startedUp() const { return m_started; }

private:
    void startUp();
    bool chat() const { return m_in.isChatItem; }

    bool m_phone;
    std::function<void(BoxUserResponsePtr)> m_markRead;
    BoxCardInputs m_in;
    bool m_started = false;
};

struct BoxRCVCardInputs {
    QString thumbnail;
    BoxUserResponsePtr response;
    double width = 250;
    double scale = 1.0;
    bool isChatItem = false;
};

class BoxRCVCardState {
public:
    explicit BoxRCVCardState(bool phone, std::function<void(BoxUserResponsePtr)> markRead = vopaMarkBoxResponseRead);

    void setInputs(BoxRCVCardInputs inputs);
    const BoxRCVCardInputs& inputs() const { return m_in; }
    bool isPhone() const { return m_phone; }

    QString displayType() const;
    QString getStatusLable(const QString& status);
    BoxStatusArea buildStatus();
    BoxBadge badge() const;
    // "열기" only.
    QList<BoxMenuEntry> menu() const;

    BoxMainPtr parentBox;
    UserPtr sender;
    bool approvalBox = false;
    bool myTurn = false;
    QString approvalText;
    bool hovered = false;
    bool startedUp() const { return m_started; }

private:
    void startUp();
    bool chat() const { return m_in.isChatItem; }

    bool m_phone;
    std::function<void(BoxUserResponsePtr)> m_markRead;
    BoxRCVCardInputs m_in;
    bool m_started = false;
};
