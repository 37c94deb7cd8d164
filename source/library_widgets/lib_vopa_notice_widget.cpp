/*
 * Shows a room's notice as a widget tree that is thrown away and built anew from the member state
 * whenever folding, expansion or width changes. One event filter catches the taps, tells the
 * children apart by object name and queues the matching handler, which either changes the state
 * and rebuilds or calls one of the caller's actions. The image lookup starts in the constructor as
 * a coroutine. Pictures built before it ends show a ring and wait for its done flag.
 */
#include "library_widgets/lib_vopa_notice_widget.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_notice_pictures.h"

#include <QApplication>
#include <QCoroTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kLinkBlue = 0xFF0055EE;

// The icon fills 80 percent of its box. The name matters beyond styling: eventFilter picks the tap
// handler by it.
QLabel* iconLabel(const QString& resource, QSize size, const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(vopaTintedSvg(resource, QColor(0x44, 0x44, 0x44), size * 0.8, l->devicePixelRatioF()));
    return l;
}

} // namespace

VopaNoticeArticleItem::VopaNoticeArticleItem(QString description, QString groupcode, QString image, bool isFolded,
                                             QString link, VopaNoticeAction onDoNotOpenAgain,
                                             VopaNoticeAction onTapLink, VopaNoticeAction onTap,
                                             VopaNoticeAction onTapImage, QString roomcode, UserPtr owner,
                                             VopaNoticeBannerOptions options, QWidget* parent)
    : QWidget(parent), m_description(description.isEmpty() ? QStringLiteral("description") : std::move(description)),
      m_groupcode(std::move(groupcode)), m_image(std::move(image)), m_link(std::move(link)),
      m_onDoNotOpenAgain(std::move(onDoNotOpenAgain)), m_onTapLink(std::move(onTapLink)), m_onTap(std::move(onTap)),
      m_onTapImage(std::move(onTapImage)), m_roomcode(std::move(roomcode)), m_owner(std::move(owner)),
      m_isGIF(options.isGIF), m_isFolded(isFolded) {
    setObjectName(QStringLiteral("noticeBanner"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The coroutine runs at once up to its first suspension. An empty or non-web address never
    // suspends, so the lookup is already done when rebuild() below makes the first pictures.
    vopaSignalDetach(_initializeCache(m_image), "_initializeCache(_VopaNotificationArticleItemState)", zorvDebugPrint);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    m_currentGroupInfo = central.currentGroup;
    // Only while the provider's current group has code "0" is the notice's own group looked up,
    // and a match is also handed to the provider, which reaches beyond this banner. Without a
    // match the "0" group stays and gives ownerLine() its name.
    if (m_currentGroupInfo.groupCode == QLatin1String("0")) {
        for (const GroupMain& g : std::as_const(central.userGroups))
            if (g.groupCode == m_groupcode) {
                m_currentGroupInfo = g;
                central.setCurrentGroupInfo(g);
                break;
            }
    }
    m_noticeWidth = computeWidth();
    rebuild();
}

VopaNoticeArticleItem::Sign VopaNoticeArticleItem::sign() const {
    // The link goes first: a notice with both a link and an image gets the link sign, and its
    // image appears only in the expanded view.
    if (!m_link.isEmpty())
        return Sign::link;
    return m_image.isEmpty() ? Sign::campaign : Sign::thumbnail;
}

QColor VopaNoticeArticleItem::textColor() const {
    return m_link.isEmpty() ? QColor(Qt::black) : QColor::fromRgba(kLinkBlue);
}

QString VopaNoticeArticleItem::shownText() const { return removeNewLines(m_description); }

QString VopaNoticeArticleItem::ownerLine(bool forScreen) const {
    if (m_owner)
        return forScreen ? getShownUserName(*m_owner) : getUserNameFromInfomation(*m_owner);
    const QString group = m_currentGroupInfo.groupName;
    return (forScreen ? vopaIsolated(group) : group) + QStringLiteral(" 구성원 아님.");
}

void VopaNoticeArticleItem::setScreenSize(QSize size) {
    m_screenSize = size;
    m_noticeWidth = computeWidth();
    rebuild();
}

// The size comes from setScreenSize(), else from the enclosing window, else from the primary
// screen. A banner without a parent is its own window and so skips the second source. With no
// source at all the width is -1, which rebuild() raises to 1.
double VopaNoticeArticleItem::computeWidth() const {
    QSize screen;
    if (m_screenSize)
        screen = *m_screenSize;
    else if (const QWidget* w = window(); w && w != this)
        screen = w->size();
    else if (const QScreen* s = QApplication::primaryScreen())
        screen = s->availableSize();
    // A window of 800x600 gives 752, one of 600x800 gives the full 600.
    const bool landscape = screen.width() > screen.height();
    return landscape ? screen.width() - 48 : screen.width();
}

void VopaNoticeArticleItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double w = computeWidth();
    // rebuild() resizes the banner and so can lead back here. The width is stored before the
    // rebuild, so the nested call finds it unchanged and stops. A size set by setScreenSize()
    // makes window resizes irrelevant.
    if (!m_screenSize && w != m_noticeWidth) {
        m_noticeWidth = w;
        rebuild();
    }
}

void VopaNoticeArticleItem::rebuild() {
    // The old body is hidden at once but deleted only later, from the event loop, so that a
    // handler still working with one of its children does not lose it.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    if (m_isFolded) {
        m_body = buildFolded();
        m_column->addWidget(m_body, 0, Qt::AlignRight | Qt::AlignTop);
        // Even when folded the banner keeps the full notice width; the icon just sits at its right
        // end.
        setFixedWidth(std::max(1, int(m_noticeWidth)));
    } else {
        // m_body must point to the new body before the parts are built, because pictureLabel(),
        // buildMainRow() and buildFunctions() make their widgets its children. With the old
        // pointer they would be deleted along with the old body.
        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("noticeShown"));
        m_body->setAttribute(Qt::WA_StyledBackground);
        // The pale translucent ground of the banner.
        m_body->setStyleSheet(QStringLiteral("#noticeShown { background: rgba(250, 250, 252, 235); }"));
        auto* v = new QVBoxLayout(m_body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        const int width = std::max(1, int(m_noticeWidth));
        if (!m_image.isEmpty() && m_isExpanded) {
            // The 16 are the holder's left and right margins of 8. A notice width of 400 gives a
            // box of 384x225.
            const QSize box(width - 16, std::max(1, int(m_noticeWidth * 0.5625)));
            QLabel* large = pictureLabel(box, 50);
            large->setObjectName(QStringLiteral("noticeImage"));
            large->installEventFilter(this);
            auto* holder = new QHBoxLayout;
            holder->setContentsMargins(8, 8, 8, 0);
            holder->addWidget(large);
            v->addLayout(holder);
        }
        v->addWidget(buildMainRow());
        if (m_isExpanded) {
            QWidget* divider = VopaDivider::divider_h1wgrey25_forever(m_body);
            v->addWidget(divider);
            v->addWidget(buildFunctions());
        }
        m_column->addWidget(m_body);
        setFixedWidth(width);
    }
    // A layout leaves hidden widgets out of its size, so the body has to be shown before
    // adjustSize() measures the banner.
    m_body->show();
    adjustSize();
    emit rebuilt();
}

