/*
 * Shows a user's profile as layers, a painted background, a bar, a header and a panel that can be
 * dragged up, and lets the profile be edited, saved or its user blocked. The layers are made from
 * m_state: rebuild deletes and remakes them after a change, while a drag only moves them through
 * layoutLayers. Which buttons, rows and fields appear is decided by the profile rule functions,
 * and taps on conversation or call buttons go to VopaProfileActions. Uploads, saving and blocking
 * run as coroutines, and edits reach the shown user and the pool only after the server has
 * answered.
 */
#include "views/mobile_main/view_vopa_userprofile_view.h"

#include "lib_data/transfer_helper.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_desktop_imagepicker.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "lib_data/vopa_localization.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_image_source.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

// The action row's fixed height, also counted in the panel height that layoutLayers adds up; both
// read this constant so that they agree.
constexpr int kFunctionRowHeight = 72;
// Space between the action row and the divider line, counted again in layoutLayers.
constexpr int kPanelGap = 96;
constexpr int kHeaderGap = 34;
constexpr int kNameMax = 20;
// Counted in QChar units and including line breaks; the status field enforces it while typing.
constexpr int kStatusMax = 50;

// Text that ends with an ellipsis on its last allowed line.
class ElidedText : public QWidget {
public:
    // Mouse events pass through, so a press on a text reaches the widget below and can start a
    // drag of the panel. The accessible name keeps the full text even when the drawing is cut.
    ElidedText(const QString& text, int maxLines, QFont font, QColor color, Qt::Alignment align, QWidget* parent)
        : QWidget(parent), m_text(text), m_lines(maxLines), m_color(color), m_align(align) {
        setFont(font);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        // Uses the parent's width because the widget's own may not be laid out yet. An empty text
        // still takes one line of height, so the layout does not collapse.
        const int w = parentWidget() ? parentWidget()->width() : 200;
        return {w, std::max(1, int(layoutLines(w).size())) * fontMetrics().lineSpacing()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return std::max(1, int(layoutLines(w).size())) * fontMetrics().lineSpacing();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(m_color);
        const QStringList lines = layoutLines(width());
        const int lh = fontMetrics().lineSpacing();
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, i * lh, width(), lh), int(m_align | Qt::AlignVCenter), lines.at(i));
    }

private:
    // Breaks each paragraph at the given width until m_lines lines exist, and marks dropped text
    // with an ellipsis. With two lines allowed, "a\nb\nc" gives "a" and "b…".
    QStringList layoutLines(int width) const {
        QStringList out;
        if (m_text.isEmpty() || width <= 0)
            return out;
        const QFontMetrics fm(font());
        const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
        for (int pi = 0; pi < paragraphs.size() && out.size() < m_lines; ++pi) {
            QTextLayout layout(paragraphs.at(pi), font());
            layout.beginLayout();
            while (out.size() < m_lines) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                // The line has no text length until its width is set, so this must come before
                // textLength is read.
                line.setLineWidth(width);
                // The whole remainder of the paragraph, not just this line's words, so that
                // elidedText can fill the width before it cuts.
                const QString rest = paragraphs.at(pi).mid(line.textStart());
                // True on the last allowed line when text is left over, either in this paragraph
                // or in a later one.
                if (out.size() == m_lines - 1 && (line.textStart() + line.textLength() < paragraphs.at(pi).size() ||
                                                  pi + 1 < paragraphs.size())) {
                    QString last = rest;
                    // If the remainder fits, elidedText would return it unchanged although later
                    // paragraphs are dropped, so the ellipsis is added by hand. The call below
                    // shortens the text again if the ellipsis makes it too wide.
                    if (fm.horizontalAdvance(last) <= width)
                        last += QStringLiteral("…");
                    out << fm.elidedText(last, Qt::ElideRight, width);
                    break;
                }
                out << paragraphs.at(pi).mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
        }
        return out;
    }
    QString m_text;
    int m_lines;
    QColor m_color;
    Qt::Alignment m_align;
};

// An icon over an optional label that runs its action when tapped; drawn at an opacity.
class FunctionButton : public QWidget {
public:
    // The action may be empty; a tap then does nothing. Without a label the minimum size shrinks
    // to the icon's needs.
    FunctionButton(const QString& icon, const QString& label, std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_label(label), m_action(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setFont(vopaFont(12, QFont::Normal));
        setMinimumSize(label.isEmpty() ? QSize(36, 36) : QSize(64, 56));
    }
    // Changes the drawing only: a dimmed button still runs its action when tapped.
    void setOpacity(double o) {
        m_opacity = o;
        update();
    }
    double opacity() const { return m_opacity; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must land inside the button, so sliding off before letting go cancels the
        // tap.
        if (rect().contains(e->position().toPoint()) && m_action)
            m_action();
        e->accept();
    }
    // Accepted so that Qt sends the release here too and the press does not travel up to the
    // profile, where it would begin a drag or a background tap.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_opacity);
        const int s = 24;
        const qreal dpr = devicePixelRatioF();
        const QPixmap pm = vopaTintedSvg(m_icon, Qt::white, QSize(s, s), dpr);
        // Without a label the icon is centred. With one it starts at 6, so the text begins at 6 +
        // 24 + 4 = 34.
        const int top = m_label.isEmpty() ? (height() - s) / 2 : 6;
        p.drawPixmap(QRect((width() - s) / 2, top, s, s), pm);
        if (!m_label.isEmpty()) {
            p.setPen(Qt::white);
            p.drawText(QRect(0, top + s + 4, width(), fontMetrics().lineSpacing()), Qt::AlignHCenter, m_label);
        }
    }

private:
    QString m_icon;
    QString m_label;
    std::function<void()> m_action;
    double m_opacity = 1.0;
};

// There is no default branch, so a compiler that warns about unhandled enumerators points here
// when a function is added.
QString iconOf(ProfileFunction f) {
    switch (f) {
    case ProfileFunction::conversation: return QStringLiteral(":/icons/chat_bubble.svg");
    case ProfileFunction::edit: return QStringLiteral(":/icons/edit.svg");
    case ProfileFunction::voiceCall: return QStringLiteral(":/icons/call_handset.svg");
    case ProfileFunction::videoCall: return QStringLiteral(":/icons/camera_front.svg");
    }
    return {};
}

bool isCallFunction(ProfileFunction f) { return f == ProfileFunction::voiceCall || f == ProfileFunction::videoCall; }

