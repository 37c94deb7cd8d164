/*
 * Assembles a page whose navigation bar stays in place while the text and the cards scroll below
 * it. Widgets are tied together by Qt parents, so deleting the returned page frees them all.
 */
#include "schedule_service/widgets/vopaScheduleCardList.h"

#include "library_widgets/lib_vopa_colors.h"
#include "schedule_service/widgets/vopaScheduleItem.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QWidget* vopaScheduleCardsPage(const QString& objectName, const QString& title, const QString& text,
                               VopaAppBarType kind, const QList<VopaSchedulePtr>& schedules, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new VopaNavigationBar(VopaAppBarType::arrow, title, {}, page));
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("scheduleCardList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 24);
    column->setSpacing(6);
    auto* summary = new QLabel(text, body);
    summary->setObjectName(QStringLiteral("scheduleCardListText"));
    summary->setWordWrap(true);
    summary->setFont(vopaFont(13));
    column->addWidget(summary);
    // The page serves as each card's context; the selection callback is empty, the bounce is on,
    // highlight and selected are off. Entries must not be null, since the past flag is read from
    // each one here.
    for (const VopaSchedulePtr& s : schedules)
        column->addWidget(new VopaScheduleItem(page, s, kind, {}, true, false, false, s->checkPastSchedule(), body));
    // Takes up spare height, so a few cards stay at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return page;
}
