/*
 * Shows the start page for a user who is not signed in, and doubles as a cover that blocks another
 * widget while a sign-in runs. Two pages sit in a stacked widget, one with the buttons and one
 * with the progress picture. The interface provider's changed signal drives refresh(), which picks
 * the page, and for covers also updateCover(), which shows or hides the whole widget. The social
 * buttons report their own progress through onProcessing(), and either that flag or the provider's
 * isLoginProcess brings up the progress page.
 */
#include "views/SocialLogin/WelcomeUserScreen.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"
#include "views/SocialLogin/widgets/SocialLoginButtons.h"
#include "views/mobile_main/view_vopa_account_login.h"
#include "views/mobile_main/view_vopa_account_registration.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// `key` is both the label to look up and the object name, so changing it also changes what style
// rules or lookups by name will find.
QPushButton* mainButton(const QString& key, bool dark, QWidget* parent) {
    auto* b = new QPushButton(getLocalizedLabel(key), parent);
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(dark ? QStringLiteral("QPushButton{background:#1F1F1F;color:#FCFCFE;font-weight:bold;font-size:15px;"
                                           "padding:13px;border:none;border-radius:8px;}")
                          : QStringLiteral("QPushButton{background:#F0F0F3;color:black;font-weight:bold;font-size:15px;"
                                           "padding:13px;border:none;border-radius:8px;}"));
    return b;
}

// One line of text whose font shrinks, never grows, so that the whole line fits the width. The
// height stays that of the full-size line.
class FitWidthLabel : public QLabel {
public:
    FitWidthLabel(const QString& text, int pixelSize, QWidget* parent) : QLabel(text, parent), m_pixelSize(pixelSize) {
        // Ignored makes the layout disregard the text's natural width, so a long line cannot widen
        // the page, and a new font size cannot set off another change of width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QFont f = font();
        f.setPixelSize(m_pixelSize);
        setFont(f);
        setFixedHeight(QFontMetrics(f).height());
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        QFont f = font();
        // Measured from the full size each time, not from the current font, so the text grows back
        // when the label gets wider.
        f.setPixelSize(m_pixelSize);
        const int advance = QFontMetrics(f).horizontalAdvance(text());
        // Scales in proportion and rounds down: 24 px text that needs 300 px in a label 200 px
        // wide becomes 24 * 200 / 300 = 16 px. The size never drops below 6 px, and the width test
        // skips a label not laid out yet.
        if (width() > 0 && advance > width())
            f.setPixelSize(std::max(6, m_pixelSize * width() / advance));
        setFont(f);
    }

private:
    int m_pixelSize;
};

// Keeps the cover as large as its host, which is needed because no layout manages it. The filter
// is a child of the cover, so it goes away with it, and Qt then drops it from the host.
class CoverFilter : public QObject {
public:
    CoverFilter(QWidget* host, QWidget* cover) : QObject(cover), m_cover(cover) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && m_cover)
            m_cover->setGeometry(static_cast<QWidget*>(watched)->rect());
        // Only watches: returning false lets the host handle its own resize as usual.
        return false;
    }

private:
    QPointer<QWidget> m_cover;
};
} // namespace

WelcomeUserScreen::WelcomeUserScreen(bool processing, QWidget* parent) : QWidget(parent), m_processing(processing) {
    setObjectName(QStringLiteral("WelcomeUserScreen"));
    // The opaque background matters when the screen is used as a cover, since the host's content
    // would otherwise show through.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFFCFCFE));
    setPalette(pal);

    m_views = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_views);

    m_normal = new QWidget(m_views);
    auto* col = new QVBoxLayout(m_normal);
    col->setContentsMargins(48, 0, 48, 0);
    col->addStretch(4);
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("vopa_copy_welcome")), m_normal);
    title->setObjectName(QStringLiteral("welcome_title"));
    title->setStyleSheet(QStringLiteral("font-size:36pt;font-weight:bold;color:black;"));
    col->addWidget(title);
    col->addSpacing(8);
    auto* subtitle = new FitWidthLabel(getLocalizedLabel(QStringLiteral("vopa_copy")), 24, m_normal);
    subtitle->setObjectName(QStringLiteral("welcome_subtitle"));
    subtitle->setStyleSheet(QStringLiteral("color:#808080;"));
    col->addWidget(subtitle);
    // Why the user, signed in before, must sign in again: the cache file was damaged.
    m_lostNotice = new QLabel(getLocalizedLabel(QStringLiteral("signin_lost_damaged_data")), m_normal);
    m_lostNotice->setObjectName(QStringLiteral("signin_lost_damaged_data"));
    m_lostNotice->setWordWrap(true);
    m_lostNotice->setStyleSheet(QStringLiteral("color:#D32F2F;font-size:11pt;margin-top:16px;"));
    col->addWidget(m_lostNotice);
    col->addStretch(3);

    QPushButton* signUp = mainButton(QStringLiteral("sign_up"), true, m_normal);
    QPushButton* login = mainButton(QStringLiteral("login"), true, m_normal);
    QPushButton* useNow = mainButton(QStringLiteral("use_now"), false, m_normal);
    col->addWidget(signUp);
    col->addSpacing(12);
    col->addWidget(login);
    col->addSpacing(12);
    col->addWidget(useNow);
    // Only the caption depends on the layout; the social buttons below are added in both cases.
    if (vopaSocialPhoneLayout()) {
        col->addSpacing(24);
        auto* caption = new QLabel(getLocalizedLabel(QStringLiteral("continue_with_social")), m_normal);
        caption->setObjectName(QStringLiteral("continue_with_social"));
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QStringLiteral("color:#808080;"));
        col->addWidget(caption);
    }
    col->addSpacing(24);
    // The callback holds a guarded pointer, so progress reported after the screen is destroyed is
    // ignored.
    QPointer<WelcomeUserScreen> self(this);
    col->addWidget(new SocialLoginButtons(
        [self](bool value) {
            if (self)
                self->onProcessing(value);
        },
        false, m_normal));
    col->addStretch(2);

    connect(signUp, &QPushButton::clicked, this, [] { VopaAccountNavigator::instance().push(new VopaMemberRegistrationPage); });
    connect(login, &QPushButton::clicked, this, [] { VopaAccountNavigator::instance().push(new ZorvLoginScreen(QString())); });
    connect(useNow, &QPushButton::clicked, this, &WelcomeUserScreen::openUseNowDialog);

    m_progressView = new QWidget(m_views);
    m_progressView->setObjectName(QStringLiteral("processing_view"));
    auto* pcol = new QVBoxLayout(m_progressView);
    pcol->addStretch(1);
    pcol->addWidget(new VopaFittedPicture(QStringLiteral(":/images/member_reg04.jpg"), 0.79, 0.20, m_progressView), 0,
                    Qt::AlignHCenter);
    pcol->addSpacing(16);
    m_progressText = new QLabel(m_progressView);
    m_progressText->setObjectName(QStringLiteral("processing_label"));
    m_progressText->setAlignment(Qt::AlignCenter);
    m_progressText->setStyleSheet(QStringLiteral("font-size:14pt;font-weight:600;color:black;"));
    pcol->addWidget(m_progressText);
    pcol->addStretch(1);

    m_views->addWidget(m_normal);
    m_views->addWidget(m_progressView);
    connect(&VOPA_INTERFACE_INSTANCE, &VOPA_INTERFACE_PROVIDER::changed, this, &WelcomeUserScreen::refresh);
    // Comes last because it uses the notice, the progress label and both stacked pages. It also
    // sets the first state, as the signal reports only later changes.
    refresh();
}

