/*
 * Keeps a stack of pages in a stacked widget, where the index is the depth and the last widget is
 * the page on show. Changes end in showPage, which makes a page current and then emits
 * pagesChanged. Pages taken off are deleted later, so a page can close itself from its own
 * handler.
 */
#include "views/shopping/shop_navigator.h"

void VopaPageNavigator::showPage(QWidget* page) {
    setCurrentWidget(page);
    emit pagesChanged();
}

void VopaPageNavigator::push(QWidget* page) {
    addWidget(page);
    showPage(page);
}

void VopaPageNavigator::replace(QWidget* page) {
    QWidget* old = top();
    addWidget(page);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    showPage(page);
}

void VopaPageNavigator::clearAndShow(QWidget* page) {
    const QList<QWidget*> old = pages();
    addWidget(page);
    for (QWidget* w : old) {
        removeWidget(w);
        w->deleteLater();
    }
    showPage(page);
}

bool VopaPageNavigator::pop() {
    if (count() < 2)
        return false;
    QWidget* old = top();
    removeWidget(old);
    old->deleteLater();
    showPage(widget(count() - 1));
    return true;
}

void VopaPageNavigator::popUntil(QWidget* page) {
    if (indexOf(page) < 0)
        return;
    // The check above guarantees that this loop meets `page` before the stack runs empty.
    while (top() != page) {
        QWidget* old = top();
        removeWidget(old);
        old->deleteLater();
    }
    showPage(page);
}

QList<QWidget*> VopaPageNavigator::pages() const {
    QList<QWidget*> out;
    for (int i = 0; i < count(); ++i)
        out.append(widget(i));
    return out;
}

QWidget* VopaPageNavigator::top() const { return count() ? widget(count() - 1) : nullptr; }

VopaPageNavigator* VopaPageNavigator::of(const QWidget* page) {
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* n = qobject_cast<VopaPageNavigator*>(w))
            return n;
    return nullptr;
}
