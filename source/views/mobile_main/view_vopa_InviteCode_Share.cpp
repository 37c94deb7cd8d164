/*
 * Builds the page that presents an invitation code as a card and lets the user save or share that
 * card as a PNG. The constructor lays out the page and connects the two buttons, each of which
 * starts a detached coroutine. Both coroutines render the card through captureCard(), write the
 * bytes with writeBytes() and hand the result to the platform: a file dialog on desktop or the
 * gallery elsewhere for saving, and the share call for sharing. Each has its own busy flag against
 * a second tap, and failures end in report().
 */
#include "views/mobile_main/view_vopa_InviteCode_Share.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_media.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_gallery.h"
#include "platform/vopa_settings.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// The wording depends on the type of the inviting user. Types "2" and "3" also name the group,
// type "1" names only the user, and an unknown type gets a general sentence without any names.
QString getHelpComment(const GroupMain& group, const User& user) {
    const QString& name = user.userName;
    if (user.userType == QLatin1String("1"))
        return QStringLiteral("가족으로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 ") + name +
               QStringLiteral(" 님의 프로필에 표시됩니다.");
    if (user.userType == QLatin1String("2"))
        return QStringLiteral("보호자로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 ") + group.groupName +
               QStringLiteral(" 선생님이 ") + name + QStringLiteral(" 님의 프로필을 올려보기로 확인할 수 있습니다.");
    if (user.userType == QLatin1String("3"))
        return QStringLiteral("가족으로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 ") + group.groupName +
               QStringLiteral(" 선생님이 ") + name + QStringLiteral(" 님의 프로필을 올려보기로 확인할 수 있습니다.");
    return QStringLiteral("등록할 사용자에게 초대코드를 전달해주세요...");
}

// Type "3" and every unknown type share the last sentence, so this text always names both the
// group and the inviter.
QString getHelpCommentInCard(const GroupMain& group, const User& user) {
    if (user.userType == QLatin1String("1"))
        return group.groupName + QStringLiteral("에서 ") + user.userName + QStringLiteral(" 님이 가족로 초대했습니다.");
    if (user.userType == QLatin1String("2"))
        return group.groupName + QStringLiteral("에서 ") + user.userName + QStringLiteral(" 님이 보호자로 초대했습니다.");
    return group.groupName + QStringLiteral("에서 ") + user.userName + QStringLiteral(" 님이 가족으로 초대했습니다.");
}

// The home addresses are read from the settings at the time of the call, so a changed setting
// shows up in the next share without rebuilding the page.
QString vopaInviteShareText(const GroupMain& group, const InviteCode& invitation, const User& user) {
    const VopaSettings& s = VopaSettings::instance();
    return QStringLiteral("학교 공동체 메신저 플랫폼 '보파'\n") + user.userName + QStringLiteral(" 님이 ") + group.groupName +
           QStringLiteral("에 초대하였습니다.\n 초대코드:") + invitation.invitationcode + QStringLiteral("\n홈페이지: ") +
           s.homeUrl + QStringLiteral(" 또는 ") + s.homeUrl2 + QStringLiteral(" 을 이용주세요.") +
           QStringLiteral("\n감사합니다.");
}

QString vopaAddressWithoutScheme(const QString& url) {
    const qsizetype at = url.indexOf(QStringLiteral("://"));
    return at < 0 ? url : url.mid(at + 3);
}

namespace {

// The card's soft shadow, painted by its frame so that a capture of the card holds the card alone.
class ShadowFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The inset of 12 matches the margins of the frame's layout, so this rectangle is where
        // the card sits. Change both together.
        const QRectF inner = rect().adjusted(12, 12, -12, -12);
        // Ten nearly transparent shapes are laid over each other, each 1 pixel wider per side and
        // 3 pixels lower than the card. Near the card they all overlap and look darkest; at the
        // rim only the last one remains, which gives the soft edge. The radius grows with i so
        // that the corners stay parallel to the card's radius of 16.
        for (int i = 1; i <= 10; ++i) {
            QPainterPath path;
            path.addRoundedRect(inner.adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
            p.fillPath(path, QColor(0, 0, 0, 4));
        }
    }
};

// The white rounded card.
class CardFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corners outside the rounded path are left unpainted, which keeps them transparent in
        // the captured image.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, Qt::white);
    }
};

// The button shows only an icon, so the accessible name is what a screen reader has to announce.
QToolButton* actionButton(const QString& objectName, const QString& icon, const QString& accessible, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(vopaTintedSvg(icon, QColor(0x33, 0x33, 0x33), QSize(32, 32), 2.0)));
    b->setIconSize(QSize(32, 32));
    return b;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). Returning early
// after a failed or short write therefore leaves an existing file at the path as it was.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