// A rounded square of a local picture file, for the picture picked while editing.
class LocalPicture : public QWidget {
public:
    // An unreadable file falls back to the default picture. Scaling fills the square and keeps the
    // proportions: a 400 by 200 picture at side 100 becomes 200 by 100, and paintEvent then cuts
    // 50 from the left and the right.
    LocalPicture(const QString& path, int side, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setFixedSize(side, side);
        QImage img(path);
        if (img.isNull())
            img = VopaDefault::profile_default().toImage();
        m_pixmap = QPixmap::fromImage(img.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_onTap)
            m_onTap();
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double r = vopaProfileCornerRadius(width());
        // The half pixel inset keeps the one pixel border inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.setClipPath(path);
        p.drawPixmap(QRect(QPoint((width() - m_pixmap.width()) / 2, (height() - m_pixmap.height()) / 2), m_pixmap.size()),
                     m_pixmap);
        // The clip is lifted before the border is drawn; otherwise the outer half of its stroke
        // would be cut off.
        p.setClipping(false);
        p.setPen(QPen(QColor(0xBA, 0xBA, 0xBA), 1));
        p.drawPath(path);
    }

private:
    QPixmap m_pixmap;
    std::function<void()> m_onTap;
};

QWidget* profilePicture(const QString& url, int side, std::function<void()> onTap, QWidget* parent) {
    VopaProfileThumbOptions o;
    o.size = side;
    o.onProfileEvent = std::move(onTap);
    return commonProfileThumbImageWidget(url, o, parent);
}

// The panel: the blurred backdrop, then the action row, the gap, the line and the relation rows.
class ProfilePanelWidget : public QWidget {
public:
    // Gives the picture for a rectangle in the parent's coordinates. While it is unset the panel
    // paints nothing behind its children.
    std::function<QImage(QRect)> backdrop;
    explicit ProfilePanelWidget(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!backdrop)
            return;
        QPainter p(this);
        // geometry() rather than rect(), because the picture is cut out of the profile's
        // background at the panel's present position.
        const QImage img = backdrop(geometry());
        if (!img.isNull())
            p.drawImage(rect(), img);
    }
};

} // namespace

// ---------------------------------------------------------------- ProfileItemWidget

ProfileItemWidget::ProfileItemWidget(const User& user, const QString& pictureUrl, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), m_username(user.userName), m_userdesc(user.userdesc) {
    setObjectName(QStringLiteral("ProfileItemWidget"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(profilePicture(pictureUrl, 100, std::move(onTap), this), 0, Qt::AlignHCenter);
    auto* name = new ElidedText(getUserNameFromInfomation(user), 1, vopaFont(20, QFont::Bold), Qt::white,
                                Qt::AlignHCenter, this);
    name->setObjectName(QStringLiteral("profileTileName"));
    v->addWidget(name);
    // Two lines at most here, while the full profile's header allows the same text five.
    auto* desc = new ElidedText(m_userdesc, 2, vopaFont(14, QFont::Normal), Qt::white, Qt::AlignHCenter, this);
    desc->setObjectName(QStringLiteral("profileTileStatus"));
    v->addWidget(desc);
}

// ---------------------------------------------------------------- ProfileFunctionsWidget

ProfileFunctionsWidget::ProfileFunctionsWidget(const User& user, ProfileItemWidgetType type, bool inPrivateRoom,
                                               ProfileFunctionsActions actions, VOPA_SOCKETSERVICE_PROVIDER* service,
                                               QWidget* parent)
    : QWidget(parent), m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()) {
    setObjectName(QStringLiteral("ProfileFunctionsWidget"));
    setFixedHeight(kFunctionRowHeight);
    // Chosen once from the signed-in user and the current group. A later change of either shows
    // only in a newly built widget, which the profile's rebuild provides.
    m_buttons = profileFunctionButtons(user, type, inPrivateRoom, VOPA_INTERFACE_INSTANCE.signedInUser(),
                                       VOPA_INTERFACE_INSTANCE.currentGroup);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    // One stretch before the first button and one after each spread them evenly: two buttons leave
    // three equal gaps.
    row->addStretch();
    for (const ProfileFunctionButton& b : std::as_const(m_buttons)) {
        std::function<void()> action;
        switch (b.function) {
        case ProfileFunction::conversation: action = actions.conversation; break;
        case ProfileFunction::edit: action = actions.edit; break;
        case ProfileFunction::voiceCall: action = actions.voiceCall; break;
        case ProfileFunction::videoCall: action = actions.videoCall; break;
        }
        auto* w = new FunctionButton(iconOf(b.function), getLocalizedLabel(b.labelKey), action, this);
        // Named by the label key, not the translated label, so the name does not change with the
        // language.
        w->setObjectName(QStringLiteral("profileFunction_") + b.labelKey);
        w->setFixedWidth(80);
        if (isCallFunction(b.function))
            m_callButtons << w;
        row->addWidget(w);
        row->addStretch();
    }
    if (m_service)
        connect(m_service, &VOPA_SOCKETSERVICE_PROVIDER::changed, this, &ProfileFunctionsWidget::refreshCalls);
    // The signal reports only later changes, so a call already in progress needs this first look.
    refreshCalls();
}

QStringList ProfileFunctionsWidget::buttonKeys() const {
    QStringList out;
    for (const ProfileFunctionButton& b : m_buttons)
        out << b.labelKey;
    return out;
}

void ProfileFunctionsWidget::refreshCalls() {
    m_callOpacity = profileCallButtonOpacity(m_service && m_service->isCalling());
    for (QWidget* w : std::as_const(m_callButtons))
        static_cast<FunctionButton*>(w)->setOpacity(m_callOpacity);
}

// ---------------------------------------------------------------- UserRelationProfileWidget

UserRelationProfileWidget::UserRelationProfileWidget(const ProfileRelationRow& row, ProfileItemWidgetType type,
                                                     ProfileNavigation navigation,
                                                     VOPA_SOCKETSERVICE_PROVIDER* service, QWidget* parent)
    : QWidget(parent), m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()) {
    setObjectName(QStringLiteral("UserRelationProfileWidget"));
    setFixedHeight(kProfileRelationRowHeight);
    // The row has its own actions object, marked as called from a relation row, so taps here act
    // on the row's user rather than on the profile's.
    m_actions = new VopaProfileActions(ProfileActionCaller::relationRow, type, this, std::move(navigation), service, this);
    // A row without a user shows the placeholder. The copy is also what the tap handlers capture,
    // so they do not depend on the row or the pool entry.
    const User user = row.user ? *row.user : User::placeholder();
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(12);
    auto* pic = new QWidget(this);
    // The box is larger than the 48 pixel picture to make room for the star: the star spans x 34
    // to 52 and y 0 to 18 and overlaps the picture's upper right corner.
    pic->setFixedSize(52, 52);
    auto* image = new VopaNetworkImage(row.picture, VopaDefault::profile_default(), VopaNetworkImage::Fit::cover,
                                       vopaProfileCornerRadius(48), pic);
    image->setGeometry(0, 4, 48, 48);
    if (row.star) {
        auto* star = new QWidget(pic);
        star->setObjectName(QStringLiteral("relationStar"));
        star->setGeometry(34, 0, 18, 18);
        star->setAttribute(Qt::WA_TransparentForMouseEvents);
        star->setStyleSheet(QStringLiteral("background: #FFF3E0; border-radius: 9px;"));
        auto* icon = vopaSvgIconWidget(QStringLiteral(":/icons/star.svg"), QColor(0xFF, 0x98, 0x00), QSize(14, 14),
                                       QStringLiteral("담임"), star);
        icon->move(2, 2);
    }
    h->addWidget(pic);
    auto* texts = new QWidget(this);
    auto* tv = new QVBoxLayout(texts);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addStretch();
    auto* name = new ElidedText(getUserNameFromInfomation(user), 1, vopaFont(15, QFont::Bold), Qt::white,
                                Qt::AlignLeft, texts);
    name->setObjectName(QStringLiteral("relationName"));
    tv->addWidget(name);
    auto* caption = new ElidedText(row.caption, 1, vopaFont(13, QFont::Normal), QColor(255, 255, 255, 150),
                                   Qt::AlignLeft, texts);
    caption->setObjectName(QStringLiteral("relationCaption"));
    tv->addWidget(caption);
    tv->addStretch();
    // The stretch factor gives the texts the remaining width and so pushes the icons to the right
    // edge.
    h->addWidget(texts, 1);

    QPointer<VopaProfileActions> actions(m_actions);
    // Makes one icon button and records its name for iconNames. Those marked as calls also go into
    // m_callIcons, the list refreshCalls dims.
    const auto add = [&](const QString& name, const QString& icon, std::function<void()> run, bool call) {
        auto* b = new FunctionButton(icon, QString(), std::move(run), this);
        b->setObjectName(name);
        b->setFixedSize(40, 40);
        h->addWidget(b);
        m_iconNames << name;
        if (call)
            m_callIcons << b;
    };
    add(QStringLiteral("relationMessage"), QStringLiteral(":/icons/message.svg"), [actions, user] {
        if (actions)
            vopaSignalDetach(actions->onTapConversation(user), "onTapConversation", zorvDebugPrint);
    }, false);
    const GroupMain& group = VOPA_INTERFACE_INSTANCE.currentGroup;
    // Both call icons depend on the current group's switches as they are when the row is built;
    // the message icon has no such condition.
    if (group.enable_teethTalk)
        add(QStringLiteral("relationTelephone"), QStringLiteral(":/icons/telephone.svg"), [actions, user] {
            if (actions)
                vopaSignalDetach(actions->onTapTeethTalk(user), "onTapTeethTalk", zorvDebugPrint);
        }, true);
    if (group.enable_faceTalk)
        add(QStringLiteral("relationVideo"), QStringLiteral(":/icons/videocam.svg"), [actions, user] {
            if (actions)
                vopaSignalDetach(actions->onTapFaceTalk(user), "onTapFaceTalk", zorvDebugPrint);
        }, true);
    if (m_service)
        connect(m_service, &VOPA_SOCKETSERVICE_PROVIDER::changed, this, &UserRelationProfileWidget::refreshCalls);
    refreshCalls();
}

