/*
 * Builds the shared top bar of a screen from its kind and options, fits the title into the space
 * left, and paints the background. build() creates the child widgets from m_options and ends in
 * updateTitle(), which runs again on each resize. A check model found in the provider tree feeds
 * the count: its notification leads through onCheckModelChanged() to setLabelNumber(), which
 * deletes the children and calls build() again. Child pointers therefore hold only until the next
 * count change. Painting is separate: the free functions give colour and blur, and composedLook()
 * caches the combined picture.
 */
#include "library_widgets/lib_vopa_navigation_bar.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_picture_tool_button.h"
#include "library_widgets/lib_vopa_ui.h"
#include "vopa_provider_tree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using K = VopaAppBarType;

namespace {

bool isOneOf(K kind, std::initializer_list<K> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

int iconWidth(bool desktop) { return desktop ? 34 : 44; }

// A label that runs an action when tapped.
class TapArea : public QWidget {
public:
    // Takes the callback by value; an empty one is allowed and makes taps do nothing.
    TapArea(VopaAction action, QWidget* parent) : QWidget(parent), m_action(std::move(action)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must still be inside the area, so dragging off before letting go cancels the
        // tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_action)
            m_action();
    }

private:
    VopaAction m_action;
};

} // namespace

int vopaNavigationTitleSize(VopaAppBarType kind) {
    if (isOneOf(kind, {K::grouplist_home, K::exit}))
        return 30;
    if (kind == K::arrow)
        return 20;
    if (kind == K::chat_room)
        return 18;
    return 24;
}

// The cap applies to the number only: 7 gives "7. " and 250 gives "99. ".
QString vopaUnreadPrefixText(int count) {
    if (count < 1)
        return {};
    return QString::number(std::min(count, 99)) + QStringLiteral(". ");
}

// A nominal count by kind that feeds the reserved width; build() does not use it to decide which
// buttons to make. hasInvite matters for chat_room alone.
int vopaNavigationIconCount(VopaAppBarType kind, bool hasInvite) {
    switch (kind) {
    case K::grouplist_home:
    case K::profileview:
        return 2;
    case K::publicchatlist_home:
    case K::box:
        return 3;
    case K::personalchatlist_home:
        return 4;
    case K::chat_room:
        return hasInvite ? 3 : 2;
    default:
        return 1;
    }
}

// Estimates what the title cannot use, from the kind alone and without measuring the row. For a
// desktop chat_room with invite: leading 34 + 26 = 60, right 3 * 34 + 2 * 10 = 122, plus 16 gives
// 198. grouplist_home has no leading button, so only its 26 of margin counts there.
int vopaNavigationReservedWidth(VopaAppBarType kind, bool desktop, bool hasInvite) {
    const int w = iconWidth(desktop);
    const int leading = kind == K::grouplist_home ? 26 : w + 26;
    const int n = vopaNavigationIconCount(kind, hasInvite);
    const int right = n * w + (n - 1) * 10;
    return leading + right + 16;
}

QFont vopaDerivedTitleFont(VopaAppBarType kind) {
    return vopaFont(vopaNavigationTitleSize(kind), kind == K::chat_room ? QFont::Normal : QFont::Bold);
}

// The first match wins: an explicit colour overrides the translucent look, which overrides the
// chat room default. Other bars are transparent, and paintEvent() then draws nothing unless there
// is a blur.
QColor vopaNavigationBackground(VopaAppBarType kind, const VopaNavigationBarOptions& o) {
    if (o.appbarBgcolor)
        return *o.appbarBgcolor;
    if (o.isVisibleTranslucentBG)
        return QColor(0, 0, 0, 0x50);
    if (kind == K::chat_room) {
        QColor c = o.chatroom_bg_default;
        // Scales the alpha the colour already has instead of setting it: an opaque colour ends at
        // 0.8, one at 0.5 ends at 0.4.
        c.setAlphaF(c.alphaF() * 0.8);
        return c;
    }
    return Qt::transparent;
}

// appbarBlurSize counts only for chat_room or the translucent look and is ignored otherwise. An
// explicit background colour does not switch the blur off.
double vopaNavigationBlurRadius(VopaAppBarType kind, const VopaNavigationBarOptions& o) {
    if (kind == K::chat_room || o.isVisibleTranslucentBG)
        return o.appbarBlurSize.value_or(5.0);
    return 0.0;
}

// The children must exist before followCheckModel() runs, because it may find a model at once and
// rebuild them through setLabelNumber().
VopaNavigationBar::VopaNavigationBar(VopaAppBarType kind, QString title, VopaNavigationBarOptions options,
                                     QWidget* parent)
    : QWidget(parent), m_kind(kind), m_title(std::move(title)), m_options(std::move(options)) {
    setObjectName(QStringLiteral("vopaNavigationBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    build();
    followCheckModel();
}

bool VopaNavigationBar::event(QEvent* event) {
    // ParentChange reaches only the widget that is itself moved. When an ancestor joins a window
    // later, the Show event is what lets the bar find its model. Repeated calls are cheap, as an
    // unchanged model returns early.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followCheckModel();
    return QWidget::event(event);
}

void VopaNavigationBar::followCheckModel() {
    VopaProviderTree* tree = VopaProviderTree::of(this);
    VopaListCardModel* model = tree ? &tree->listCardModel() : nullptr;
    // m_checkModel is a QPointer and turns null when the model is destroyed, so this also holds
    // when the old model is gone and no new one is found.
    if (model == m_checkModel)
        return;
    // The old model must be cut off first, or its notifications would go on changing the count.
    // Disconnecting an empty connection is harmless, which covers the first call.
    disconnect(m_checkConnection);
    m_checkModel = model;
    if (!model)
        return;
    m_checkConnection = connect(model, &VopaListCardModel::changed, this, &VopaNavigationBar::onCheckModelChanged);
    // Reads the count right away, since changes made before the connection sent no notification to
    // this bar.
    onCheckModelChanged();
}

void VopaNavigationBar::onCheckModelChanged() {
    // Without label_numberFromModel the notification has no effect. An unchanged number stops in
    // setLabelNumber(), so it costs no rebuild.
    if (m_checkModel && m_options.label_numberFromModel)
        setLabelNumber(m_options.label_numberFromModel(*m_checkModel));
}

// The button is a child of m_row, so m_row has to be set before this is called. Passing false for
// tinted draws the icon black instead of in icon_color.
QToolButton* VopaNavigationBar::iconButton(const QString& objectName, const QString& resource,
                                           const QString& accessible, const VopaAction& action, bool tinted) {
    auto* b = new VopaPictureToolButton(m_row);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    const QColor color = tinted ? m_options.icon_color : QColor(Qt::black);
    b->setIcon(QIcon(vopaTintedSvg(resource, color, QSize(24, 24), 2.0)));
    // The lambda keeps its own copy of the action. With an empty action the button still appears,
    // but nothing is connected to it.
    if (action)
        connect(b, &QToolButton::clicked, this, [action] { action(); });
    return b;
}

void VopaNavigationBar::addCompletionGroup(QHBoxLayout* row) {
    auto* group = new QWidget(m_row);
    group->setObjectName(QStringLiteral("navCompleteGroup"));
    auto* h = new QHBoxLayout(group);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    // A count of 0 shows the button alone; the member count in a chat room, by contrast, starts at
    // 2.
    if (m_options.label_number >= 1) {
        auto* count = new VopaCountLabelWidget(m_options.label_number, QColor::fromRgba(0xFF6EA9E6), true, 1.0, group);
        count->setObjectName(QStringLiteral("navCompleteCount"));
        h->addWidget(count);
    }
    auto* button = new QPushButton(getLocalizedLabel(m_options.customCompleteTapLabel), group);
    button->setObjectName(QStringLiteral("navComplete"));
    button->setAccessibleName(getLocalizedLabel(QStringLiteral("ok")));
    button->setFlat(true);
    button->setFont(vopaFont(18, QFont::Bold));
    // The button stays enabled as a widget; being disabled means the grey text and a click handler
    // that does nothing. The flag is captured at build time, so a changed option shows only after
    // a rebuild.
    const bool disabled = m_options.disable_complete;
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0 4px;}")
                              .arg(disabled ? QStringLiteral("#D0D0D0") : QStringLiteral("black")));
    button->setProperty("disabledLook", disabled);
    const VopaAction action = m_options.onTapCompleteEvent;
    connect(button, &QPushButton::clicked, this, [action, disabled] {
        if (!disabled && action)
            action();
    });
    h->addWidget(button);
    row->addWidget(group);
}

// Expects a bar without layout or children, as in the constructor or after the cleanup in
// setLabelNumber(): a second layout would not be installed over an existing one. Widgets appear
// left to right in the order they are added, so moving a block here moves it on screen.
void VopaNavigationBar::build() {
    const bool desktop = !vopaIsPhonePlatform();
    const VopaNavigationBarOptions& o = m_options;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addStretch(1); // the block sits at the bottom
    if (o.additional_statusbar_height) {
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("navStatusStrip"));
        // The fraction is dropped: 24.7 becomes 24.
        strip->setFixedHeight(int(*o.additional_statusbar_height));
        outer->addWidget(strip);
    }
    if (desktop && o.isUseTopBlank)
        outer->addWidget(top_blank_widget(this));

    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("navRow"));
    m_row->setMinimumHeight(44);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool safe = o.userSafeFrame.value_or(true);
    row->addWidget(setSideDynamicMargin(safe, m_row));
    if (m_kind == K::grouplist_home)
        row->addSpacing(16);

    // Leading button.
    QString leadingIcon;
    // The kinds not listed in these branches, grouplist_home and chatList, keep an empty name and
    // get no leading button.
    if (isOneOf(m_kind, {K::personalchatlist_home, K::publicchatlist_home, K::box, K::schoolLife_home, K::shopping,
                         K::chat_room, K::memberlist}))
        leadingIcon = QStringLiteral(":/icons/door.svg");
    else if (isOneOf(m_kind, {K::exit, K::edit, K::invite, K::profileview}))
        leadingIcon = QStringLiteral(":/icons/close.svg");
    else if (isOneOf(m_kind, {K::arrow, K::setting}))
        leadingIcon = QStringLiteral(":/icons/arrow_back.svg");
    if (!leadingIcon.isEmpty()) {
        if (!desktop)
            row->addSpacing(8);
        const VopaAction onClose = o.onCloseEvent;
        // The guarded pointer keeps the fallback from using a bar that is already destroyed. A
        // given onCloseEvent replaces the closing of the page; it does not run in addition to it.
        QPointer<VopaNavigationBar> self(this);
        const VopaAction leave = [onClose, self] {
            if (onClose)
                onClose();
            else if (self)
                vopaCloseCurrentPage(self);
        };
        row->addWidget(iconButton(QStringLiteral("navLeading"), leadingIcon, getLocalizedLabel(QStringLiteral("leave")),
                                  leave));
    }

    // Title area.
    auto* titleArea = new TapArea(o.onTapTitleEvent, m_row);
    titleArea->setObjectName(QStringLiteral("navTitleArea"));
    titleArea->setAccessibleName(m_title);
    auto* th = new QHBoxLayout(titleArea);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(0);
    // A style passed by the screen replaces both the size and the weight derived from the kind.
    const QFont titleFont = o.appbarTitleStyle.value_or(vopaDerivedTitleFont(m_kind));
    if (m_kind == K::chat_room && o.addtional_unread_count > 0) {
        m_unreadLabel = new QLabel(vopaUnreadPrefixText(o.addtional_unread_count), titleArea);
        m_unreadLabel->setObjectName(QStringLiteral("navUnread"));
        m_unreadLabel->setFont(o.appbarTitleStyle.value_or(vopaFont(18, QFont::Normal)));
        // The softer colour belongs to the default style only; a label with a passed font keeps
        // its normal text colour.
        if (!o.appbarTitleStyle)
            m_unreadLabel->setStyleSheet(QStringLiteral("color: rgba(0,0,0,170);"));
        th->addWidget(m_unreadLabel);
        // availableTitleWidth() adds the same 5 to the width of the prefix; change both together.
        th->addSpacing(5);
    }
    m_titleLabel = new QLabel(m_title, titleArea);
    m_titleLabel->setObjectName(QStringLiteral("navTitle"));
    m_titleLabel->setAccessibleName(m_title);
    m_titleLabel->setFont(titleFont);
    {
        QPalette pal = m_titleLabel->palette();
        pal.setColor(QPalette::WindowText, o.appbarTitleColor);
        m_titleLabel->setPalette(pal);
    }
    // Shows a title containing markup characters literally instead of letting the label interpret
    // it as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setMinimumWidth(0);
    // Keeps the length of the text from dictating the width of the row; updateTitle() sets the
    // real width.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    th->addWidget(m_titleLabel, 1);
    row->addWidget(titleArea, 0);
    row->addSpacing(5);

    // A room with one member shows no number, so the count appears from 2 on.
    if (m_kind == K::chat_room && o.label_number > 1 && o.visible_memberCount) {
        auto* members = new VopaCountLabelWidget(o.label_number, QColor::fromRgba(0xFF6EA9E6), false, 1.0, m_row);
        members->setObjectName(QStringLiteral("navMemberCount"));
        row->addWidget(members);
    }
    // Takes up the free space, which pushes everything added after it to the right edge.
    row->addStretch(1);

    if (o.appbarSubtitle && !o.appbarSubtitle->isEmpty()) {
        if (m_kind != K::grouplist_home)
            row->addSpacing(5);
        auto* col = new QWidget(m_row);
        col->setObjectName(QStringLiteral("navSubtitleColumn"));
        col->setMaximumWidth(250);
        auto* v = new QVBoxLayout(col);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* sub = new QLabel(*o.appbarSubtitle, col);
        sub->setObjectName(QStringLiteral("navSubtitle"));
        sub->setAccessibleName(*o.appbarSubtitle);
        sub->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sub->setWordWrap(true);
        // Limits the subtitle to about two lines: a line spacing of 17 gives 17 * 2 + 2 = 36. The
        // bold font is measured even where the text is drawn in normal weight.
        sub->setMaximumHeight(QFontMetrics(vopaFont(12, QFont::Bold)).lineSpacing() * 2 + 2);
        sub->setFont(vopaFont(12, m_kind == K::chat_room ? QFont::Normal : QFont::Bold));
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(o.appbarSubtitleColor.name(QColor::HexArgb)));
        v->addWidget(sub);
        // The description depends on the subtitle: without a non-empty subtitle it is not shown at
        // all.
        if (o.appbarSubtitle_desc) {
            QColor c = o.appbarSubtitleColor;
            c.setAlphaF(c.alphaF() * 0.7);
            auto* desc = new QLabel(*o.appbarSubtitle_desc, col);
            desc->setObjectName(QStringLiteral("navSubtitleDesc"));
            desc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            desc->setWordWrap(true);
            desc->setFont(vopaFont(11, m_kind == K::chat_room ? QFont::Normal : QFont::Bold));
            desc->setMaximumHeight(QFontMetrics(vopaFont(11, QFont::Bold)).lineSpacing() * 2 + 2);
            desc->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
            v->addWidget(desc);
        }
        row->addWidget(col);
        row->addSpacing(5);
    }

    // A setting bar gets at most the completion group here. The callbacks for search, refresh,
    // schedule, invite and the like produce no button in it.
    if (m_kind == K::setting) {
        if (o.visible_complete)
            addCompletionGroup(row);
    } else {
        // An invite bar has the completion group even when visible_complete is false.
        if (o.visible_complete || m_kind == K::invite)
            addCompletionGroup(row);
        // Search depends on the kind and not on the callback, so it appears even when
        // onSearchEvent is empty. Refresh, schedule and invite below work the other way: the
        // callback being set is what creates them.
        if (!isOneOf(m_kind, {K::exit, K::edit, K::invite, K::schoolLife_home, K::profileview, K::box}))
            row->addWidget(iconButton(QStringLiteral("navSearch"), QStringLiteral(":/icons/search.svg"),
                                      QStringLiteral("search_input_hint"), o.onSearchEvent));
        if (o.onRefresh && desktop)
            row->addWidget(iconButton(QStringLiteral("navRefresh"), QStringLiteral(":/icons/refresh.svg"),
                                      QStringLiteral("새로고침"), o.onRefresh));
        if (o.onScheduleEvent)
            row->addWidget(iconButton(QStringLiteral("navSchedule"), QStringLiteral(":/icons/schedule.svg"),
                                      QStringLiteral("일정 확인"), o.onScheduleEvent));
        // This button and the one for creating a box share onBoxEvent. Their kinds exclude each
        // other, so a bar has at most one of them.
        if (isOneOf(m_kind, {K::personalchatlist_home, K::publicchatlist_home}))
            row->addWidget(iconButton(QStringLiteral("navBoxMessage"), QStringLiteral(":/vopa_icons/vopa_box_message.svg"),
                                      QStringLiteral("박스메시지"), o.onBoxEvent));
        if (m_kind == K::box)
            row->addWidget(iconButton(QStringLiteral("navNewBox"), QStringLiteral(":/icons/plus.svg"),
                                      QStringLiteral("박스 만들기"), o.onBoxEvent));
        if (m_kind == K::personalchatlist_home)
            row->addWidget(iconButton(QStringLiteral("navMakeRoom"),
                                      QStringLiteral(":/vopa_icons/vopa_make_chatroom.svg"),
                                      QStringLiteral("채팅방 만들기"), o.onMakeChatEvent));
        if (o.onTapInvitePersonEvent)
            row->addWidget(iconButton(QStringLiteral("navInvite"), QStringLiteral(":/icons/person_add.svg"),
                                      getLocalizedLabel(QStringLiteral("invite")), o.onTapInvitePersonEvent));
        if (!isOneOf(m_kind, {K::exit, K::memberlist, K::edit, K::invite, K::profileview})) {
            // One button and one callback for all these kinds; only the picture differs.
            const QString icon = m_kind == K::shopping    ? QStringLiteral(":/icons/shopping_cart.svg")
                                 : m_kind == K::chat_room ? QStringLiteral(":/icons/menu.svg")
                                                          : QStringLiteral(":/icons/settings.svg");
            row->addWidget(iconButton(QStringLiteral("navSetting"), icon, getLocalizedLabel(QStringLiteral("control")),
                                      o.onSettingEvent));
        }
        // The check mark runs the same callback as the completion group.
        if (m_kind == K::edit)
            row->addWidget(iconButton(QStringLiteral("navConfirm"), QStringLiteral(":/icons/check.svg"),
                                      getLocalizedLabel(QStringLiteral("confirm_label")), o.onTapCompleteEvent));
        if (o.useCustomTap)
            row->addWidget(iconButton(QStringLiteral("navCustom"), QStringLiteral(":/icons/menu.svg"),
                                      QStringLiteral("버튼"), o.onTapCustomEvent));
        row->addSpacing(16);
    }
    if (o.customButtonWidget) {
        // The row becomes the owner, so the widget would be deleted along with it.
        // setLabelNumber() therefore detaches it before clearing the bar; the bottom menu widget
        // below is handled the same way.
        o.customButtonWidget->setParent(m_row);
        row->addWidget(o.customButtonWidget);
    }
    row->addWidget(setSideDynamicMargin(safe, m_row));
    outer->addWidget(m_row);
    if (o.bottomAddtionalMenuWidget) {
        o.bottomAddtionalMenuWidget->setParent(this);
        outer->addWidget(o.bottomAddtionalMenuWidget);
    }
    // Gives the new title label its width; before the first resize this is the full width of the
    // text.
    updateTitle();
}