QWidget* VopaNoticeArticleItem::buildFolded() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("noticeFoldedBox"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 4, 8, 0);
    QLabel* icon = iconLabel(QStringLiteral(":/icons/campaign.svg"), QSize(32, 32), QStringLiteral("noticeFolded"), box);
    // A radius of half the 32 pixel box makes the ground a circle.
    icon->setStyleSheet(QStringLiteral("background: rgba(250, 250, 252, 235); border-radius: 16px;"));
    icon->setCursor(Qt::PointingHandCursor);
    icon->installEventFilter(this);
    h->addWidget(icon);
    return box;
}

QWidget* VopaNoticeArticleItem::buildMainRow() {
    auto* row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("noticeMainRow"));
    // The row, the text and the expand icon each get the filter, so each can have its own tap.
    row->installEventFilter(this);
    row->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 8, 8);
    h->setSpacing(10);
    QLabel* signLabel = nullptr;
    switch (sign()) {
    case Sign::campaign:
        signLabel = iconLabel(QStringLiteral(":/icons/campaign.svg"), QSize(32, 32), QStringLiteral("noticeSign"), row);
        break;
    case Sign::link:
        signLabel = iconLabel(QStringLiteral(":/icons/link.svg"), QSize(32, 32), QStringLiteral("noticeSign"), row);
        break;
    case Sign::thumbnail:
        // No tap of its own: a tap on it is a tap on the row.
        signLabel = pictureLabel(QSize(32, 32), 32);
        signLabel->setObjectName(QStringLiteral("noticeSign"));
        break;
    }
    // Without this the sign would be the widget under the mouse; now the row receives the tap
    // directly. The owner line below does the same.
    signLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(signLabel, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("noticeText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(vopaFont(14));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, textColor());
    text->setPalette(pal);
    // At most two lines, the second cut with an ellipsis.
    const int textWidth = std::max(40, int(m_noticeWidth) - 12 - 8 - 32 - 10 - 32 - 20);
    const QFontMetrics fm(text->font());
    QString shown = shownText();
    {
        QTextLayout layout(shown, text->font());
        layout.beginLayout();
        int lines = 0;
        int cut = -1;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides where this line ends, and so where the next createLine() starts.
            line.setLineWidth(textWidth);
            if (++lines == 2) {
                // The loop needs only the start of the second line. If that is character 30, the
                // first 30 characters stay as they are and all the rest is elided as a single
                // line. A text that fits on one line leaves `cut` at -1 and is shown whole.
                cut = line.textStart();
                break;
            }
        }
        layout.endLayout();
        if (cut >= 0)
            shown = shown.left(cut) + fm.elidedText(shown.mid(cut), Qt::ElideRight, textWidth);
    }
    // Isolated only after the cut, so the ellipsis cannot remove anything the isolation adds.
    text->setText(vopaIsolated(shown));
    text->setFixedWidth(textWidth);
    text->setMaximumHeight(fm.lineSpacing() * 2 + 2);
    text->installEventFilter(this);
    column->addWidget(text);
    if (m_isExpanded) {
        auto* owner = new QLabel(row);
        owner->setObjectName(QStringLiteral("noticeOwner"));
        owner->setTextFormat(Qt::PlainText);
        owner->setFont(vopaFont(11));
        owner->setStyleSheet(QStringLiteral("color: grey;"));
        owner->setText(QFontMetrics(owner->font()).elidedText(ownerLine(true), Qt::ElideRight, textWidth));
        owner->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(owner);
    }
    h->addLayout(column, 1);
    QLabel* expand = iconLabel(m_isExpanded ? QStringLiteral(":/icons/expand_less.svg")
                                            : QStringLiteral(":/icons/expand_more.svg"),
                               QSize(32, 32), QStringLiteral("noticeExpand"), row);
    expand->setCursor(Qt::PointingHandCursor);
    expand->installEventFilter(this);
    h->addWidget(expand, 0, Qt::AlignVCenter);
    return row;
}