QStringList UserRelationProfileWidget::iconNames() const { return m_iconNames; }

void UserRelationProfileWidget::refreshCalls() {
    m_callOpacity = profileCallButtonOpacity(m_service && m_service->isCalling());
    // Works like the action row: the list holds FunctionButton objects only, which the cast relies
    // on.
    for (QWidget* w : std::as_const(m_callIcons))
        static_cast<FunctionButton*>(w)->setOpacity(m_callOpacity);
}

// ---------------------------------------------------------------- VopaProfileViewState

bool VopaProfileViewState::isMe() const { return user.userCode == VOPA_INTERFACE_INSTANCE.signedInUser().userCode; }

QList<ProfileRelationRow> VopaProfileViewState::relationRows() const {
    return profileRelationRows(user, VOPA_INTERFACE_INSTANCE.signedInUser());
}

// Looks at the relation from both sides, the shown user's own relations and the signed-in user's
// codes. The count turns into a bool: 0 is false, 3 is true.
bool VopaProfileViewState::panelMovesBothWays() const {
    User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    User shown = user;
    const bool inMine = me.relationUserCodes.contains(shown.userCode);
    return profilePanelMovesBothWays(shown, me, type, int(shown.userRelations().size()), inMine);
}

// ---------------------------------------------------------------- VopaProfileView

VopaProfileView::VopaProfileView(const User& user, const GroupMain& group, const RoomMainPtr& room,
                                 ProfileItemWidgetType type, VopaProfileViewActions openerActions, QWidget* parent)
    : QWidget(parent), m_openerActions(std::move(openerActions)) {
    setObjectName(QStringLiteral("VopaProfileView"));
    // Promises Qt that paintEvent covers the whole widget. It does so by filling with black first;
    // without that fill old pixels could remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_state.user = user;
    m_state.group = group;
    m_state.room = room;
    m_state.type = type;
    m_state.nameText = user.userName;
    m_state.statusText = user.userdesc;
    QPointer<VopaProfileView> self(this);
    // Starts from the defaults and replaces two entries. This must precede the creation of
    // m_actions, which receives the navigation as an argument.
    m_navigation = ProfileNavigation::defaults();
    m_navigation.closeProfile = [self] {
        if (self)
            emit self->closeRequested();
    };
    // A room opened over the profile leaves it below: the profile steps aside until the room closes.
    m_navigation.pushChat = [self](VopaChatInterfaceArgs args) {
        QPointer<VopaNavigator> nav = navigatorKey;
        if (!nav)
            return;
        QWidget* page = vopaBuildChatInterface(args);
        nav->push(page);
        // The profile may be gone when a chat is opened. The room has been pushed already, and
        // there is then nothing to hide.
        QWidget* dialog = self ? static_cast<QWidget*>(VopaGeneralDialog::of(self)) : nullptr;
        if (!dialog)
            return;
        QPointer<QWidget> hidden(dialog);
        dialog->hide();
        // The dialog is the connection's context, so the connection ends with it. The page is only
        // compared by address, never dereferenced, as it may be on its way out when the signal
        // comes.
        QObject::connect(nav, &VopaNavigator::pageClosed, dialog, [hidden, page](QWidget* closed) {
            if (closed == page && hidden) {
                hidden->show();
                hidden->raise();
            }
        });
    };
    m_actions = new VopaProfileActions(ProfileActionCaller::profileView, type, this, m_navigation, nullptr, this);
    // The captured pointer is read before the wait and not after it. The closure lives in m_picker
    // and goes with the view, so touching a capture once the picker returns could reach freed
    // memory.
    m_picker = [self]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<VopaPickedFile> f = co_await desktop_imagePicker(self.data());
        if (!f)
            co_return std::nullopt;
        co_return f->path;
    };
    // The size comes first because rebuild derives the scale and the panel position from it. At
    // 480 by 800 the scale is 800 / 852, about 0.94.
    resize(480, 800);
    loadBackground();
    rebuild();
}

