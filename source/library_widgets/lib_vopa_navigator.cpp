#include "library_widgets/lib_vopa_navigator.h"

#include "library_widgets/lib_vopa_general_dialog.h"

#include <QCoroFuture>

#include <QFuture>
#include <QPromise>

#include <memory>

VopaNavigator::VopaNavigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("vopaNavigator"));
}

void VopaNavigator::push(QWidget* page) {
    if (!page)
        return;
    addWidget(page);
    setCurrentWidget(page);
}

void VopaNavigator::replaceAll(QWidget* page) {
    const QList<QWidget*> old = pages();
    push(page);
    for (QWidget* w : old) {
        removeWidget(w);
        emit pageClosed(w);
        w->deleteLater();
    }
}

bool VopaNavigator::closePage(QWidget* page) {
    const int at = indexOf(page);
    if (at < 0)
        return false;
    for (int i = count() - 1; i >= at; --i) {
        QWidget* w = widget(i);
        removeWidget(w);
        emit pageClosed(w);
        w->deleteLater();
    }
    if (count() > 0)
        setCurrentIndex(count() - 1);
    return true;
}

bool VopaNavigator::pop() {
    if (count() < 2)
        return false;
    return closePage(widget(count() - 1));
}

QWidget* VopaNavigator::topPage() const { return count() ? widget(count() - 1) : nullptr; }

QList<QWidget*> VopaNavigator::pages() const {
    QList<QWidget*> out;
    for (int i = 0; i < count(); ++i)
        out << widget(i);
    return out;
}

QCoro::Task<void> VopaNavigator::waitClosed(QPointer<QWidget> page) {
    VopaNavigator* nav = page ? of(page) : nullptr;
    if (!nav || nav->indexOf(page) < 0)
        co_return;
    // A wait on the signal itself lives in this frame, and closing several pages at once queues one
    // wake-up per page: the later ones would reach the frame after it has gone. The connections own
    // a promise instead, and a wake-up after the first finds it finished. Both connections go with
    // the page, and a promise dropped unfinished ends the wait as well.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    const auto finish = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    QWidget* watched = page.data();
    connect(nav, &VopaNavigator::pageClosed, watched, [finish, watched](QWidget* gone) {
        if (gone == watched)
            finish();
    });
    connect(watched, &QObject::destroyed, nav, finish);
    promise.reset();
    co_await closed;
}

VopaNavigator* VopaNavigator::of(QWidget* widget, QWidget** page) {
    QWidget* child = widget;
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; child = w, w = w->parentWidget()) {
        if (auto* nav = qobject_cast<VopaNavigator*>(w)) {
            if (nav->indexOf(child) >= 0) {
                if (page)
                    *page = child;
                return nav;
            }
        }
    }
    return nullptr;
}


void vopaCloseCurrentPage(QWidget* widget) {
    if (!widget)
        return;
    QWidget* page = nullptr;
    VopaNavigator* nav = VopaNavigator::of(widget, &page);
    // A dialog over the window is the nearer page unless the stack lies inside it.
    if (VopaGeneralDialog* dialog = VopaGeneralDialog::of(widget); dialog && (!nav || dialog->isAncestorOf(nav))) {
        dialog->closeDialog();
        return;
    }
    if (nav) {
        // The first page of a stack is the window's root: it stays.
        if (nav->depth() > 1)
            nav->closePage(page);
        return;
    }
    if (QWidget* w = widget->window(); w && w != widget)
        w->close();
}
