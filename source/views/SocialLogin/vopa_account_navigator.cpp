/*
 * Keeps the ordered list of open account pages and shows each one in the first host available: the
 * given stack, the main window's navigator, or a window of its own. Leaving for the group list or
 * the home first closes all pages, then emits a signal for the owner to act on.
 */
#include "views/SocialLogin/vopa_account_navigator.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"

namespace {
// Not owned: whoever installs a navigator must install nullptr before deleting it.
VopaAccountNavigator* g_installed = nullptr;
}

VopaAccountNavigator& VopaAccountNavigator::instance() {
    static VopaAccountNavigator* fallback = new VopaAccountNavigator();
    return g_installed ? *g_installed : *fallback;
}

void VopaAccountNavigator::install(VopaAccountNavigator* navigator) { g_installed = navigator; }

void VopaAccountNavigator::push(QWidget* page) {
    if (!page)
        return;
    m_pages.removeAll(nullptr);
    m_pages.append(page);
    if (m_stack) {
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
    } else if (navigatorKey) {
        navigatorKey->push(page);
    } else {
        page->show();
    }
}

// Closes from the top down: with pages A, B, C, pop(B) closes C, then B, and leaves A. A page not
// in the list, such as one already closed, changes nothing.
void VopaAccountNavigator::pop(QWidget* page) {
    m_pages.removeAll(nullptr);
    const qsizetype at = m_pages.indexOf(page);
    if (at < 0)
        return;
    while (m_pages.size() > at) {
        QPointer<QWidget> top = m_pages.takeLast();
        if (!top)
            continue;
        // The main window's navigator deletes the pages it closes.
        if (!m_stack && navigatorKey && navigatorKey->closePage(top))
            continue;
        if (m_stack)
            m_stack->removeWidget(top);
        // Reached too when the main navigator did not close the page. Deletion is deferred because
        // pop() is often called from a handler of the page itself.
        top->hide();
        top->deleteLater();
    }
}

QList<QWidget*> VopaAccountNavigator::pages() const {
    QList<QWidget*> out;
    for (const auto& p : m_pages)
        if (p)
            out.append(p);
    return out;
}

void VopaAccountNavigator::showGroupList() {
    m_pages.removeAll(nullptr);
    // Popping the lowest page takes every page above it along.
    if (!m_pages.isEmpty())
        pop(m_pages.first());
    zorvDebugPrint(QStringLiteral("navigation: group list"));
    emit groupListRequested();
}

void VopaAccountNavigator::showHome() {
    m_pages.removeAll(nullptr);
    if (!m_pages.isEmpty())
        pop(m_pages.first());
    emit homeRequested();
}