VopaProfileView::~VopaProfileView() { m_state.busy = false; }

// Replaces the whole navigation, including the close and chat handlers set in the constructor.
// Handlers in the old panel hold QPointers to the deleted actions object, and rebuild then makes a
// panel bound to the new one.
void VopaProfileView::setNavigation(ProfileNavigation navigation) {
    m_navigation = std::move(navigation);
    delete m_actions;
    m_actions = new VopaProfileActions(ProfileActionCaller::profileView, m_state.type, this, m_navigation, m_service, this);
    rebuild();
}

void VopaProfileView::setSignalService(VOPA_SOCKETSERVICE_PROVIDER* service) {
    m_service = service;
    // The parameter is taken by value, so the member is copied before setNavigation moves the copy
    // back into it. The call also remakes the actions and the panel with the new service.
    setNavigation(m_navigation);
}

// A background picked while editing wins and is read from disk. Otherwise the bundled picture
// shows at once and is replaced when the user's own arrives; without an address or an image source
// it stays.
void VopaProfileView::loadBackground() {
    const QString url = m_state.user.userimagebg;
    const QImage fallback(QStringLiteral(":/sample_background2.jpg"));
    if (m_state.editing && m_state.pickedBackground) {
        m_background = QImage(*m_state.pickedBackground);
        if (m_background.isNull())
            m_background = fallback;
        m_blurredFor = -1;
        update();
        return;
    }
    m_background = fallback;
    m_blurredFor = -1;
    VopaImageSource* source = VopaImageSource::instance();
    if (url.isEmpty() || !source)
        return;
    QPointer<VopaProfileView> self(this);
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // kept in the coroutine frame, while captures would die with the temporary closure at the
    // first wait.
    vopaSignalDetach(
        [](QPointer<VopaProfileView> view, VopaImageSource* src, QString u) -> QCoro::Task<> {
            const QImage img = co_await src->loadImage(u);
            // Checked after loading: the view may be gone, the picture unusable, or a new
            // background picked meanwhile, which a late download must not overwrite.
            if (!view || img.isNull() || (view->m_state.editing && view->m_state.pickedBackground))
                co_return;
            view->m_background = img;
            view->m_blurredFor = -1;
            view->update();
            // The panel draws its own blurred cut-out of the background, so it needs a repaint as
            // well.
            if (view->m_panel)
                view->m_panel->update();
        }(self, source, url),
        "profile background", zorvDebugPrint);
}

// Deletes and remakes the layers from m_state, also on each resize. Typed text survives because
// the fields copy it into editedName and editedStatus as it changes; focus and cursor position do
// not.
void VopaProfileView::rebuild() {
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const double w = width(), h = height();
    m_state.scale = (w > h ? w : h) / 852.0;
    m_state.bottomReserve = 0 + 96;
    profilePanelBuild(m_state.panel, h, m_state.bottomReserve);
    // True for a panel that is not raised and whose base is not yet at its rest. With height 800
    // and a reserve of 96 the rest is 704.
    if (m_state.panel.top >= m_state.panel.base - 1 && m_state.panel.base != h - m_state.bottomReserve) {
        // The first build puts the panel at the bottom edge; the second settles it at its rest.
        profilePanelBuild(m_state.panel, h, m_state.bottomReserve);
    }
    buildBar();
    buildHeader();
    buildPanel();
    // Deleted before the mode is looked at, so the button disappears when editing ends.
    delete m_bgEditButton;
    m_bgEditButton = nullptr;
    if (m_state.editing) {
        QPointer<VopaProfileView> self(this);
        auto* b = new FunctionButton(QStringLiteral(":/icons/edit_photo.svg"), QString(), [self] {
            if (self)
                vopaSignalDetach(self->pickBGImage(), "pickBGImage", zorvDebugPrint);
        }, this);
        b->setObjectName(QStringLiteral("profileBackgroundEdit"));
        b->setFixedSize(24, 24);
        // A child made after its parent became visible stays hidden until it is shown explicitly.
        b->show();
        m_bgEditButton = b;
    }
    (void)me;
    // Must follow the builders: they create the layers without a position, and this gives them
    // their geometry and stacking order.
    layoutLayers();
    update();
}

void VopaProfileView::buildBar() {
    delete m_bar;
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    VopaNavigationBarOptions o;
    o.icon_color = Qt::white;
    o.appbarTitleColor = Qt::white;
    o.appbarBgcolor = QColor(Qt::transparent);
    QPointer<VopaProfileView> self(this);
    o.onCloseEvent = [self] {
        if (self)
            self->closeProfile();
    };
    o.onTapCompleteEvent = [self] {
        if (self)
            vopaSignalDetach(self->save(), "profile save", zorvDebugPrint);
    };
    // The bar gets the custom tap, which opens the block sheet, only for users the menu rule
    // allows.
    if (profileMenuShown(m_state.user, me)) {
        o.useCustomTap = true;
        o.onTapCustomEvent = [self] {
            if (self)
                self->openBlockSheet();
        };
    }
    m_bar = new VopaNavigationBar(m_state.editing ? VopaAppBarType::edit : VopaAppBarType::profileview, QString(), o, this);
    m_bar->setObjectName(QStringLiteral("profileBar"));
    m_bar->show();
}