// Either source is enough: the screen's own flag, set by the social buttons or the constructor, or
// a sign-in that the provider reports. Clearing one leaves the progress page up while the other
// still holds.
bool WelcomeUserScreen::showsProcessingView() const { return m_processing || VOPA_INTERFACE_INSTANCE.isLoginProcess; }

void WelcomeUserScreen::onProcessing(bool value) {
    m_processing = value;
    refresh();
}

void WelcomeUserScreen::refresh() {
    m_progressText->setText(VOPA_INTERFACE_INSTANCE.processingLabel);
    // The database helper may be null; the notice then stays hidden.
    const VopaDatabaseHelper* db = VOPA_INTERFACE_INSTANCE.databaseHelper;
    m_lostNotice->setVisible(db && db->signInLostToDamage());
    m_views->setCurrentWidget(showsProcessingView() ? m_progressView : m_normal);
}

// "No" carries an empty action. "Ok" stores the choice to go on without an account before showing
// the home page, and its lambda captures nothing, so it does not depend on this screen still
// existing.
void WelcomeUserScreen::openUseNowDialog() {
    showVopaAlert(this, getLocalizedLabel(QStringLiteral("notification")), getLocalizedLabel(QStringLiteral("account_register_info")),
                  {{getLocalizedLabel(QStringLiteral("no")), {}},
                   {getLocalizedLabel(QStringLiteral("ok")), [] {
                        setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), true);
                        VopaAccountNavigator::instance().showHome();
                    }}});
}

QWidget* createWelcomeUserScreen(QWidget* parent) { return new WelcomeUserScreen(false, parent); }

// Ordinary screens leave at once, because this hides the whole widget and not just one page. For a
// cover, the extra condition is asked only when the provider signals a change or at creation, so
// code that changes its outcome must also cause that signal.
void WelcomeUserScreen::updateCover() {
    if (!m_isCover)
        return;
    // An empty std::function would throw when called, so it is tested first; a cover without an
    // extra condition follows isLoginProcess alone.
    const bool on = VOPA_INTERFACE_INSTANCE.isLoginProcess || (m_coverWhile && m_coverWhile());
    setVisible(on);
    // Siblings added to the host since the last update would otherwise lie above the cover.
    if (on)
        raise();
}

// The cover is a child of `host`, which therefore owns it, and it is hidden between sign-ins, not
// destroyed. Passing true keeps it on the progress page even when only `alsoWhile` holds.
WelcomeUserScreen* coverWithProcessingView(QWidget* host, std::function<bool()> alsoWhile) {
    auto* cover = new WelcomeUserScreen(true, host);
    cover->setObjectName(QStringLiteral("processing_cover"));
    cover->m_isCover = true;
    cover->m_coverWhile = std::move(alsoWhile);
    // The filter reacts only to later resizes, so the first size is set here.
    cover->setGeometry(host->rect());
    new CoverFilter(host, cover);
    QObject::connect(&VOPA_INTERFACE_INSTANCE, &VOPA_INTERFACE_PROVIDER::changed, cover, &WelcomeUserScreen::updateCover);
    // Must follow the setting of m_isCover and m_coverWhile: without the first it would return at
    // once, and without the second it would miss the extra condition.
    cover->updateCover();
    return cover;
}
