/*
 * Builds the small member tile of a room's user list, with picture, corner mark, name and caption,
 * plus a version label for the app. The tile's constructor takes the member from the chat's room,
 * lets vopaTinyUserItemState turn viewer and member into plain texts, colours and a mark, and then
 * lays out child widgets from that result. Sizes follow the width of the context's window, with
 * 390 as scale 1. A tap goes to one process-wide profile opener, which has to be installed first;
 * until then a tap only writes a debug line.
 */
#include "library_widgets/lib_vopa_user_components.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "models/vopa_chat_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kOrange = QColor::fromRgba(0xFFFF8A00);

// The single slot for the profile opener, created empty on first use. installVopaOpenUserProfile
// fills it, while vopaOpenUserProfile and the tile's mouse handler test it before calling, because
// calling an empty std::function throws.
VopaOpenUserProfile& profileOpener() {
    static VopaOpenUserProfile opener;
    return opener;
}

// Falls back to 390 when there is no context or its window has no width yet, so a tile built early
// gets scale 1 instead of size zero.
double screenWidthOf(const QWidget* context) {
    const QWidget* window = context ? context->window() : nullptr;
    return window && window->width() > 0 ? window->width() : 390.0;
}

// One line, centred, cut with an ellipsis to the width it gets.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
        : QLabel(parent), m_full(text) {
        setFont(font);
        setTextFormat(Qt::PlainText); // names come from other users
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, color);
        setPalette(pal);
        // With the horizontal policy Ignored, a long name cannot widen the tile; the layout sets
        // the width and resizeEvent cuts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(m_full);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cuts from m_full and not from the text on show, so a label that grows again gets its
        // lost letters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The 1-px frame drawn over the member's picture.
