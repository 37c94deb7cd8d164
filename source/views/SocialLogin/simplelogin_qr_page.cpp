/*
 * Shows a sign-in request as a QR code and keeps it in step with its controller. The panel owns
 * the controller, which holds the request, its texts and its timers; each change it signals leads
 * to a full redraw in refresh(). Tapping the code asks for a new request, and a finished sign-in
 * moves on to the group list. The page around the panel adds the bar, the scroll area and the
 * progress cover, and passes its own width down so that the guide box can follow it.
 */
#include "views/SocialLogin/simplelogin_qr_page.h"

#include "lib_data/vopa_localization.h"
#include "simplelogin_service/simplelogin_qr_controller.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qrencode.h>

// Version 0 lets the library pick the smallest code that holds the text, at error correction level
// M, with the case of letters kept. The image adds a quiet zone of 4 modules on each side, which
// scanners need: a code 21 modules wide gives a 29 x 29 image, with its first module at (4, 4).
QImage vopaQrImage(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QRcode* code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int w = code->width;
    QImage img(w + 8, w + 8, QImage::Format_Mono);
    img.fill(0);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    // The library stores one byte per module, row by row. Only the lowest bit tells dark from
    // light; the others describe the module's role, so they are masked off.
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            if (code->data[y * w + x] & 1)
                img.setPixel(x + 4, y + 4, 1);
    // The encoder hands its result to the caller, who must free it with the library's own
    // function.
    QRcode_free(code);
    return img;
}

namespace {
// Gives a plain widget a tap action. The filter is a child of its target, so it is deleted with it
// and callers need not keep the pointer.
class TapFilter : public QObject {
public:
    TapFilter(QWidget* target, std::function<void()> tap) : QObject(target), m_tap(std::move(tap)) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_tap();
        // The event is only observed, so the target still handles it as usual.
        return false;
    }

private:
    std::function<void()> m_tap;
};
} // namespace