// Derived from the current width of the bar: at 400, a desktop chat_room without invite or unread
// prefix leaves 400 - (60 + 78 + 16) = 246. A narrow bar can give a negative result, which
// updateTitle() raises to 0.
int VopaNavigationBar::availableTitleWidth() const {
    const bool desktop = !vopaIsPhonePlatform();
    const bool hasInvite = bool(m_options.onTapInvitePersonEvent);
    // The prefix is measured for the full count, not the capped one.
    QString unread;
    if (m_kind == K::chat_room && m_options.addtional_unread_count >= 1)
        unread = QString::number(m_options.addtional_unread_count) + QStringLiteral(". ");
    const QFont unreadFont = m_options.appbarTitleStyle.value_or(vopaFont(18, QFont::Normal));
    const int unreadWidth = unread.isEmpty() ? 0 : QFontMetrics(unreadFont).horizontalAdvance(unread) + 5;
    return width() - vopaNavigationReservedWidth(m_kind, desktop, hasInvite) - unreadWidth;
}

QString VopaNavigationBar::shownTitle() const { return m_titleLabel ? m_titleLabel->text() : QString(); }

// Always starts from m_title and not from the text in the label, so a title that was cut comes
// back in full when the bar grows. Does nothing while there is no title label.
void VopaNavigationBar::updateTitle() {
    if (!m_titleLabel)
        return;
    const QFontMetrics fm(m_titleLabel->font());
    const int available = std::max(0, availableTitleWidth());
    const int full = fm.horizontalAdvance(m_title);
    // Has to be read before setFixedWidth(), which resizes the label at once; the comparison below
    // relies on the old value.
    const int before = m_titleLabel->width();
    // Cut only against the width the bar is shown at; a bar not yet laid out would cut to nothing.
    if (m_sized && full > available) {
        m_titleLabel->setText(fm.elidedText(m_title, Qt::ElideRight, available));
        m_titleLabel->setFixedWidth(available);
    } else {
        m_titleLabel->setText(m_title);
        // Two pixels of slack beyond the measured text.
        m_titleLabel->setFixedWidth(full + 2);
    }
    // A changed title width takes effect in this pass, so that a rendering right after a resize
    // already shows the title where it belongs.
    if (m_sized && m_titleLabel->width() != before) {
        // The layout of the title area goes first, so that the row then distributes its space
        // using the new size of that area.
        if (QLayout* l = m_titleLabel->parentWidget()->layout())
            l->activate();
        if (QLayout* l = m_row ? m_row->layout() : nullptr)
            l->activate();
    }
}