void VopaProfileView::buildHeader() {
    // The two text fields are children of the header and go with it, so their pointers are cleared
    // right after. Other methods test them before use.
    delete m_header;
    m_nameField = nullptr;
    m_statusField = nullptr;
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("profileHeader"));
    m_header = header;
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(16, 0, 16, 0);
    v->setSpacing(10);
    QPointer<VopaProfileView> self(this);
    const auto tapPicture = [self] {
        if (self)
            self->onTapPicture();
    };
    auto* picBox = new QWidget(header);
    // Leaves room for the edit button: the picture takes x 6 to 106, and the button at (88, 84)
    // with side 24 ends exactly at the corner (112, 108).
    picBox->setFixedSize(112, 108);
    // A newly picked picture exists only as a local file until save uploads it, so it is drawn
    // from disk.
    QWidget* pic = m_state.editing && m_state.pickedPicture
                       ? static_cast<QWidget*>(new LocalPicture(*m_state.pickedPicture, 100, tapPicture, picBox))
                       : profilePicture(m_state.user.userimage, 100, tapPicture, picBox);
    pic->setObjectName(QStringLiteral("profilePicture"));
    pic->move(6, 0);
    if (m_state.editing) {
        auto* edit = new FunctionButton(QStringLiteral(":/icons/edit_photo.svg"), QString(), [self] {
            if (self)
                vopaSignalDetach(self->pickProfileImage(), "pickProfileImage", zorvDebugPrint);
        }, picBox);
        edit->setObjectName(QStringLiteral("profilePictureEdit"));
        edit->setGeometry(88, 84, 24, 24);
    }
    v->addWidget(picBox, 0, Qt::AlignHCenter);

    // Three quarters of the inner width, at most 250: a 320 wide screen gives 0.75 * 288 = 216,
    // and a 480 wide one would give 336 and is capped.
    const int fieldWidth = int(std::min(250.0, 0.75 * (width() - 32)));
    const QString displayName = getUserNameFromInfomation(m_state.user);
    if (!m_state.editing) {
        // The home profile shows the plain stored name; the other types show the one
        // getUserNameFromInfomation makes.
        const QString name = m_state.type == ProfileItemWidgetType::home_userprofile ? m_state.nameText : displayName;
        auto* n = new ElidedText(name, 1, vopaFont(22, QFont::Bold), Qt::white, Qt::AlignHCenter, header);
        n->setObjectName(QStringLiteral("profileName"));
        v->addWidget(n);
        auto* s = new ElidedText(m_state.statusText, 5, vopaFont(15, QFont::Normal), Qt::white, Qt::AlignHCenter, header);
        s->setObjectName(QStringLiteral("profileStatus"));
        v->addWidget(s);
    } else {
        // The name is shown dimmed with a notice instead of a field, so m_nameField stays null in
        // this case.
        if (profileNameManagedByGroup(m_state.user, m_state.type)) {
            auto* n = new ElidedText(displayName, 1, vopaFont(22, QFont::Bold), QColor(255, 255, 255, 128),
                                     Qt::AlignHCenter, header);
            n->setObjectName(QStringLiteral("profileName"));
            v->addWidget(n);
            auto* notice = new QLabel(profileGroupNameNotice(VOPA_INTERFACE_INSTANCE.currentGroup.groupName), header);
            notice->setObjectName(QStringLiteral("profileNameNotice"));
            notice->setTextFormat(Qt::PlainText);
            notice->setWordWrap(true);
            notice->setAlignment(Qt::AlignCenter);
            notice->setFont(vopaFont(13, QFont::Normal));
            notice->setStyleSheet(QStringLiteral("color: white;"));
            notice->setFixedWidth(std::max(120, width() - 48));
            v->addWidget(notice, 0, Qt::AlignHCenter);
        } else {
            // An edit made before the last rebuild comes back here; otherwise the field starts
            // with the stored name.
            auto* field = new QLineEdit(m_state.editedName.value_or(m_state.nameText), header);
            field->setObjectName(QStringLiteral("profileNameField"));
            field->setPlaceholderText(QStringLiteral("이름"));
            field->setMaxLength(kNameMax);
            field->setAlignment(Qt::AlignCenter);
            field->setFixedWidth(fieldWidth);
            field->setFont(vopaFont(20, QFont::Bold));
            field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,40); "
                                                "border: none; border-bottom: 1px solid rgba(255,255,255,160); }"));
            // Connected after the text and the length limit are set, so filling the field or
            // trimming a long stored name does not count as an edit.
            connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.editedName = t; });
            m_nameField = field;
            v->addWidget(field, 0, Qt::AlignHCenter);
        }
        auto* status = new QPlainTextEdit(m_state.editedStatus.value_or(m_state.statusText), header);
        status->setObjectName(QStringLiteral("profileStatusField"));
        status->setPlaceholderText(QStringLiteral("상태 정보"));
        status->setFixedWidth(fieldWidth);
        status->setFont(vopaFont(15, QFont::Normal));
        const int lh = QFontMetrics(status->font()).lineSpacing();
        // Three lines are visible; the field accepts up to five and scrolls.
        status->setFixedHeight(lh * 3 + 12);
        status->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: rgba(255,255,255,40); "
                                             "border: none; border-bottom: 1px solid rgba(255,255,255,160); }"));
        // Cuts the line count first and the length second, since joined line breaks count towards
        // the 50. Six short lines keep the first five; a single line of 60 characters keeps 50.
        connect(status, &QPlainTextEdit::textChanged, this, [this, status] {
            QString t = status->toPlainText();
            // At most 50 characters and five lines.
            QStringList lines = t.split(QLatin1Char('\n'));
            bool cut = false;
            if (lines.size() > 5) {
                lines = lines.mid(0, 5);
                cut = true;
            }
            t = lines.join(QLatin1Char('\n'));
            if (t.size() > kStatusMax) {
                t = t.left(kStatusMax);
                cut = true;
            }
            if (cut) {
                // setPlainText would emit textChanged and enter this handler again, so signals are
                // held back while the shortened text is put in.
                const QSignalBlocker block(status);
                status->setPlainText(t);
                // setPlainText moves the cursor to the start; it is put back at the end so that
                // typing goes on there.
                QTextCursor c = status->textCursor();
                c.movePosition(QTextCursor::End);
                status->setTextCursor(c);
            }
            m_state.editedStatus = t;
        });
        m_statusField = status;
        v->addWidget(status, 0, Qt::AlignHCenter);
    }
    header->show();
}