QWidget* VopaNoticeArticleItem::buildFunctions() {
    auto* row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("noticeFunctions"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // At a notice width of 400 each entry is 192 wide, and the stretch between them takes the
    // remaining 16.
    const int w = std::max(1, int(m_noticeWidth / 2 - 8));
    // `key` selects the localized label, while `name` is what eventFilter() matches, so the two
    // change independently.
    auto entry = [&](const QString& key, const QString& name) {
        auto* l = new QLabel(getLocalizedLabel(key), row);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(w, 36);
        l->setFont(vopaFont(13));
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        h->addWidget(l);
    };
    entry(QStringLiteral("do_not_open_again"), QStringLiteral("noticeDoNotOpenAgain"));
    h->addStretch();
    entry(QStringLiteral("fold"), QStringLiteral("noticeFold"));
    return row;
}

QLabel* VopaNoticeArticleItem::pictureLabel(QSize size, int spinner) {
    auto* l = new QLabel(m_body ? m_body : this);
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    showPicture(l, size, spinner);
    return l;
}

// While the lookup runs, the label gets the ring and a loadPicture() of its own, which calls back
// here once m_cacheDone is set. That second call therefore never starts another wait.
void VopaNoticeArticleItem::showPicture(QLabel* label, QSize size, int spinner) {
    if (!m_cacheDone) {
        vopaShowNoticeSpinner(label, spinner);
        vopaSignalDetach(loadPicture(label, size), "VopaNoticeArticleItem picture", zorvDebugPrint);
        return;
    }
    if (m_cacheFailed) {
        vopaShowNoticeError(label);
        return;
    }
    // An empty path, from a refused address or a lookup without a result, leads to the default
    // picture.
    vopaShowNoticePicture(label, size, m_cachedFile ? m_cachedFile->path : QString(), m_isGIF);
}

// Looks at the flag every 30 ms. Both the banner and the label can be deleted during a sleep, the
// label by any rebuild, so both are held as QPointer and checked again before use.
QCoro::Task<void> VopaNoticeArticleItem::loadPicture(QPointer<QLabel> label, QSize size) {
    QPointer<VopaNoticeArticleItem> self(this);
    while (self && !self->m_cacheDone)
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    if (!self || !label)
        co_return;
    // The ring size no longer matters here, because the lookup is done.
    showPicture(label, size, 0);
}

// `url` is taken by value so that the coroutine keeps its own copy across the suspension. After
// the wait the banner may be gone, and no member may be touched until `self` has been checked.
QCoro::Task<void> VopaNoticeArticleItem::_initializeCache(QString url) {
    QPointer<VopaNoticeArticleItem> self(this);
    zorvDebugPrint(QStringLiteral("_initializeCache(_VopaNotificationArticleItemState)"));
    if (!m_cachedFilePath) {
        // Only web addresses go to the cache; anything else shows the default picture.
        if (vopaIsWebImageAddress(url)) {
            const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(url);
            if (!self)
                co_return;
            if (file) {
                m_cachedFilePath = file->path;
                m_cachedFile = file;
            }
        }
    } else if (QFileInfo::exists(*m_cachedFilePath)) {
        m_cachedFile = VopaCachedFile{url, *m_cachedFilePath};
    } else {
        m_cachedFilePath.reset();
    }
    // Set last, after the file is stored, and also when nothing was found: the waiting pictures
    // end their ring on this flag alone.
    m_cacheDone = true;
}

void VopaNoticeArticleItem::storeFolded(bool folded) {
    // Without preferences the folding still changes on screen but is not stored.
    if (VOPA_INTERFACE_INSTANCE.preferences)
        setVopaPreferBool(QStringLiteral("notice_visible"), m_groupcode, m_roomcode, folded);
}

void VopaNoticeArticleItem::tapText() {
    // The action decides here, not m_link: a notice without a link still runs onTapLink when the
    // caller gave one.
    if (m_onTapLink)
        m_onTapLink();
    else
        tapRow();
}

void VopaNoticeArticleItem::tapRow() {
    if (m_onTap)
        m_onTap();
}

void VopaNoticeArticleItem::tapExpand() {
    // Expansion is not stored, and folding leaves it alone, so a banner folded from the expanded
    // view unfolds to the expanded view.
    m_isExpanded = !m_isExpanded;
    rebuild();
}

void VopaNoticeArticleItem::tapLargeImage() {
    // With a link, the large picture acts like the row, and onTapImage is not called.
    if (!m_link.isEmpty())
        tapRow();
    else if (m_onTapImage)
        m_onTapImage();
}

void VopaNoticeArticleItem::tapDoNotOpenAgain() {
    // Only the caller is told; the banner neither hides itself nor stores anything here.
    if (m_onDoNotOpenAgain)
        m_onDoNotOpenAgain();
}

void VopaNoticeArticleItem::tapFold() {
    storeFolded(!m_isFolded);
    m_isFolded = !m_isFolded;
    rebuild();
}

void VopaNoticeArticleItem::tapFolded() {
    // Sets the state instead of toggling it, so two quick taps queued on the icon still end
    // unfolded.
    storeFolded(false);
    m_isFolded = false;
    rebuild();
}

bool VopaNoticeArticleItem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    // These names must match the ones given in the build methods. A child renamed there falls
    // through to `return false` and its tap does nothing here.
    const QString name = watched->objectName();
    // The handlers rebuild the banner: run them once the event is done with the pressed widget.
    std::function<void()> run;
    if (name == QLatin1String("noticeText"))
        run = [this] { tapText(); };
    else if (name == QLatin1String("noticeMainRow"))
        run = [this] { tapRow(); };
    else if (name == QLatin1String("noticeExpand"))
        run = [this] { tapExpand(); };
    else if (name == QLatin1String("noticeImage"))
        run = [this] { tapLargeImage(); };
    else if (name == QLatin1String("noticeDoNotOpenAgain"))
        run = [this] { tapDoNotOpenAgain(); };
    else if (name == QLatin1String("noticeFold"))
        run = [this] { tapFold(); };
    else if (name == QLatin1String("noticeFolded"))
        run = [this] { tapFolded(); };
    if (!run)
        return false;
    // With the banner as context, a queued tap is dropped if the banner is deleted first.
    QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    // Swallows the release. Otherwise a tap on the text or the expand icon would travel on to the
    // row and run tapRow() as well.
    return true;
}