class PictureBorder : public QWidget {
public:
    PictureBorder(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
        // The frame covers the whole picture, so mouse events have to pass through it to what lies
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor grey = QColor::fromRgb(0x70, 0x70, 0x70);
        grey.setAlphaF(0.25);
        p.setPen(QPen(grey, 1));
        p.setBrush(Qt::NoBrush);
        // The 1-px pen is centred on its path; moving the path in by half a pixel keeps the whole
        // line inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    double m_radius;
};

QString markIconResource(VopaTinyUserMark mark) {
    switch (mark) {
    case VopaTinyUserMark::me:
        return QStringLiteral(":/icons/me.svg");
    case VopaTinyUserMark::heart:
        return QStringLiteral(":/icons/heart.svg");
    case VopaTinyUserMark::person:
        return QStringLiteral(":/icons/person.svg");
    case VopaTinyUserMark::twoPersons:
        return QStringLiteral(":/icons/two_persons.svg");
    case VopaTinyUserMark::group:
        return QStringLiteral(":/icons/group.svg");
    case VopaTinyUserMark::none:
        break;
    }
    return {};
}

// The mark over the picture's corner: a white circle of 16 holding a disc of radius 8 and the icon.
class MemberMark : public QWidget {
public:
    MemberMark(const VopaTinyUserItemState& state, double scale, QWidget* parent)
        : QWidget(parent), m_state(state), m_scale(scale) {
        setObjectName(QStringLiteral("vopaTinyUserMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // 16 at scale 1 and 32 at scale 2; the lower bound of 1 keeps a tiny scale from giving an
        // empty widget.
        const int side = std::max(1, int(std::lround(16 * scale)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At scale 1 the path is 15 wide and its 1-px pen brings the white circle to 16; the disc
        // drawn inside it is 13 wide, which leaves a white rim.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(r);
        p.setPen(Qt::NoPen);
        p.setBrush(m_state.markDisc);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        const double iconSide = (m_state.mark == VopaTinyUserMark::me ? 14 : 10) * m_scale;
        const QSize iconSize(std::max(1, int(std::lround(iconSide))), std::max(1, int(std::lround(iconSide))));
        const QPixmap icon = vopaTintedSvg(markIconResource(m_state.mark), m_state.markIcon, iconSize, devicePixelRatioF());
        const QPointF at((width() - iconSize.width()) / 2.0, (height() - iconSize.height()) / 2.0);
        p.drawPixmap(at, icon);
    }

private:
    VopaTinyUserItemState m_state;
    double m_scale;
};

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

// Returns null for a member without a mark, so callers must check before they place the widget.
// Otherwise the mark belongs to `parent`.
QWidget* vopaTinyUserMarkWidget(const VopaTinyUserItemState& state, double scale, QWidget* parent) {
    if (state.mark == VopaTinyUserMark::none)
        return nullptr;
    return new MemberMark(state, scale, parent);
}

QWidget* getProfileWidget(const User& user, double size, QWidget* parent) {
    VopaProfileThumbOptions options;
    options.size = size;
    return commonProfileThumbImageWidget(user.userimagethumb, options, parent);
}

// Works out all that the tile shows from the two users alone, without touching any widget. The
// steps depend on order: the remainder is taken from the display name before a suffix is added to
// it, and the final name and caption are chosen only after the relation texts are known.
VopaTinyUserItemState vopaTinyUserItemState(User viewer, User member) {
    VopaTinyUserItemState s;
    const UserList viewerRelations = viewer.userRelations();
    // The relation is looked up in the viewer's list only; null entries are skipped. A member who
    // lists the viewer does not count as related by that alone.
    const bool related = std::any_of(viewerRelations.begin(), viewerRelations.end(),
                                     [&](const UserPtr& u) { return u && u->userCode == member.userCode; });
    const bool me = viewer.userCode == member.userCode;
    QString displayName = getUserNameFromInfomation(member);
    // What the display name holds beyond the user name. If the display name is "Kim 3A" and the
    // user name "Kim", " 3A" remains and later takes the caption's place.
    QString remainder = displayName;
    if (!member.userName.isEmpty())
        remainder.remove(member.userName);
    s.nameColor = Qt::black;
    s.captionColor = QColor::fromRgba(0xBA000000);
    QString caption = member.userdesc;

    const UserList memberRelations = member.userRelations();
    const QString viewerType = viewer.userType;
    const QString memberType = member.userType;
    // Only a type 1 viewer looking at a type 3 member gets these relation texts; for others the
    // caption starts as the member's own description.
    if (viewerType == QLatin1String("1") && memberType == QLatin1String("3")) {
        UserList students;
        for (const UserPtr& u : memberRelations)
            if (u && u->userType == QLatin1String("2"))
                students.append(u);
        if (!memberRelations.isEmpty() && !students.isEmpty()) {
            s.nameColor = kOrange;
            const QString first = getUserNameFromInfomation(*students.first());
            // One student gives the name alone; with three, the first is named and the number
            // shown is 2, the count of the others.
            caption = students.size() == 1
                          ? first + QStringLiteral(" 의 보호자")
                          : first + QStringLiteral(" 외 ") + QString::number(students.size() - 1) +
                                QStringLiteral("명 학생 의 보호자");
            displayName += QStringLiteral(" - 보호자");
        } else if (!memberRelations.isEmpty()) {
            // Reached when the member has relations but none of type 2; the count again leaves out
            // the one who is named.
            s.nameColor = kOrange;
            const QString first = getUserNameFromInfomation(*memberRelations.first());
            const QString label = getLocalizedLabel(QStringLiteral("linked_user"));
            caption = memberRelations.size() == 1
                          ? first + QStringLiteral(" 과 ") + label
                          : first + QStringLiteral(" 외 ") + QString::number(memberRelations.size() - 1) +
                                QStringLiteral("명 과 ") + label;
            displayName += QStringLiteral(" - ") + label;
        } else {
            caption = getLocalizedLabel(QStringLiteral("no_registered_children_or_linked_users"));
            s.nameColor = kOrange;
            s.captionColor = QColor::fromRgba(0xFFFF2A20);
        }
    }

    // The suffixed display name shows only when the user name is blank. A remainder that is not
    // blank wins over the relation text and the description.
    s.name = isBlank(member.userName) ? displayName : member.userName;
    s.caption = isBlank(remainder) ? caption : remainder;
    s.pictureUrl = member.userimagethumb.isEmpty() ? member.userimage : member.userimagethumb;

    const bool viewerStaff = viewerType == QLatin1String("1");
    const bool memberStaff = memberType == QLatin1String("1");
    // Oneself and related members qualify for any viewer; beyond those, only a type 1 viewer sees
    // marks, and only on members of another type. Being oneself is tested first, so it wins over a
    // relation and needs no relations at all. Other members get a mark only if they have relations
    // themselves.
    if (related || me || (viewerStaff && !memberStaff)) {
        if (me) {
            s.mark = VopaTinyUserMark::me;
            s.markDisc = Qt::black;
            s.markIcon = QColor::fromRgba(0xFFEEEEEE);
        } else if (!memberRelations.isEmpty()) {
            if (related) {
                s.mark = VopaTinyUserMark::heart;
                s.markDisc = QColor::fromRgba(0xFFEFEFEF);
                s.markIcon = QColor::fromRgba(0xFFFF5500);
            } else {
                const qsizetype n = memberRelations.size();
                // Counts the member's own relations: 1 gives person, 2 gives twoPersons, 3 or more
                // give group.
                s.mark = n == 1 ? VopaTinyUserMark::person
                                : (n == 2 ? VopaTinyUserMark::twoPersons : VopaTinyUserMark::group);
                s.markDisc = memberType == QLatin1String("3") ? kOrange : QColor::fromRgba(0xFF0095FF);
                s.markIcon = QColor::fromRgba(0xFFEEEEEE);
            }
        }
    }
    return s;
}

// Replaces the opener installed before; an empty function switches profile opening off again.
void installVopaOpenUserProfile(VopaOpenUserProfile opener) { profileOpener() = std::move(opener); }

// True means that the opener was called, not that a screen came up. False means no opener is
// installed or the member is null. The room is handed on unchecked and may be null.
bool vopaOpenUserProfile(QWidget* context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& member) {
    if (!profileOpener() || !member)
        return false;
    profileOpener()(context, group, room, member);
    return true;
}

// The state is computed once here, so later changes to the user or the window's width need a new
// tile.
VopaTinyUserItem::VopaTinyUserItem(QWidget* context, VopaChatDataPtr chatData, int index, QWidget* parent)
    : QWidget(parent), m_context(context), m_chatData(std::move(chatData)) {
    setObjectName(QStringLiteral("vopaTinyUserItem"));
    const RoomMainPtr room = m_chatData ? m_chatData->getRoomInfo() : nullptr;
    if (room && index >= 0 && index < room->members.size())
        m_member = room->members.at(index);
    // Without chat data, a room or a valid index the tile stays an empty widget: no children, no
    // hand cursor, and taps are ignored.
    if (!m_member)
        return;
    m_state = vopaTinyUserItemState(VopaUserDirectory::instance().signedInUser(), *m_member);
    const double w = screenWidthOf(context);
    const double scale = w / 390.0;
    // At a width of 390 this is 46.8, which rounds to a picture of 47 by 47.
    m_side = 0.12 * w;
    const int side = std::max(1, int(std::lround(m_side)));
    setCursor(Qt::PointingHandCursor);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* picture = new QWidget(this);
    picture->setObjectName(QStringLiteral("vopaTinyUserPicture"));
    picture->setFixedSize(side, side);
    const double radius = vopaProfileCornerRadius(side);
    // The picture has no layout, so its children are placed by hand. Later siblings lie on top:
    // image, then frame, then mark.
    auto* image = new VopaNetworkImage(m_state.pictureUrl, VopaDefault::profile_default(), VopaNetworkImage::Fit::cover,
                                       radius, picture);
    image->setGeometry(0, 0, side, side);
    auto* border = new PictureBorder(radius, picture);
    border->setGeometry(0, 0, side, side);
    if (m_state.mark != VopaTinyUserMark::none) {
        auto* mark = new MemberMark(m_state, scale, picture);
        // Puts the mark in the bottom right corner, at 31, 31 for a picture of 47 and a mark of
        // 16.
        mark->move(side - mark->width(), side - mark->height());
    }
    lay->addWidget(picture, 0, Qt::AlignHCenter);
    lay->addSpacing(5);

    auto* name = new OneLineLabel(m_state.name, vopaFont(12, 500), m_state.nameColor, this);
    name->setObjectName(QStringLiteral("vopaTinyUserName"));
    // At least 15 px (11 + 4), or more if the font's line is taller, so letters are not clipped.
    // The caption below does the same with a minimum of 11.
    name->setFixedHeight(std::max(name->fontMetrics().height(), int(std::ceil(12 * 11.0 / 12.0)) + 4));
    lay->addWidget(name);
    auto* caption = new OneLineLabel(m_state.caption, vopaFont(10), m_state.captionColor, this);
    caption->setObjectName(QStringLiteral("vopaTinyUserCaption"));
    caption->setFixedHeight(std::max(caption->fontMetrics().height(), int(std::ceil(10 * 1.1))));
    lay->addWidget(caption);
}

void VopaTinyUserItem::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the tile cancels the tap, so a press can be dragged away without opening
    // anything.
    if (!m_member || !rect().contains(e->position().toPoint()))
        return;
    if (!profileOpener()) {
        zorvDebugPrint(m_member->userCode, QStringLiteral("vopaTinyUserItem() no profile screen for"));
        return;
    }
    // The room is fetched again at the tap, while the member is still the one picked when the tile
    // was built.
    const RoomMainPtr room = m_chatData ? m_chatData->getRoomInfo() : nullptr;
    // The current group as it is at the moment of the tap.
    const GroupMain group = VOPA_INTERFACE_INSTANCE.currentGroup;
    profileOpener()(m_context, group, room, m_member);
}

QWidget* vopaTinyUserItem(QWidget* context, const VopaChatDataPtr& chatData, int index, QWidget* parent) {
    return new VopaTinyUserItem(context, chatData, index, parent);
}

QString appVersionText() {
    // Built on the first call and kept for the life of the process, so the prefix and package info
    // must be set before then. Version 1.2.0 with build 45 gives "ver:1.2.0.+45" after the prefix.
    static const QString text = [] {
        const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        return central.versionPrefix + QStringLiteral("ver:") + central.packageInfo.version + QStringLiteral(".+") +
               central.packageInfo.buildNumber;
    }();
    return text;
}

QWidget* appVersionWidget(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("appVersionWidget"));
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(16, 0, 16, 0);
    auto* label = new QLabel(appVersionText(), box);
    label->setObjectName(QStringLiteral("appVersionLabel"));
    label->setFont(vopaFont(12));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The number is inserted in decimal, so the alpha reads 117 of 255, a black at about 46
    // percent.
    label->setStyleSheet(QStringLiteral("color:rgba(0,0,0,%1);").arg(0x75));
    lay->addWidget(label);
    return box;
}
