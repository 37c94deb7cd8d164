#pragma once

#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "models/vopa_pool_host.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// The user-facing small components: the profile picture of a user, the member tile of the room
// member list and the version line.

// The user's thumbnail at `size`, not tappable.
QWidget* getProfileWidget(const User& user, double size, QWidget* parent = nullptr);

// What a member tile shows, decided from who looks at whom (no pixels).
enum class VopaTinyUserMark { none, me, heart, person, twoPersons, group };
struct VopaTinyUserItemState {
    QString name;
    QString caption;
    QColor nameColor;
    QColor captionColor;
    VopaTinyUserMark mark = VopaTinyUserMark::none;
    QColor markDisc;        // the disc behind the mark's icon
    QColor markIcon;
    QString pictureUrl;     // the thumbnail, or the full picture when there is no thumbnail
};
// `viewer` is the signed-in user; the related users of both come from the user pool.
VopaTinyUserItemState vopaTinyUserItemState(User viewer, User member);

// The mark of a member (the disc with its icon, 16 px at scale 1); nothing for no mark.
QWidget* vopaTinyUserMarkWidget(const VopaTinyUserItemState& state, double scale, QWidget* parent = nullptr);

// Opens a member's profile with the current group and the room (the profile screens install it).
using VopaOpenUserProfile =
    std::function<void(QWidget* context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& member)>;
void installVopaOpenUserProfile(VopaOpenUserProfile opener);
// Opens it through the installed opener; false when none is installed.
bool vopaOpenUserProfile(QWidget* context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& member);

// The tile of the member at `index` of the room's member list; the screen width W of `context`
// sizes it (picture 0.12 W, mark scaled by W / 390).
class VopaTinyUserItem : public QWidget {
    Q_OBJECT
public:
    VopaTinyUserItem(QWidget* context, VopaChatDataPtr chatData, int index, QWidget* parent = nullptr);
    const VopaTinyUserItemState& state() const { return m_state; }
    UserPtr member() const { return m_member; }
    double pictureSide() const { return m_side; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPointer<QWidget> m_context;
    VopaChatDataPtr m_chatData;
    UserPtr m_member;
    VopaTinyUserItemState m_state;
    double m_side = 0;
};

// Null context, chat data or an index outside the member list: an empty widget.
QWidget* vopaTinyUserItem(QWidget* context, const VopaChatDataPtr& chatData, int index, QWidget* parent = nullptr);

// "orvane ver:<version>.+<build number>", captured at the first use and shown the same afterwards.
QString appVersionText();
QWidget* appVersionWidget(QWidget* parent = nullptr);
