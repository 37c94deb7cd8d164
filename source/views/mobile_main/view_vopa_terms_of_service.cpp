/*
 * Builds a legal page with a title bar above a stack, whose waiting view gives way to a text view
 * once the HTML arrives. The constructor lays out the widgets and then starts a coroutine, whose
 * result comes back through a callback to showContent, which keeps the text and switches the
 * stack. The page may be destroyed during the fetch, so the coroutine and the callback hold it
 * through QPointer.
 */
#include "views/mobile_main/view_vopa_terms_of_service.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_ui.h"
#include "simplelogin_service/vopa_terms_content.h"
#include "views/SocialLogin/vopa_account_page_bar.h"

#include <QPointer>
#include <functional>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// Shows the fetched HTML without loading anything it refers to and without following links.
class TermsBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QCoro::Task<void> fetch(QPointer<VopaTermsPageBase> page, bool privacy, std::function<void(const QString&)> done) {
    const QString html = co_await vopa_terms_content::load(privacy ? vopa_terms_content::Page::privacy : vopa_terms_content::Page::provision);
    if (page)
        done(html);
}
} // namespace

VopaTermsPageBase::VopaTermsPageBase(bool privacy, QWidget* parent) : QWidget(parent) {
    setObjectName(privacy ? QStringLiteral("TermsOfServicePage2") : QStringLiteral("TermsOfServicePage"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    const QFont titleStyle = vopaFont(20, QFont::Bold);
    col->addWidget(new VopaAccountPageBar(QString(), this, {}, VopaAppBarType::exit, titleStyle));
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(whileProcessing(true, m_stack));
    m_text = new TermsBrowser(m_stack);
    m_text->setObjectName(QStringLiteral("terms_text"));
    m_text->setOpenLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(16);
    // The default style sheet applies only to HTML set after it, so it has to be in place before
    // showContent calls setHtml.
    m_text->document()->setDefaultStyleSheet(QStringLiteral("body{color:#505050;}"));
    m_stack->addWidget(m_text);
    col->addWidget(m_stack, 1);
    QPointer<VopaTermsPageBase> self(this);
    QCoro::Task<void> t = fetch(self, privacy, [self](const QString& html) {
        if (self)
            self->showContent(html);
    });
    // A QCoro task starts at once and keeps running after its Task object is destroyed, so the
    // fetch outlives this constructor.
    Q_UNUSED(t);
}

void VopaTermsPageBase::showContent(const QString& html) {
    m_content = html;
    m_loading = false;
    m_text->setHtml(html);
    m_stack->setCurrentWidget(m_text);
}