InviteCode_Share::InviteCode_Share(GroupMain group, InviteCode invitation, User user, InviteCodeSharePlatform platform,
                                   QWidget* parent)
    : QWidget(parent), m_group(std::move(group)), m_invitation(std::move(invitation)), m_user(std::move(user)),
      m_platform(platform) {
    setObjectName(QStringLiteral("InviteCode_Share"));
    m_helpComment = getHelpComment(m_group, m_user);
    m_cardComment = getHelpCommentInCard(m_group, m_user);
    // The palette colour set below is painted only because the widget fills its own background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF6, 0xF7, 0xF9));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(removedAppbar(this));
    VopaNavigationBarOptions options;
    // The guarded pointer turns null when the page is destroyed, so a close event arriving later
    // does nothing.
    QPointer<InviteCode_Share> self(this);
    options.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    column->addWidget(new VopaNavigationBar(VopaAppBarType::setting,
                                            getLocalizedLabel(QStringLiteral("share_invitation_code")), options, this));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 12, 20, 20);
    body->setSpacing(8);
    auto* help = new QLabel(m_helpComment, this);
    help->setObjectName(QStringLiteral("inviteHelpComment"));
    help->setWordWrap(true);
    help->setFont(vopaFont(13));
    help->setStyleSheet(QStringLiteral("color:#808080;"));
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(help);

    auto* frame = new ShadowFrame(this);
    auto* frameLayout = new QVBoxLayout(frame);
    // These margins leave the room in which ShadowFrame paints the shadow around the card.
    frameLayout->setContentsMargins(12, 12, 12, 12);
    m_card = new CardFace(frame);
    m_card->setObjectName(QStringLiteral("inviteCard"));
    // The fixed width also sets the width of the exported image: 320 pixels at ratio 1.0 for
    // saving, 1280 at 4.0 for sharing. The height follows from the content.
    m_card->setFixedWidth(320);
    auto* cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(20, 20, 20, 18);
    cardColumn->setSpacing(10);
    auto* picture = new QLabel(m_card);
    // The picture is fitted into 200 by 112 with its proportions kept, so one side may come out
    // smaller.
    picture->setPixmap(VopaDefault::school_default().scaled(QSize(200, 112), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(picture);
    auto* code = new QLabel(m_invitation.invitationcode, m_card);
    code->setObjectName(QStringLiteral("inviteCardCode"));
    QFont big = vopaFont(34, 800);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    code->setFont(big);
    code->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(code);
    auto* comment = new QLabel(m_cardComment, m_card);
    comment->setObjectName(QStringLiteral("inviteCardComment"));
    comment->setWordWrap(true);
    comment->setFont(vopaFont(12, 700));
    comment->setStyleSheet(QStringLiteral("color:#707070;"));
    comment->setAlignment(Qt::AlignRight);
    cardColumn->addWidget(comment);
    auto* tag = new QLabel(QStringLiteral("학교공동체를 위한 메신저 플랫폼 '보파'\n") +
                               vopaAddressWithoutScheme(VopaSettings::instance().homeUrl),
                           m_card);
    tag->setObjectName(QStringLiteral("inviteCardTag"));
    tag->setFont(vopaFont(11));
    tag->setStyleSheet(QStringLiteral("color:#9a9a9a;"));
    tag->setAlignment(Qt::AlignRight);
    cardColumn->addWidget(tag);
    frameLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    body->addWidget(frame, 0, Qt::AlignHCenter);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    QToolButton* share = actionButton(QStringLiteral("inviteShare"), QStringLiteral(":/icons/upload_outline.svg"),
                                      QStringLiteral("share"), this);
    QToolButton* save = actionButton(QStringLiteral("inviteSave"), QStringLiteral(":/icons/file_download_outline.svg"),
                                     QStringLiteral("save"), this);
    actions->addWidget(share);
    actions->addSpacing(40);
    actions->addWidget(save);
    actions->addStretch(1);
    body->addLayout(actions);
    body->addStretch(1);
    column->addLayout(body, 1);
    // A click handler cannot await, so the coroutine is detached. With `this` as the context, the
    // connection ends together with the page.
    connect(share, &QToolButton::clicked, this,
            [this] { vopaSignalDetach(shareInviteCode(), "invite card share", zorvDebugPrint); });
    connect(save, &QToolButton::clicked, this,
            [this] { vopaSignalDetach(saveInviteCode(), "invite card save", zorvDebugPrint); });
}

// Renders the card into PNG bytes, with `ratio` image pixels per widget pixel. Returns nothing if
// the size comes out empty, the image cannot be allocated or the encoding fails; callers must
// check before using the bytes.
std::optional<QByteArray> InviteCode_Share::captureCard(double ratio) const {
    m_card->ensurePolished();
    // A card that has no size yet is given one here, since an empty size would end in no image.
    if (m_card->size().isEmpty())
        m_card->adjustSize();
    const QSize pixels = (QSizeF(m_card->size()) * ratio).toSize();
    if (pixels.isEmpty())
        return std::nullopt;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Must be set before painting: the painter then works in widget units, and the card fills the
    // whole enlarged image instead of its top left corner.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is cleared first; the card's corners are never
    // painted over and would show them.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is encoded, so that all drawing is finished
        // by then.
        QPainter painter(&image);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // rounded corners. The shadow is absent because the parent frame paints it.
        m_card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// Name "A" and code "123" give "초대코드_A_123.png" before the name goes through component(), with
// "초대코드.png" passed as the fallback.
QString InviteCode_Share::saveFileName() const {
    return vopa_safe_name::component(QStringLiteral("초대코드_") + m_invitation.invitationname + QLatin1Char('_') +
                                         m_invitation.invitationcode + QStringLiteral(".png"),
                                     QStringLiteral("초대코드.png"));
}

// Logs the text, emits failed() and opens an alert without waiting for it. The callers clear their
// busy flag first, so the action can be tried again while the alert is still open.
void InviteCode_Share::report(const QString& text) {
    zorvDebugPrint(text, QStringLiteral("InviteCode_Share:"));
    emit failed(text);
    vopaSignalDetach(vopaShowAlert(this, QString(), text, {getLocalizedLabel(QStringLiteral("ok"))}), "invite card failure",
                     zorvDebugPrint);
}

// The card is captured before the first await, so the file shows the card as it was at the tap.
// Each await is followed by a check of `self`, because the page may have been closed in the
// meantime and its members must not be touched then.
QCoro::Task<void> InviteCode_Share::saveInviteCode() {
    QPointer<InviteCode_Share> self(this);
    if (m_saveBusy)
        co_return;
    m_saveBusy = true;
    const std::optional<QByteArray> png = captureCard(1.0);
    if (!png) {
        m_saveBusy = false;
        report(QStringLiteral("초대코드 이미지를 만들지 못했습니다."));
        co_return;
    }
    QString failure;
    if (m_platform.desktop) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const std::optional<QString> chosen =
            co_await VopaFileHost::instance().askSavePath(QStringLiteral("Please select an output file:"), saveFileName(), folder);
        if (!self)
            co_return;
        // A cancelled dialog gives no path, which is not a failure: nothing is written and no
        // alert appears.
        if (chosen && !chosen->isEmpty() && !writeBytes(normalizeNFD2NFC(*chosen), *png))
            failure = QStringLiteral("초대코드 이미지를 저장하지 못했습니다.");
    } else {
        // Off the desktop the image first goes to the temporary folder, because the gallery call
        // takes a file path. An empty path counts as a failure just like a failed write.
        const QString path = vopa_safe_name::pathInside(QDir::tempPath(), saveFileName());
        if (path.isEmpty() || !writeBytes(path, *png)) {
            failure = QStringLiteral("초대코드 이미지를 저장하지 못했습니다.");
        } else {
            // The local time down to the second goes into the name, so saves in different seconds
            // get different names.
            const QString name = QStringLiteral("보파[ZORV]_") +
                                 VopaClock::instance().now().toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            const bool stored = co_await VopaGallery::instance().saveFile(path, name);
            if (!self)
                co_return;
            zorvDebugPrint(stored ? QStringLiteral("stored") : QStringLiteral("not stored"),
                           QStringLiteral("InviteCode_Share gallery:"));
            if (!stored)
                failure = QStringLiteral("초대코드 이미지를 앨범에 저장하지 못했습니다.");
        }
    }
    m_saveBusy = false;
    if (!failure.isEmpty())
        report(failure);
}

// Nothing is awaited here, so no guard for a destroyed page is needed; adding a co_await would
// call for the same `self` check as in saveInviteCode().
QCoro::Task<void> InviteCode_Share::shareInviteCode() {
    if (m_shareBusy)
        co_return;
    m_shareBusy = true;
    const std::optional<QByteArray> png = captureCard(4.0);
    // The name depends only on the invitation, so sharing the same one again replaces the earlier
    // temporary file.
    const QString path = vopa_safe_name::pathInside(QDir::tempPath(), QStringLiteral("temp_InviteCode_") +
                                                                          m_invitation.invitationname + QLatin1Char('_') +
                                                                          m_invitation.invitationcode + QStringLiteral(".png"));
    QString failure;
    // The order of the chain matters: *png is read only after the empty case is ruled out, and the
    // file is shared only once it has been written. The first failing step decides the message.
    if (!png)
        failure = QStringLiteral("초대코드 이미지를 만들지 못했습니다.");
    else if (path.isEmpty() || !writeBytes(path, *png))
        failure = QStringLiteral("초대코드 이미지를 저장하지 못했습니다.");
    else if (!VopaFileHost::instance().shareFile(path, getMimeType(path), QStringLiteral("보파 초대장"),
                                                 vopaInviteShareText(m_group, m_invitation, m_user)))
        failure = QStringLiteral("초대코드를 공유하지 못했습니다.");
    m_shareBusy = false;
    if (!failure.isEmpty())
        report(failure);
    co_return;
}
