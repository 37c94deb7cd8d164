#pragma once

#include "models/model_vopaListCardModel.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QToolButton;

// The kinds of the shared top bar.
enum class VopaAppBarType {
    grouplist_home,
    publicchatlist_home,
    personalchatlist_home,
    schoolLife_home,
    shopping,
    box,
    invite,
    chat_room,
    chatList,
    memberlist,
    exit,
    arrow,
    setting,
    profileview,
    edit,
};

using VopaAction = std::function<void()>;

// The bar's optional settings; the names are those the screens pass.
struct VopaNavigationBarOptions {
    std::optional<double> additional_statusbar_height;
    int addtional_unread_count = 0;
    std::optional<QColor> appbarBgcolor;
    std::optional<double> appbarBlurSize;
    std::optional<QString> appbarSubtitle;
    QColor appbarSubtitleColor = Qt::black;
    std::optional<QString> appbarSubtitle_desc;
    QColor appbarTitleColor = Qt::black;
    std::optional<QFont> appbarTitleStyle;
    QWidget* bottomAddtionalMenuWidget = nullptr;
    QColor chatroom_bg_default = QColor(0xC9, 0xD8, 0xEA);
    QWidget* customButtonWidget = nullptr;
    QString customCompleteTapLabel = QStringLiteral("완료");
    bool disable_complete = false;
    QColor icon_color = Qt::black;
    bool isUseTopBlank = true;
    bool isVisibleTranslucentBG = false;
    int label_number = 0;
    VopaAction onBoxEvent;
    VopaAction onCloseEvent;
    VopaAction onMakeChatEvent;
    VopaAction onRefresh;
    VopaAction onScheduleEvent;
    VopaAction onSearchEvent;
    VopaAction onSettingEvent;
    VopaAction onTapCompleteEvent;
    VopaAction onTapCustomEvent;
    VopaAction onTapInvitePersonEvent;
    VopaAction onTapTitleEvent;
    bool useCustomTap = false;
    std::optional<bool> userSafeFrame;
    bool visible_complete = false;
    bool visible_exit = true;
    bool visible_memberCount = true;
    bool visible_title = true;
    // The count of `label_number` read from the window's check model: the bar asks again each
    // time the model notifies. None keeps `label_number` as given.
    std::function<int(const VopaListCardModel&)> label_numberFromModel;
};

// The rules of the bar, apart from the widgets.
int vopaNavigationTitleSize(VopaAppBarType kind);
// "<count>. " with counts above 99 shown as 99; empty below 1.
QString vopaUnreadPrefixText(int count);
int vopaNavigationIconCount(VopaAppBarType kind, bool hasInvite);
int vopaNavigationReservedWidth(VopaAppBarType kind, bool desktop, bool hasInvite);
// The title style when the screen gives none.
QFont vopaDerivedTitleFont(VopaAppBarType kind);
// The background colour and the blur radius the bar uses.
QColor vopaNavigationBackground(VopaAppBarType kind, const VopaNavigationBarOptions& options);
double vopaNavigationBlurRadius(VopaAppBarType kind, const VopaNavigationBarOptions& options);

// The top bar of a screen: leading button, title, subtitle and the right-hand buttons by kind.
// Buttons carry their accessible names; each runs the callback it was given.
class VopaNavigationBar : public QWidget {
    Q_OBJECT
public:
    VopaNavigationBar(VopaAppBarType kind, QString title, VopaNavigationBarOptions options = {},
                      QWidget* parent = nullptr);

    VopaAppBarType kind() const { return m_kind; }
    QString title() const { return m_title; }
    // The title as shown (cut with an ellipsis when it does not fit).
    QString shownTitle() const;
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* unreadLabel() const { return m_unreadLabel; }
    // The count the screen passes from its check model; rebuilds the counts.
    void setLabelNumber(int value);
    const VopaNavigationBarOptions& options() const { return m_options; }
    // The width left for the title at the bar's current width.
    int availableTitleWidth() const;
    // The check model of the window the bar is in (found in its provider tree), which it listens to.
    VopaListCardModel* checkModel() const { return m_checkModel; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QToolButton* iconButton(const QString& objectName, const QString& resource, const QString& accessible,
                            const VopaAction& action, bool tinted = true);
    void addCompletionGroup(QHBoxLayout* row);
    void updateTitle();
    // Finds the window's check model (the bar may be built before its page joins a window).
    void followCheckModel();
    void onCheckModelChanged();
    // The backdrop with the bar's colour over it, once the same opaque backdrop comes again; else null.
    const QImage& composedLook(const QImage& behind, const QColor& bg);

    VopaAppBarType m_kind;
    QString m_title;
    VopaNavigationBarOptions m_options;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_unreadLabel = nullptr;
    QWidget* m_row = nullptr;
    // Set by the first resize: before it the bar's width is not yet the one it is shown at.
    bool m_sized = false;
    QPointer<VopaListCardModel> m_checkModel;
    QMetaObject::Connection m_checkConnection;
    QImage m_look;
    qint64 m_lookBackdrop = 0;
    QRgb m_lookColor = 0;
    bool m_lookTried = false;
};