// Replaces all child widgets to show the new count. Pointers obtained from titleLabel() or
// unreadLabel() before the call are invalid after it. An equal value returns early and leaves the
// children alone.
void VopaNavigationBar::setLabelNumber(int value) {
    if (value == m_options.label_number)
        return;
    m_options.label_number = value;
    // Keep the screen's own widgets across the rebuild, shown as they were.
    QList<QPair<QPointer<QWidget>, bool>> kept;
    for (QWidget* w : {m_options.customButtonWidget, m_options.bottomAddtionalMenuWidget})
        if (w) {
            // Visibility is noted before setParent(), which hides the widget. isHidden() tells
            // whether the widget itself was hidden; isVisible() would also be false whenever the
            // bar is not on screen.
            kept.append({w, !w->isHidden()});
            // Takes the widget out of the bar, so that the deletion below does not reach it.
            w->setParent(nullptr);
        }
    // Direct children only: deeper widgets are deleted by their parents, and listing them too
    // would delete them twice.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The old layout must go, or the one made in build() would not be installed.
    delete layout();
    m_titleLabel = nullptr;
    // build() sets this only when there is an unread prefix, so without the reset it could keep
    // pointing at a deleted label.
    m_unreadLabel = nullptr;
    build();
    // Children made after this bar was shown stay hidden until shown themselves.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
    // Has to follow the loop above, which shows every direct child and so would also reveal a
    // bottom menu that was hidden before.
    for (const auto& [w, shown] : std::as_const(kept))
        if (w)
            w->setVisible(shown);
    updateTitle();
}

void VopaNavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Set before updateTitle(), so that the first real width already cuts a title that is too
    // long.
    m_sized = true;
    updateTitle();
}

void VopaNavigationBar::paintEvent(QPaintEvent*) {
    if (vopaDrawsOwnBackdrop(this))
        return;
    const QColor bg = vopaNavigationBackground(m_kind, m_options);
    const double blur = vopaNavigationBlurRadius(m_kind, m_options);
    // A bar with neither colour nor blur paints nothing and leaves what lies behind it visible.
    if (bg.alpha() == 0 && blur <= 0)
        return;
    QPainter p(this);
    if (blur > 0) {
        const QImage behind = vopaBlurredBackdrop(this, blur);
        if (!behind.isNull()) {
            // A composed picture already contains the colour, so the method returns here; filling
            // again would apply a translucent colour twice. With a null picture, the backdrop and
            // the colour are drawn one after the other.
            if (const QImage& look = composedLook(behind, bg); !look.isNull()) {
                p.drawImage(QPointF(0, 0), look);
                return;
            }
            p.drawImage(QPointF(0, 0), behind);
        }
    }
    p.fillRect(rect(), bg);
}

const QImage& VopaNavigationBar::composedLook(const QImage& behind, const QColor& bg) {
    // The bar repaints with every scroll step of a list under it, mostly over the same backdrop:
    // seen a second time, an opaque backdrop with the colour over it is composed once and then
    // copied (without alpha, a plain copy). A backdrop that changes every time is drawn as it is.
    if (behind.cacheKey() != m_lookBackdrop || bg.rgba() != m_lookColor) {
        m_lookBackdrop = behind.cacheKey();
        m_lookColor = bg.rgba();
        m_look = QImage();
        m_lookTried = false;
        return m_look;
    }
    // m_look may be null here: a backdrop with transparent pixels was tried once and rejected, and
    // is not scanned again on each repaint.
    if (m_lookTried)
        return m_look;
    m_lookTried = true;
    // Gives every pixel a known 32-bit layout, so that the rows can be read as QRgb below.
    const QImage source = behind.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // One pixel that is not fully opaque is enough to give up, because the final format has no
        // alpha and would lose the transparency.
        if (!std::all_of(line, line + source.width(), [](QRgb c) { return qAlpha(c) == 255; }))
            return m_look;
    }
    QImage look = source.copy();
    QPainter lp(&look);
    // The painter works in logical units, so the size is the one independent of the device: at a
    // pixel ratio of 2, an image 800 pixels wide is filled over 400 units.
    lp.fillRect(QRectF(QPointF(0, 0), QSizeF(look.deviceIndependentSize())), bg);
    // Painting must be finished before the image is converted.
    lp.end();
    m_look = look.convertToFormat(QImage::Format_RGB32);
    return m_look;
}