void VopaProfileView::buildPanel() {
    delete m_panel;
    m_panel = nullptr;
    // Without a panel m_panel stays null, and dragPanel and layoutLayers then skip it.
    if (!profilePanelShown(m_state.user, m_state.editing))
        return;
    auto* panel = new ProfilePanelWidget(this);
    panel->setObjectName(QStringLiteral("profilePanel"));
    QPointer<VopaProfileView> self(this);
    // Runs on each paint of the panel, so the cut-out follows the panel while it is dragged.
    panel->backdrop = [self](QRect r) -> QImage {
        if (!self || self->m_background.isNull())
            return {};
        // The blur grows with the height the panel is raised: 0 at rest, which skips the blur, and
        // 30 when raised by 100.
        const double sigma = std::max(0.0, (self->m_state.panel.base - self->m_state.panel.top) * 0.3);
        // Scaled and centred exactly as in paintEvent, so the cut-out lines up with the picture
        // around the panel. A 1000 by 800 picture in a 480 by 800 view gives an x offset of 260.
        QImage full = self->m_background.scaled(self->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QPoint off((full.width() - self->width()) / 2, (full.height() - self->height()) / 2);
        QImage part = full.copy(r.translated(off));
        if (sigma >= 0.5)
            part = vopaGaussianBlur(part, sigma);
        QPainter p(&part);
        // The same shade paintEvent lays over the background, 77 of 255 or about 30 percent black,
        // so a panel at rest does not stand out.
        p.fillRect(part.rect(), QColor(0, 0, 0, 77));
        return part;
    };
    m_panel = panel;
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    ProfileFunctionsActions fa;
    // The handlers keep the user as it is at this build. After a save, rebuild makes new handlers
    // with the changed user.
    const User shown = m_state.user;
    QPointer<VopaProfileActions> actions(m_actions);
    fa.conversation = [actions, shown] {
        if (actions)
            vopaSignalDetach(actions->onTapConversation(shown), "onTapConversation", zorvDebugPrint);
    };
    fa.edit = [self] {
        if (self)
            self->startEditing();
    };
    fa.voiceCall = [actions, shown] {
        if (actions)
            vopaSignalDetach(actions->onTapTeethTalk(shown), "onTapTeethTalk", zorvDebugPrint);
    };
    fa.videoCall = [actions, shown] {
        if (actions)
            vopaSignalDetach(actions->onTapFaceTalk(shown), "onTapFaceTalk", zorvDebugPrint);
    };
    // The order and sizes from here down are added up in layoutLayers; a part added here must be
    // counted there too.
    v->addWidget(new ProfileFunctionsWidget(shown, m_state.type, m_state.inPrivateRoom(), fa, m_service, panel));
    v->addSpacing(kPanelGap);
    v->addWidget(VopaDivider::divider_h1white50(panel));
    for (const ProfileRelationRow& row : m_state.relationRows())
        v->addWidget(new UserRelationProfileWidget(row, m_state.type, m_navigation, m_service, panel));
    v->addStretch();
    panel->show();
}

void VopaProfileView::layoutLayers() {
    const int w = width(), h = height();
    int y = 0;
    if (m_bar) {
        m_bar->setGeometry(0, 0, w, m_bar->sizeHint().height());
        m_bar->raise();
        y = m_bar->height();
    }
    if (m_header) {
        m_header->setFixedWidth(w);
        // Asked only after the width is fixed, so that the hint matches the width the header will
        // have.
        const int hh = m_header->sizeHint().height();
        m_header->setGeometry(0, y + kHeaderGap, w, hh);
    }
    if (m_panel) {
        const int top = int(std::lround(m_state.panel.top));
        // Row, gap, divider line, relation rows and 80 spare: with 160 for the rows that is 72 +
        // 96 + 1 + 160 + 80 = 409.
        const int ph = kFunctionRowHeight + kPanelGap + 1 + int(m_state.rowsHeight()) + 80;
        // Never ends above the bottom edge. At rest most of the panel can lie below it: with
        // height 800 and top 704 only 96 pixels show, and dragging up brings in the rest.
        m_panel->setGeometry(0, top, w, std::max(ph, h - top));
        m_panel->raise();
        m_panel->update();
    }
    if (m_bgEditButton) {
        // Centres the 24 wide button and puts its top a fifth of the height above the bottom edge:
        // 640 at height 800.
        m_bgEditButton->move((w - 24) / 2, int(h - 0.2 * h));
        m_bgEditButton->raise();
    }
    // Raised last, so the bar stays reachable when the panel is dragged over it.
    if (m_bar)
        m_bar->raise();
}

void VopaProfileView::resizeEvent(QResizeEvent*) { rebuild(); }

void VopaProfileView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_background.isNull()) {
        // Scaling by expansion covers the view; the overhang is split between both sides by the
        // offset, which is negative or zero.
        const QImage scaled = m_background.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}

void VopaProfileView::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    m_dragged = false;
    m_lastPos = e->position();
}

void VopaProfileView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed)
        return;
    const double dy = e->position().y() - m_lastPos.y();
    // Moves under 4 pixels do not count as a drag, and m_lastPos is left alone, so slow moves add
    // up: two steps of 2 start the drag with 4. Once it has begun, each step moves the panel.
    if (!m_dragged && std::abs(dy) < 4)
        return;
    m_dragged = true;
    m_lastPos = e->position();
    dragPanel(dy);
}

void VopaProfileView::mouseReleaseEvent(QMouseEvent* e) {
    // A press that never became a drag is a tap. It is worked out before m_pressed is cleared.
    const bool tap = m_pressed && !m_dragged;
    m_pressed = false;
    if (tap && rect().contains(e->position().toPoint()))
        onTapBackground();
}

void VopaProfileView::dragPanel(double dy) {
    if (!m_panel)
        return;
    // The one mouse delta serves as both the distance and the primary value; positive means
    // downwards.
    const ProfileDragOutcome out = profilePanelDrag(m_state.panel, dy, dy, m_state.rowsHeight(),
                                                    m_state.panelMovesBothWays(), m_state.scale);
    (void)out.haptics; // light ticks are a phone's
    // Moves the existing widgets and does not call rebuild, which would remake them at each mouse
    // step.
    layoutLayers();
    update();
    if (out.close)
        closeProfile();
}

// Leaves busy set, so the close request goes out once, and picking or saving no longer starts. In
// turn, a profile whose save is still uploading ignores the close.
void VopaProfileView::closeProfile() {
    if (m_state.busy)
        return;
    m_state.busy = true;
    emit closeRequested();
}

void VopaProfileView::onTapBackground() {
    // While the panel is raised, taps on the background do nothing.
    if (m_state.panel.top < m_state.panel.base)
        return;
    if (m_state.editing) {
        viewWhileEditing(false);
        return;
    }
    if (m_openerActions.onTapBackgroundImage)
        m_openerActions.onTapBackgroundImage(this);
}

void VopaProfileView::onTapPicture() {
    if (m_state.editing) {
        viewWhileEditing(true);
        return;
    }
    if (m_openerActions.onTapProfileImage)
        m_openerActions.onTapProfileImage(this);
}

void VopaProfileView::unfocusTextField() {
    if (m_nameField)
        m_nameField->clearFocus();
    if (m_statusField)
        m_statusField->clearFocus();
    VOPA_INTERFACE_INSTANCE.setKbdfocused(false);
}