SimpleLoginQRWidget::SimpleLoginQRWidget(QWidget* parent) : QWidget(parent), m_controller(new SimpleLoginQRController(this)) {
    setObjectName(QStringLiteral("SimpleLoginQRWidget"));
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignHCenter);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("qr_error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(QStringLiteral("color:#C62828;font-size:12pt;"));
    col->addWidget(m_error);

    m_content = new QWidget(this);
    auto* c = new QVBoxLayout(m_content);
    c->setAlignment(Qt::AlignHCenter);
    c->setSpacing(16);
    c->addStretch(1);
    auto* heading = new QLabel(QStringLiteral("QR을 모바일에서 스캔하세요."), m_content);
    heading->setObjectName(QStringLiteral("qr_heading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size:15pt;font-weight:bold;"));
    c->addWidget(heading);
    m_code = new QLabel(m_content);
    m_code->setObjectName(QStringLiteral("qr_code"));
    m_code->setAccessibleName(QStringLiteral("QR 코드"));
    m_code->setFixedSize(232, 232);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setStyleSheet(QStringLiteral("background:white;border-radius:12px;"));
    m_code->setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(m_code);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    m_code->setGraphicsEffect(shadow);
    c->addWidget(m_code, 0, Qt::AlignHCenter);
    m_status = new QLabel(m_content);
    m_status->setObjectName(QStringLiteral("qr_status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("font-size:14pt;color:#333;"));
    c->addWidget(m_status);
    c->addSpacing(10);
    QWidget* guide = nullptr;
    QVBoxLayout* g = vopaHelloGuidePanel(QStringLiteral("qr_guide"), m_content, &guide);
    m_guide = guide;
    // No window width is known yet, so the box starts at its least width: 0 * 0.85 - 40 is below
    // 200. The page's first resize sets the real one.
    followWindowWidth(0);
    auto* text = new QLabel(QStringLiteral("모바일 보파 앱의 최신 버전이 필요합니다.\n사용 중인 앱의 버전을 확인해주세요.\n\n - QR 모바일 로그인 "
                                           "기능은 버전 1.0.44 이상부터 지원됩니다."),
                            guide);
    text->setObjectName(QStringLiteral("qr_guide_text"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size:12pt;"));
    g->addWidget(text);
    c->addWidget(guide, 0, Qt::AlignHCenter);
    c->addStretch(1);
    col->addWidget(m_content);

    new TapFilter(m_code, [this] {
        QCoro::Task<void> t = m_controller->renew();
        Q_UNUSED(t);
    });
    // Connected before the first request is sent, so a change signalled early still reaches the
    // screen.
    connect(m_controller, &SimpleLoginQRController::changed, this, &SimpleLoginQRWidget::refresh);
    // Showing the group list closes the navigator's pages, which can include the one holding this
    // panel, so the handler captures nothing of it.
    connect(m_controller, &SimpleLoginQRController::signedIn, this, [] { VopaAccountNavigator::instance().showGroupList(); });
    refresh();
    QCoro::Task<void> t = m_controller->requestLogin();
    Q_UNUSED(t);
    m_controller->_startTimer();
}

// The controller is a child and is deleted only later, by the base class destructor, so it is
// still alive here to be closed.
SimpleLoginQRWidget::~SimpleLoginQRWidget() { m_controller->close(); }

// A 400 wide window gives 340 - 40 = 300. A 250 wide one would give 172 and is held at 200.
void SimpleLoginQRWidget::followWindowWidth(int windowWidth) {
    // Held, not only bounded: the centred column gives an aligned box no more than its size hint, so a
    // most width alone leaves the box as narrow as its text wants. The page sets it again on every
    // resize, so a narrower window shrinks it as well.
    const int width = std::max(int(windowWidth * 0.85) - 40, 200);
    m_guide->setFixedWidth(width);
    // The column gives the box only its size hint's height, which is measured for a wider box; a
    // narrow window wraps the guide onto more lines, and the box grows with them.
    m_guide->ensurePolished();
    // The total height includes the layout's margins. Each call replaces the earlier minimum, so
    // the box may become lower again once the window widens.
    if (QLayout* l = m_guide->layout(); l && l->hasHeightForWidth())
        m_guide->setMinimumHeight(l->totalHeightForWidth(width));
}

void SimpleLoginQRPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page fills the window.
    m_panel->followWindowWidth(width());
}

// Without a QR text the whole content is hidden, but the error line is still updated, since it
// lies outside m_content and may be all there is to show.
void SimpleLoginQRWidget::refresh() {
    const std::optional<QString> qr = m_controller->qrText();
    m_content->setVisible(qr.has_value());
    m_error->setText(m_controller->errorText());
    m_error->setVisible(!m_controller->errorText().isEmpty());
    m_status->setText(m_controller->statusText());
    if (!qr)
        return;
    // Half opacity once the request expired.
    const bool expired = !m_controller->requestId().has_value();
    m_code->setProperty("expired", expired);
    // 216 in the 232 wide label leaves 8 free on each side. The fast transformation takes the
    // nearest pixel and so keeps module edges hard, where smoothing would blur them.
    const QImage code = vopaQrImage(*qr).scaled(216, 216, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPixmap shown(code.size());
    // The white ground makes half opacity fade the dark modules to mid grey instead of letting
    // what lies behind show through.
    shown.fill(Qt::white);
    QPainter p(&shown);
    p.setOpacity(expired ? 0.5 : 1.0);
    p.drawImage(0, 0, code);
    // The painter must let go of the pixmap before it is handed to the label.
    p.end();
    m_code->setPixmap(shown);
}

SimpleLoginQRPage::SimpleLoginQRPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SimpleLoginQRPage"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new VopaAccountPageBar(QStringLiteral("모바일 간편 로그인"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the guide box follows the width
    // Created without a parent because the scroll area takes ownership in setWidget().
    m_panel = new SimpleLoginQRWidget;
    scroll->setWidget(m_panel);
    col->addWidget(scroll, 1);
    // Laid over the finished page with no extra condition, so only a loading sign-in brings it up.
    coverWithProcessingView(this);
}