void VopaProfileView::viewWhileEditing(bool picture) {
    // With a field in focus the first tap only takes the focus away; the next one opens the
    // viewer.
    if ((m_nameField && m_nameField->hasFocus()) || (m_statusField && m_statusField->hasFocus())) {
        unfocusTextField();
        return;
    }
    const std::optional<QString>& picked = picture ? m_state.pickedPicture : m_state.pickedBackground;
    // Shows the picked file first, then the stored address. The bundled default follows only when
    // that text is empty.
    QString file = picked.value_or(picture ? m_state.user.userimage : m_state.user.userimagebg);
    // The picture's fall-back is the asset that exists.
    if (file.isEmpty())
        file = picture ? QStringLiteral("assets/default_profile.png") : QStringLiteral("assets/sample_background2.jpg");
    Json map = Json::object();
    map["index"] = 1;
    map["file"] = file.toStdString();
    map["cachedfile"] = nullptr;
    // The viewer gets a list with this one item, so it starts at index 0.
    presentMediaViewer(this, {map}, 0, QStringLiteral("undefined"));
}

void VopaProfileView::alert(const QString& title, const QString& text) {
    // A hook takes the place of the dialog: it receives title and text, and nothing is shown.
    if (m_alertHook) {
        m_alertHook(title, text);
        return;
    }
    vopaSignalDetach(vopaShowAlert(this, title, text, {getLocalizedLabel(QStringLiteral("ok"))}), "profile alert",
                     zorvDebugPrint);
}

void VopaProfileView::startEditing() {
    // A signed-in user with code "0" gets the notice and stays in view mode.
    if (VOPA_INTERFACE_INSTANCE.signedInUser().userCode == QLatin1String("0")) {
        alert(getLocalizedLabel(QStringLiteral("caution_wait_label")),
              QStringLiteral("프로필 편집은 단체 입장 후 변경할 수 있어요. 자녀 (단체 내 프로필 설정>사용자 정보> "
                             "연계사용자 등록)  또는 학교 선생님이 초대할 수 있어요."));
        return;
    }
    m_state.editing = true;
    rebuild();
}

QCoro::Task<void> VopaProfileView::pickProfileImage() { return pickImage(false); }
QCoro::Task<void> VopaProfileView::pickBGImage() { return pickImage(true); }

QCoro::Task<void> VopaProfileView::pickImage(bool background) {
    QPointer<VopaProfileView> self(this);
    if (m_state.busy || !m_state.editing)
        co_return;
    // Busy only guards the start: the picker's own dialog holds the screen while it is open.
    m_state.busy = true;
    m_state.busy = false;
    const std::optional<QString> path = co_await m_picker();
    // The picker can stay open for long: the view may be gone, the choice cancelled, or editing
    // ended in the meantime.
    if (!self || !path || !m_state.editing)
        co_return;
    (background ? m_state.pickedBackground : m_state.pickedPicture) = *path;
    // Reads the texts before rebuild deletes the fields. Without a field the earlier edit or the
    // stored value is used, so after a pick save finds both values set even if nothing was typed.
    m_state.editedName = m_nameField ? m_nameField->text() : m_state.editedName.value_or(m_state.nameText);
    m_state.editedStatus = m_statusField ? m_statusField->toPlainText() : m_state.editedStatus.value_or(m_state.statusText);
    // Only the background is kept as a loaded image; a picked profile picture is read by
    // buildHeader during the rebuild.
    if (background)
        loadBackground();
    rebuild();
}

// Uploads the pictures, sends one change record with their names, and applies the result locally
// once an answer has come. The edits stay in m_state until then.
QCoro::Task<ProfileSaveResult> VopaProfileView::save() {
    QPointer<VopaProfileView> self(this);
    if (m_state.busy)
        co_return ProfileSaveResult::ignored;
    m_state.busy = true;
    // An untouched name is not checked. One made of blanks only is refused before anything is
    // uploaded.
    if (m_state.editedName && m_state.editedName->trimmed().isEmpty()) {
        alert(getLocalizedLabel(QStringLiteral("caution_wait_label")), QStringLiteral("이름은 한 자 이상 입력해 주세요."));
        m_state.busy = false;
        co_return ProfileSaveResult::emptyName;
    }
    Json record = profileChangeRecord(m_state.user, m_state.group.groupCode, VopaClock::instance().now());
    QStringList failedUploads;
    // Collects the changes in a copy, so m_state.user keeps the old values if the request is not
    // answered.
    User saved = m_state.user;
    if (m_state.pickedPicture) {
        const QString name = co_await uploadFile(this, *m_state.pickedPicture, QStringLiteral("user"));
        if (!self)
            co_return ProfileSaveResult::ignored;
        // A failed upload does not stop the save: its key stays out of the record, the old address
        // stays in the copy, and the picture is named in the notice afterwards.
        if (name.isEmpty()) {
            failedUploads << QStringLiteral("프로필 사진");
        } else {
            record["userimage"] = name.toStdString();
            saved.userimage = profileUploadedImageUrl(QStringLiteral("user"), name);
        }
    }
    if (m_state.pickedBackground) {
        const QString name = co_await uploadFile(this, *m_state.pickedBackground, QStringLiteral("user_bg"));
        if (!self)
            co_return ProfileSaveResult::ignored;
        if (name.isEmpty()) {
            failedUploads << QStringLiteral("배경 사진");
        } else {
            record["userimagebg"] = name.toStdString();
            saved.userimagebg = profileUploadedImageUrl(QStringLiteral("user_bg"), name);
        }
    }
    // The name goes out only if the rule allows it for the screen's group. Otherwise it is left
    // out of both the record and the local copy, even when it was edited.
    if (m_state.editedName && profileNameSent(m_state.user, m_state.group.groupCode)) {
        record["username"] = m_state.editedName->toStdString();
        saved.userName = *m_state.editedName;
    }
    if (m_state.editedStatus) {
        record["userdesc"] = m_state.editedStatus->toStdString();
        saved.userdesc = *m_state.editedStatus;
    }
    HttpFields fields;
    // The record travels as one form field of compact JSON, with non-ASCII letters unescaped.
    fields.append({QStringLiteral("userinfo"), QString::fromStdString(record.dump(-1, ' ', false))});
    auto request = updateUserInformation(fields);
    // The request is on its way: a second save may start while it runs.
    m_state.busy = false;
    const std::optional<Json> answer = co_await std::move(request);
    if (!self)
        co_return ProfileSaveResult::ignored;
    if (!answer) {
        // Nothing was saved: the edits stay for another try.
        alert(getLocalizedLabel(QStringLiteral("caution_wait_label")),
              QStringLiteral("프로필을 저장하지 못했어요. 잠시 후 다시 시도해 주세요."));
        co_return ProfileSaveResult::notAnswered;
    }
    if (!failedUploads.isEmpty())
        alert(getLocalizedLabel(QStringLiteral("caution_wait_label")),
              failedUploads.join(QStringLiteral(", ")) + QStringLiteral("을 올리지 못해 이전 사진을 그대로 두었어요."));
    m_state.user = saved;
    m_state.nameText = saved.userName;
    m_state.statusText = saved.userdesc;
    // Updates the pool entry in place, after checking that it really carries this user's code. A
    // user without such an entry is skipped.
    if (UserPtr entry = VOPA_INTERFACE_INSTANCE.PickUserFromPool(m_state.group.groupCode, saved.userCode);
        entry && entry->userCode == saved.userCode) {
        entry->userName = saved.userName;
        entry->userdesc = saved.userdesc;
        entry->userimage = saved.userimage;
        entry->userimagebg = saved.userimagebg;
    }
    co_await VOPA_INTERFACE_INSTANCE.updateLoginUserInfo(m_state.group, std::make_shared<User>(saved), true);
    if (!self)
        co_return ProfileSaveResult::saved;
    // The edit state is cleared before the two calls below, because loadBackground and buildHeader
    // prefer picked files and edited texts while it is set.
    m_state.editing = false;
    m_state.pickedPicture.reset();
    m_state.pickedBackground.reset();
    m_state.editedName.reset();
    m_state.editedStatus.reset();
    loadBackground();
    rebuild();
    co_return ProfileSaveResult::saved;
}

bool VopaProfileView::shownUserBlocked() const {
    return profileIsBlocked(VOPA_INTERFACE_INSTANCE.getMyInfomationFromUserPool(), m_state.user.userCode);
}

// Takes the direction from the present state: a blocked user is unblocked and the other way round.
// Returns true only when the server has confirmed the change.
QCoro::Task<bool> VopaProfileView::toggleBlock() {
    QPointer<VopaProfileView> self(this);
    const bool block = !shownUserBlocked();
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    // Copied before the wait, because the view that holds the user may be gone when the answer
    // arrives.
    const QString other = m_state.user.userCode;
    const QList<Json> answer = co_await setUserBlock(block ? QStringLiteral("insert") : QStringLiteral("remove"),
                                                     me.groupCode, me.userCode, other);
    // Only an answered change touches the lists and tells the two users.
    const bool ok = !answer.isEmpty() && answer.first().is_object() && answer.first().value("result", "") == "ok";
    if (!ok) {
        zorvDebugPrint(QStringLiteral("setUserBlock refused: ") + other);
        if (self)
            alert(getLocalizedLabel(QStringLiteral("caution_wait_label")),
                  block ? QStringLiteral("차단하지 못했어요. 잠시 후 다시 시도해 주세요.")
                        : QStringLiteral("차단을 해제하지 못했어요. 잠시 후 다시 시도해 주세요."));
        co_return false;
    }
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    profileApplyBlock(central.userPool, central.currentUser.get(), me.userCode, other, block);
    VOPA_SOCKETSERVICE_PROVIDER& service = m_service ? *m_service : VOPA_SOCKETSERVICE_INSTANCE();
    // The signal names both the other user and the signed-in one as receivers.
    vopaSignalDetach(sendTaskSignal(service, me, {other, me.userCode}, profileBlockTaskData(block, me.userCode, other),
                                    QStringLiteral("USER_BLOCK")),
                     "USER_BLOCK");
    sendTaskSignal_UPDATE_USERINFO(service);
    co_return true;
}

namespace {

// The sheet's content: the action and the cancel button at the bottom; a tap above them closes.
class BlockSheet : public QWidget {
public:
    // Set from outside once the dialog exists, as it has to close that dialog. While it is empty a
    // tap does nothing.
    std::function<void()> onOutside;
    explicit BlockSheet(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // The buttons handle their own clicks, so what arrives here is a tap on the sheet itself, the
    // gap and margins around the buttons included.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onOutside)
            onOutside();
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

// The bold flag also picks the colour: the cancel button is bold and blue, the block action normal
// and red.
QPushButton* sheetButton(const QString& name, const QString& text, bool bold, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(52);
    b->setFont(vopaFont(17, bold ? QFont::Bold : QFont::Normal));
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 12px; color: %1; }"
                                    "QPushButton:pressed { background: #E8E8E8; }")
                         .arg(bold ? QStringLiteral("#007AFF") : QStringLiteral("#E53935")));
    return b;
}

} // namespace

void VopaProfileView::openBlockSheet() {
    QWidget* window = this->window();
    if (!window)
        return;
    // Read only for the label. toggleBlock looks at the state again when the button is tapped.
    const bool blocked = shownUserBlocked();
    auto* sheet = new BlockSheet;
    sheet->setObjectName(QStringLiteral("profileBlockSheet"));
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(10, 0, 10, 16);
    v->setSpacing(8);
    // Pushes both buttons to the bottom of the sheet.
    v->addStretch();
    auto* action = sheetButton(QStringLiteral("profileBlockAction"),
                               getLocalizedLabel(blocked ? QStringLiteral("unblock") : QStringLiteral("block")), false, sheet);
    auto* cancel = sheetButton(QStringLiteral("profileBlockCancel"), getLocalizedLabel(QStringLiteral("cancel")), true, sheet);
    cancel->setDefault(true);
    v->addWidget(action);
    v->addWidget(cancel);
    VopaGeneralDialog::Options o;
    // Black at alpha 0x33, which is 51 of 255 or 20 percent.
    o.barrierColor = QColor(0, 0, 0, 0x33);
    o.barrierDismissible = true;
    o.barrierLabel = QStringLiteral("Dismiss");
    QPointer<VopaGeneralDialog> dialog = new VopaGeneralDialog(sheet, window, o);
    // Assigned after the dialog is made, since the dialog needs the sheet first. The QPointer
    // covers a tap that arrives when the dialog has already been deleted.
    sheet->onOutside = [dialog] {
        if (dialog)
            dialog->closeDialog();
    };
    QObject::connect(cancel, &QPushButton::clicked, sheet, [dialog] {
        if (dialog)
            dialog->closeDialog();
    });
    QPointer<VopaProfileView> self(this);
    // Asks the sheet to close before the request starts. Dialog and view are tested separately
    // because either can vanish without the other.
    QObject::connect(action, &QPushButton::clicked, sheet, [dialog, self] {
        if (dialog)
            dialog->closeDialog();
        if (self)
            vopaSignalDetach(self->toggleBlock(), "toggleBlock", zorvDebugPrint);
    });
}
