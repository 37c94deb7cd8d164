/*
 * Builds the school life page from the values in SchoolLifeViewState and passes taps back to it.
 * The state emits redraw, scheduleRebuild gathers such requests into one timer shot, and rebuild
 * then throws the old page away and makes a new one, so the widgets below hold no lasting data of
 * their own. The timetable is painted by SchoolLifeTimetableGrid, which asks the state for the
 * text of its cells. Work that waits for an answer runs as a detached coroutine, and its lambdas
 * hold a QPointer to the view because the view may close first.
 */
#include "views/mobile_main/schoollife/schoollife_view.h"
#include "views/mobile_main/view_vopa_setting_screen.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_Advertisement_Widgets.h"
#include "library_widgets/lib_desktop_imagepicker.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/mobile_main/calendar_events_example.h"
#include "vopa_main_home.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

// Taps start their work and return; a failure is written to the debug log.
template <typename T> void vopaSignalDetachUi(QCoro::Task<T> task) {
    // The task is a parameter and not a capture: parameters live in the coroutine's own frame,
    // while captures would go with the temporary lambda at the first suspension.
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            zorvDebugPrint(QStringLiteral("SchoolLifeView: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            zorvDebugPrint(QStringLiteral("SchoolLifeView: unknown failure"));
        }
    }(std::move(task));
}

// The same blue as the #6EA9E6 in the style sheet of the teacher/class switch; change both
// together.
const QColor kBlue(0x6E, 0xA9, 0xE6);
const QString kKoreanFamily = QStringLiteral("Noto Sans CJK KR");
// The period numbers' display face is not packaged here; a bold sans stands in.
const QString kNumberFamily = QStringLiteral("DejaVu Sans");

QFont koreanFont(double size, bool bold = false) {
    QFont f(kKoreanFamily);
    // Sizes are pixels, not points. Qt refuses a pixel size of 0 or less, hence the lower bound of
    // 1.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setBold(bold);
    return f;
}

// The colour goes through the palette, so the label needs no style sheet. An object name is set
// when one is given.
QLabel* label(const QString& text, double size, bool bold, QWidget* parent, const QString& name = {},
              QColor color = Qt::black) {
    auto* l = new QLabel(text, parent);
    l->setFont(koreanFont(size, bold));
    if (!name.isEmpty())
        l->setObjectName(name);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// An empty icon path makes a chip of text alone, as for the calories. The style sheet set here can
// be extended or replaced by the caller.
QToolButton* chip(const QString& icon, const QString& text, QWidget* parent, const QString& name,
                  QColor iconColor = QColor(0x42, 0x42, 0x42)) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolButtonStyle(icon.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    if (!icon.isEmpty())
        b->setIcon(QIcon(vopaTintedSvg(icon, iconColor, QSize(18, 18), 2.0)));
    b->setIconSize(QSize(18, 18));
    b->setText(text);
    b->setFont(koreanFont(13));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:#F1F3F6;border:none;border-radius:14px;padding:4px 10px;"
                                    "color:#424242;}"));
    return b;
}

QFrame* roundedCard(QWidget* parent, const QString& name) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    // The selector names this one frame, so the white background and the radius do not spread to
    // labels and frames inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#%1{background:white;border-radius:16px;}").arg(name));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    return card;
}

// A box of a fixed aspect ratio, as wide as the card allows up to a cap, so that a desktop window
// does not turn one photo into a poster.
class AspectBox : public QWidget {
public:
    // The ratio is width to height. With 4:3, an available width of 314 gives 314 by 236, 900 is
    // capped to 560 by 420, and 100 is raised to 120 by 90.
    AspectBox(double ratio, double available, QWidget* parent) : QWidget(parent) {
        const int w = qRound(std::clamp(available, 120.0, 560.0));
        setFixedSize(w, qRound(w / ratio));
    }
};

// Lays its child widgets out in rows from left to right, starting a new row when the next one does
// not fit. There is no QLayout: the children are placed by hand on a resize.
class FlowChips : public QWidget {
public:
    explicit FlowChips(QWidget* parent) : QWidget(parent) {}
    bool hasHeightForWidth() const override { return true; }
    // The same walk as the real placing, without moving anything, so that the height promised to
    // the layout matches the rows drawn later.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Returns the height needed at width w. With w 100 and three chips 40 wide, the chips start at
    // 0 and 46; the third would end at 132 and so opens the second row.
    int place(int w, bool apply) const {
        int x = 0, y = 0, line = 0;
        // children() can also hold objects that are no widgets, which are passed over. Its order
        // is the order of creation, so the chips appear as they were added.
        for (QObject* o : children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c)
                continue;
            const QSize s = c->sizeHint();
            // x > 0 keeps a chip wider than the whole row from leaving an empty row above itself.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply)
                c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            // A row is as high as its tallest chip.
            line = std::max(line, s.height());
        }
        return y + line;
    }
};

} // namespace

// ---- grid ----

SchoolLifeTimetableGrid::SchoolLifeTimetableGrid(SchoolLifeViewState* state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("timetableGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One row for the weekday names plus one for each period up to the highest of the week. It is
    // read here once; a changed timetable gets a new grid from rebuild.
    m_rows = m_state->getMaxPerCountOfWeek() + 1;
    const GroupMain& group = VOPA_INTERFACE_INSTANCE.currentGroup;
    // A group without its own picture gets the general user image.
    const QString url = group.groupImageThumb.isEmpty() ? file_url::imageUrl(u"user", u"0") : group.groupImageThumb;
    m_corner = new VopaNetworkImage(url, VopaDefault::profile_default(), VopaNetworkImage::Fit::cover, 0, this);
    m_corner->setObjectName(QStringLiteral("timetableCorner"));
}

// Row 0 holds the weekdays and column 0 the period numbers, so the lesson of Monday's first period
// is at row 1, column 1. The state counts days from 0, hence column - 1.
QString SchoolLifeTimetableGrid::cellText(int row, int column) const {
    if (row == 0)
        return column == 0 ? QString() : SchoolLifeViewState::getWeekdayNameByIndex(column - 1);
    if (column == 0)
        return QString::number(row);
    if (m_state->teacherMode()) {
        const SchoolLifeViewState::TeacherCell cell = m_state->teacherCell(row, column);
        // In teacher mode the department, if there is one, follows on a line of its own.
        return cell.dept.isEmpty() ? cell.main : cell.main + QLatin1Char('\n') + cell.dept;
    }
    const QString name = m_state->getSubjectForPeriodAndDay(row, column - 1);
    // A subject can arrive as the text "null", which is shown as an empty cell.
    return name == QLatin1String("null") ? QString() : name;
}

void SchoolLifeTimetableGrid::resizeEvent(QResizeEvent*) {
    // Six columns: the period numbers and five weekdays. Integer division, as in paintEvent, so
    // the picture covers the corner cell exactly.
    const int side = width() / 6;
    m_corner->setGeometry(0, 0, side, side);
    QPainterPath clip;
    // The rounded shape reaches 10 pixels past the right and bottom edges, and the intersection
    // cuts that part off. What is left is rounded at the top left corner alone.
    clip.addRoundedRect(QRectF(0, 0, side + 10, side + 10), 10, 10);
    m_corner->setMask(QRegion(clip.toFillPolygon().toPolygon()).intersected(QRegion(0, 0, side, side)));
}

void SchoolLifeTimetableGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Divided as integers before it becomes a double: a width of 325 gives 54, the same side as in
    // resizeEvent.
    const double side = width() / 6;
    const double scale = m_state->fontScale;
    // Lesson text follows the width of the grid, not the window: 350 gives 1, and the scale does
    // not sink below 0.5.
    const double textScale = std::max(0.5, (width() - 30) / 320.0);
    const bool teacher = m_state->teacherMode();
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < 6; ++c) {
            const QRectF cell(c * side, r * side, side, side);
            if (r == 0 && c == 0) {
                // Just a tint: the group picture, a child widget, is drawn over this cell.
                p.fillRect(cell, withAlpha(SchoolLifeViewState::weeklySequenceColor(0), 0.15));
                continue;
            }
            if (r == 0) {
                const QColor color = SchoolLifeViewState::weeklySequenceColor(c);
                p.fillRect(cell, withAlpha(color, 0.05));
                p.setPen(color);
                // Capped by the cell, so that a large font scale cannot push the name out: with a
                // side of 54 the size is at most 27.
                p.setFont(koreanFont(std::min(28.8 * scale, side * 0.5)));
                p.drawText(cell, Qt::AlignCenter, cellText(r, c));
                continue;
            }
            if (c == 0) {
                const QColor color = SchoolLifeViewState::timeSequenceColor(r);
                p.fillRect(cell, withAlpha(color, 0.05));
                p.setPen(color);
                QFont f(kNumberFamily);
                f.setBold(true);
                f.setPixelSize(std::max(1, qRound(std::min(36 * scale, side * 0.6))));
                p.setFont(f);
                p.drawText(cell, Qt::AlignCenter, QString::number(r));
                continue;
            }
            p.setPen(QPen(QColor(0, 0, 0, 7), 1));
            p.setBrush(Qt::NoBrush);
            // Moved in by half a pixel, so that a line one pixel wide falls on whole pixels
            // instead of being smeared over two.
            p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            const QRectF inner = cell.adjusted(3, 3, -3, -3);
            p.setPen(withAlpha(Qt::black, 0.54));
            if (teacher) {
                const SchoolLifeViewState::TeacherCell t = m_state->teacherCell(r, c);
                // Without a department the text may bring its own line break between subject and
                // class, and is wrapped and centred as one piece.
                if (t.dept.isEmpty()) {
                    p.setFont(koreanFont(14 * textScale));
                    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, t.main);
                } else {
                    const QFont mainFont = koreanFont(11 * textScale, true);
                    const QFont deptFont = koreanFont(9 * textScale);
                    const double h1 = QFontMetricsF(mainFont).height(), h2 = QFontMetricsF(deptFont).height();
                    // The two lines have different heights, so they are centred as a block: half
                    // of the joint height above the middle of the cell.
                    const double top = inner.center().y() - (h1 + h2) / 2;
                    p.setFont(mainFont);
                    p.drawText(QRectF(inner.left(), top, inner.width(), h1), Qt::AlignCenter, t.main);
                    p.setFont(deptFont);
                    p.drawText(QRectF(inner.left(), top + h1, inner.width(), h2), Qt::AlignCenter, t.dept);
                }
                continue;
            }
            QFont f = koreanFont(13 * textScale);
            p.setFont(f);
            const QString text = cellText(r, c);
            // At most three lines, the last one cut with an ellipsis.
            const QFontMetricsF fm(f);
            QStringList lines;
            QString rest = text;
            while (!rest.isEmpty() && lines.size() < 3) {
                // Takes the longest start of the rest that fits. Lines break between any two
                // characters, not just at spaces. n stops at 1, so even a character wider than the
                // cell is used up and the loop ends.
                int n = rest.size();
                while (n > 1 && fm.horizontalAdvance(rest.left(n)) > inner.width())
                    --n;
                // The third line is elided from all that is left, not from the part that fits, or
                // the ellipsis would be missing.
                if (lines.size() == 2 && n < rest.size())
                    lines << fm.elidedText(rest, Qt::ElideRight, inner.width());
                else
                    lines << rest.left(n);
                rest = rest.mid(n);
            }
            p.drawText(inner, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
        }
}

// ---- view ----

SchoolLifeView::SchoolLifeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SchoolLifeView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The state is a child of the view and is deleted with it.
    m_state = new SchoolLifeViewState(this);
    m_state->context = this;
    // The width at which the font scale is 1; resizeEvent puts the real width in its place.
    m_state->windowWidth = 390;

    QPointer<SchoolLifeView> self(this);
    // The state asks through this callback before it deletes a photo, which keeps the dialog out
    // of the state. The dialog goes over the current screen if one is set, else over this view.
    m_state->confirmDelete = [self]() -> QCoro::Task<bool> {
        QPointer<QWidget> where = currentScreenContext ? currentScreenContext : QPointer<QWidget>(self.data());
        const QString text = QString::fromUtf8("등록된 이미지를 삭제할까요?");
        const QStringList actions{QString::fromUtf8("삭제"), getLocalizedLabel(QString::fromLatin1("cancel"))};
        const int choice = co_await vopaShowAlert(where, QString(), text, actions);
        // The actions are numbered in the order of the list, so 0 is the delete entry. Cancel or
        // another result means no.
        co_return choice == 0;
    };
    m_state->showCheckSnack = [self] {
        if (!self)
            return;
        QWidget* window = self->window();
        // 50 is half the width of the snack, which is 100 by 100.
        const QPointF at(window->width() / 2.0 - 50, window->height() / 2.0);
        vopaSignalDetachUi(showVopaCommonSnack(QPointer<QWidget>(window), QSizeF(100, 100), at));
    };
    // Connected before start() and the loading, so that no redraw request from them is lost.
    connect(m_state, &SchoolLifeViewState::redraw, this, &SchoolLifeView::scheduleRebuild);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    VopaNavigationBarOptions bar;
    bar.onSettingEvent = [self] {
        if (!self)
            return;
        if (VopaNavigator* nav = VopaNavigator::of(self))
            nav->push(new SettingScreen(QStringLiteral("school_life")));
    };
    v->addWidget(new VopaNavigationBar(VopaAppBarType::schoolLife_home, getLocalizedLabel(QStringLiteral("school_life")),
                                       bar, this));
    // Holds the one page below the navigation bar. rebuild exchanges that page, while the bar
    // stays as it is.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_body, 1);

    // start() comes before the first rebuild, which reads the state's flags. The loading runs
    // detached and reports through redraw, so the constructor does not wait for it.
    m_state->start();
    rebuild();
    vopaSignalDetachUi(m_state->loadDataAndPrint());
    // Put off to the next turn of the event loop, after the code that creates the view has run on.
    QTimer::singleShot(0, this, [self] {
        if (self)
            currentScreenContext = self.data();
    });
}

// The state still exists here, as child objects are deleted later by the base class. Clearing the
// flag makes its methods that test shown return early.
SchoolLifeView::~SchoolLifeView() { m_state->shown = false; }

void SchoolLifeView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The window's width decides, not the view's own, as the margins and the font scale are set by
    // it.
    const double w = window() ? window()->width() : width();
    // A change of height alone needs no new page.
    if (m_state->windowWidth != w) {
        m_state->windowWidth = w;
        m_state->fontScale = std::clamp(w / 390.0, 0.5, 2.0);
        scheduleRebuild();
    }
}

// Many requests in one turn of the event loop lead to one rebuild. As the work is put off, the
// button whose click caused it is not replaced in the middle of its own signal.
void SchoolLifeView::scheduleRebuild() {
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QPointer<SchoolLifeView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

// The width left for a photo inside a meal card: the window less the page margins, the card's
// padding of 16 on both sides and a further 16. A width of 390 gives 314. The 600 limit and the
// margins must agree with those in rebuild.
double SchoolLifeView::cardContentWidth() const {
    const double side = m_state->windowWidth > 600 ? 32 : 14;
    return m_state->windowWidth - 2 * side - 32 - 16;
}

void SchoolLifeView::rebuild() {
    // Cleared first, so that a redraw asked for while the page is being built queues another
    // rebuild.
    m_rebuildQueued = false;
    SchoolLifeViewState& s = *m_state;
    s.screenWidth = window() ? window()->width() : width();
    if (m_page) {
        // Noted before the old page goes. The waiting page has no scroll area, so the last value
        // outlives a reload.
        if (auto* scroll = m_page->findChild<QScrollArea*>())
            m_scrollValue = scroll->verticalScrollBar()->value();
        // deleteLater keeps the old page alive until the event loop runs again; hiding takes it
        // out of the layout at once, so the two pages do not share the space.
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = new QWidget(this);
    m_page->setObjectName(QStringLiteral("schoolLifePage"));
    auto* v = new QVBoxLayout(m_page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_body->addWidget(m_page);

    // The same widget serves for waiting and for finding nothing; the loading flag picks the text.
    // Once a timetable has been drawn the message is no longer shown, even if the chosen class has
    // no lessons.
    if (!s.hasTimetable && !s.timetableDrawn) {
        VopaEmptyInformationOptions o;
        o.processing = s.loading;
        QWidget* empty = vopaEmptyInformationWidget(
            getLocalizedLabel(s.loading ? QStringLiteral("waiting_message") : QStringLiteral("no_info_message")), o, m_page);
        empty->setObjectName(QStringLiteral("schoolLifeEmpty"));
        v->addWidget(empty, 1);
    }
    // While loading the page ends here, so no cards of the earlier data are shown.
    if (s.loading)
        return;

    auto* scroll = new QScrollArea(m_page);
    scroll->setObjectName(QStringLiteral("schoolLifeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    auto* list = new QVBoxLayout(content);
    const int side = s.windowWidth > 600 ? 32 : 14;
    list->setContentsMargins(side, 12, side, 12);
    list->setSpacing(12);

    // Both flags are needed: lessons were found, and the state has stored what belongs to the chat
    // chip.
    if (s.hasTimetable && s.timetableDrawn)
        list->addWidget(buildTimetableSection(content));
    list->addWidget(ADVERTISEMENT_FRAME_STD(VOPA_INTERFACE_INSTANCE.currentGroup.groupTypeText, content));
    list->addWidget(buildMealHeader(content));
    // A day without meals gets a card that says so, which keeps the header with its date chip in
    // use above it.
    if (s.mealCards.isEmpty()) {
        QFrame* none = roundedCard(content, QStringLiteral("noMealCard"));
        none->setFixedHeight(128);
        auto* h = new QHBoxLayout(none);
        QLabel* l = label(s.noMealText(), 14, false, none, QStringLiteral("noMealText"), QColor(0x9E, 0x9E, 0x9E));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        h->addWidget(l);
        list->addWidget(none);
    } else {
        for (const SchoolLifeMealCard& card : std::as_const(s.mealCards))
            list->addWidget(buildMealCard(card, content));
    }
    list->addWidget(ADVERTISEMENT_FRAME_STD(VOPA_INTERFACE_INSTANCE.currentGroup.groupTypeText, content));
    // The source is named when the page shows data that came from it, a meal or a timetable.
    if (!s.mealCards.isEmpty() || s.hasTimetable) {
        QLabel* footer = label(QStringLiteral("자료 출처: 나이스 교육정보 개방 포털"), 12, false, content,
                               QStringLiteral("sourceFooter"), QColor(0x75, 0x75, 0x75));
        footer->setFixedHeight(64);
        footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->addWidget(footer);
    }
    // Takes up the spare height, so that a short page stays at the top.
    list->addStretch(1);
    scroll->setWidget(content);
    v->addWidget(scroll, 1);
    scroll->verticalScrollBar()->setValue(m_scrollValue);
}

// Builds the heading with its switch and picker, the week line, the grid, the chat chip and the
// help line. The heading is either the plain title or the teacher/class switch.
QWidget* SchoolLifeView::buildTimetableSection(QWidget* parent) {
    SchoolLifeViewState& s = *m_state;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("timetableSection"));
    auto* v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    auto* header = new QHBoxLayout;
    // The state must have released the picker, teacher data must be there, and the user must be
    // allowed to see it. If one is missing the title takes the place of the switch.
    const bool withTeacherPicker = s.teacherPickerBuilt && !s.teacherTimetables.isEmpty() && s.teacherPickerAvailable();
    if (!withTeacherPicker) {
        header->addWidget(label(getLocalizedLabel(QStringLiteral("timetable_label")), 20, true, section,
                                QStringLiteral("timetableTitle")));
    } else {
        // The teacher/class switch: its own selection starts at teacher each time it is made.
        auto* sw = new QWidget(section);
        sw->setObjectName(QStringLiteral("Timtable_SingleChoice"));
        auto* h = new QHBoxLayout(sw);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        const TimetableType current = s.timetableMode;
        for (const auto& [mode, text, name] :
             {std::tuple{TimetableType::teacher, QStringLiteral("교사"), QStringLiteral("timetableModeTeacher")},
              std::tuple{TimetableType::classroom, QStringLiteral("학급"), QStringLiteral("timetableModeClassroom")}}) {
            auto* b = new QPushButton(text, sw);
            b->setObjectName(name);
            b->setMinimumSize(40, 36);
            b->setFont(koreanFont(13, true));
            const bool on = mode == current;
            b->setStyleSheet(on ? QStringLiteral("QPushButton{background:#6EA9E6;color:white;border:3px solid #6EA9E6;"
                                                 "padding:0 12px;}")
                                : QStringLiteral("QPushButton{background:white;color:black;border:1px solid rgba(0,0,0,51);"
                                                 "padding:0 12px;}"));
            // A plain copy for the lambda, as capturing a structured binding is not allowed before
            // C++20.
            const TimetableType m = mode;
            connect(b, &QPushButton::clicked, this, [this, m] { m_state->_updateTimeTable(m); });
            h->addWidget(b);
        }
        header->addWidget(sw);
    }
    header->addStretch(1);
    // Shared by the two pickers. colorOf is called while the items are added and is not kept, so
    // its captures need not outlive this build.
    auto makePicker = [section](const QString& name, const QStringList& items, const QString& selected,
                                const std::function<QColor(const QString&)>& colorOf) {
        auto* box = new QComboBox(section);
        box->setObjectName(name);
        box->setFont(koreanFont(15));
        for (const QString& item : items) {
            box->addItem(item);
            const int i = box->count() - 1;
            // Labels with a colon are set smaller.
            box->setItemData(i, koreanFont(item.contains(QLatin1Char(':')) ? 13 : 16), Qt::FontRole);
            box->setItemData(i, colorOf(item), Qt::ForegroundRole);
        }
        // indexOf gives -1 for a selection that is not in the list; the first item is then shown.
        box->setCurrentIndex(std::max(0, int(items.indexOf(selected))));
        return box;
    };
    // One picker at a time: teachers in teacher mode, otherwise the classes.
    if (s.teacherMode() && withTeacherPicker) {
        const QString selected = s.selectedTeacher;
        QComboBox* box = makePicker(QStringLiteral("teacherPicker"), s.teacherNames, selected, [selected](const QString& n) {
            return n == selected ? QColor(Qt::black) : QColor(0, 0, 0, 96);
        });
        // textActivated comes from a choice by the user and not from setCurrentIndex, so building
        // the box does not call back into the state and start another rebuild.
        connect(box, &QComboBox::textActivated, this, [this](const QString& n) { m_state->chooseTeacher(n); });
        header->addWidget(box);
    } else if (s.classPickerBuilt && s.classPickerAvailable()) {
        const UserPtr me = VOPA_INTERFACE_INSTANCE.currentUser;
        // Grade 2 and class 3 give "2학년 3반". This must be spelled like the entries of classLabels,
        // or the user's own class loses its blue.
        const QString own = me ? me->usergrade + QStringLiteral("학년 ") + me->userclass + QStringLiteral("반") : QString();
        const QString selected = s.selectedClassLabel;
        const SchoolLifeViewState* st = m_state;
        QComboBox* box = makePicker(QStringLiteral("classPicker"), s.classLabels, selected, [own, selected, st](const QString& l) {
            // The order decides the colour: the own class is blue even if it is selected or has a
            // user attached, and an option with a user is pink even if it is selected.
            if (l == own)
                return kBlue;
            const SchoolLifeClassOption* o = st->optionWithLabel(l);
            if (o && o->userinfo)
                return QColor(255, 192, 203, 128);
            return l == selected ? QColor(Qt::black) : QColor(0, 0, 0, 96);
        });
        connect(box, &QComboBox::textActivated, this, [this](const QString& l) { m_state->chooseClassLabel(l); });
        header->addWidget(box);
    }
    v->addLayout(header);

    QLabel* week = label(s.weekLineText(), s.isThisWeek() ? 14 : 12, true, section, QStringLiteral("weekLine"));
    week->setAlignment(Qt::AlignRight);
    v->addWidget(week);

    auto* panel = new QFrame(section);
    panel->setObjectName(QStringLiteral("timetablePanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#timetablePanel{background:white;border:1px solid #ECEFF3;border-radius:10px;}"));
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(1, 1, 1, 1);
    // Made anew with the section, because the grid fixes its number of rows when it is created.
    pv->addWidget(new SchoolLifeTimetableGrid(m_state, panel));
    v->addWidget(panel);

    if (s.chipLabel) {
        QToolButton* c = chip(QStringLiteral(":/icons/chat_bubble.svg"), *s.chipLabel, section, QStringLiteral("chatChip"), kBlue);
        // Added after the chip's own rules, so this text colour wins while the background and the
        // padding stay.
        c->setStyleSheet(c->styleSheet() + QStringLiteral("QToolButton{color:#757575;}"));
        // The click gets its own copy of the user, so a later change of chipUser does not alter
        // whom this chip opens. Without a user the chip is shown but a tap does nothing.
        const std::optional<User> user = s.chipUser;
        QPointer<SchoolLifeView> self(this);
        connect(c, &QToolButton::clicked, this, [self, user] {
            if (!self || !user)
                return;
            vopaSignalDetachUi(
                VOPA_INTERFACE_INSTANCE.goto_PrivateConversation_ChatInterface(QPointer<QObject>(self.data()), *user));
        });
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(c);
        v->addLayout(row);
    }

    QLabel* help = new QLabel(section);
    help->setObjectName(QStringLiteral("timetableHelp"));
    help->setFont(koreanFont(10));
    help->setAlignment(Qt::AlignRight);
    if (currentLangCode() == QLatin1String("ko"))
        help->setText(QStringLiteral("도움말] 잘 안보이세요? <b>'더블터치'</b>와 <b>'펼쳐보기'</b>로 확대할 수 있어요."));
    else
        help->setText(getLocalizedLabel(QStringLiteral("timetable_help")).toHtmlEscaped());
    // The label reads its text as HTML: the Korean line uses this for bold type, and the
    // translated one is escaped so that its characters appear as they are.
    help->setTextFormat(Qt::RichText);
    v->addWidget(help);
    return section;
}

QWidget* SchoolLifeView::buildMealHeader(QWidget* parent) {
    SchoolLifeViewState& s = *m_state;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mealHeader"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 0);
    h->addWidget(label(getLocalizedLabel(QStringLiteral("meal_schedule_label")), 20, true, row, QStringLiteral("mealTitle")));
    h->addStretch(1);
    const bool isToday = s.selectedIsToday();
    // A check mark says that today is selected; otherwise the refresh icon offers to go back to
    // it.
    QToolButton* today = chip(isToday ? QStringLiteral(":/icons/check.svg") : QStringLiteral(":/icons/refresh.svg"),
                              getLocalizedLabel(QStringLiteral("today")), row, QStringLiteral("todayChip"));
    // The state is also kept as a property, where it can be read without looking at the icon.
    today->setProperty("isToday", isToday);
    connect(today, &QToolButton::clicked, this, [this] { vopaSignalDetachUi(m_state->todayChipTapped()); });
    h->addWidget(today);
    // The window width is passed because the state fits the date text to it.
    QToolButton* date = chip(QStringLiteral(":/icons/calendar_month.svg"), s.dateChipText(s.windowWidth), row,
                             QStringLiteral("dateChip"));
    connect(date, &QToolButton::clicked, this, &SchoolLifeView::openDateSheet);
    h->addWidget(date);
    return row;
}

void SchoolLifeView::openDateSheet() {
    // A second tap while the sheet is open does not lay another one over it.
    if (m_sheet)
        return;
    // A child of the window, not of the view, so that the sheet spans the full width and covers
    // the navigation bar as well.
    QWidget* host = window();
    auto* barrier = new QWidget(host);
    barrier->setObjectName(QStringLiteral("dateSheetBarrier"));
    // A plain QWidget needs this attribute to paint the background from its style sheet.
    barrier->setAttribute(Qt::WA_StyledBackground);
    barrier->setStyleSheet(QStringLiteral("QWidget#dateSheetBarrier{background:transparent;}"));
    barrier->setGeometry(host->rect());
    auto* sheet = new QFrame(barrier);
    sheet->setObjectName(QStringLiteral("dateSheet"));
    sheet->setStyleSheet(QStringLiteral("QFrame#dateSheet{background:white;border-top-left-radius:20px;"
                                        "border-top-right-radius:20px;border:1px solid #E0E0E0;}"));
    // 480 high, or the whole window if that is lower. The next line sets the sheet against the
    // bottom edge.
    const int h = std::min(480, host->height());
    sheet->setGeometry(0, host->height() - h, host->width(), h);
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(12, 12, 12, 12);
    QPointer<SchoolLifeView> self(this);
    // The calendar gets the events that processMealCodes wrote, and calls back with the chosen
    // day.
    auto* calendar = new TableEventsCalendar(
        m_state->selectedDate.date(), m_state->dayEvents,
        [self](QDateTime day) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // The calendar hands the day at midnight; the breakfast rule reads that 00:00.
            co_await self->m_state->_updateDate(QDateTime(day.date(), QTime(0, 0)));
        },
        false, sheet);
    v->addWidget(calendar);
    // Deleting the barrier takes the sheet and the calendar with it. It is put off because the
    // signal comes from the calendar itself, which must outlive its own emission.
    connect(calendar, &TableEventsCalendar::closed, barrier, [barrier] { barrier->deleteLater(); });
    barrier->show();
    barrier->raise();
    m_sheet = barrier;
}

// Builds one meal from top to bottom: the date on the first card, the photos, the name with
// calories and thanks, the dishes, then the allergens. Parts without data are left out.
QWidget* SchoolLifeView::buildMealCard(const SchoolLifeMealCard& card, QWidget* parent) {
    SchoolLifeViewState& s = *m_state;
    const SchoolLifeMealEntryPtr& e = card.entry;
    // The segment is part of the name, so the cards of one day can be told apart, and the style
    // selector in roundedCard stays unique.
    QFrame* frame = roundedCard(parent, QStringLiteral("mealCard_") + e->time_segment);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    if (card.showDate) {
        const QDate d = e->datetime.date();
        v->addWidget(label(QStringLiteral("%1년 %2월 %3일").arg(d.year()).arg(d.month()).arg(d.day()), 16, true, frame,
                           QStringLiteral("mealDateLine")));
    }
    // Null when there is no photo and the user may not add one.
    if (QWidget* photos = buildPhotoArea(e, frame))
        v->addWidget(photos);

    auto* title = new QHBoxLayout;
    title->addWidget(label(SchoolLifeViewState::mealName(e->time_segment), 16, true, frame, QStringLiteral("mealName")));
    if (!e->over_cal.isEmpty()) {
        QToolButton* cal = chip(QString(), e->over_cal, frame, QStringLiteral("calorieChip"));
        cal->setFont(koreanFont(12));
        title->addWidget(cal);
    }
    title->addStretch(1);
    if (e->emotion_count > 0) {
        QToolButton* thanks = chip(QString(), QStringLiteral("고맙습니다!  %1개").arg(e->emotion_count), frame,
                                   QStringLiteral("thanksChip"));
        thanks->setFont(koreanFont(12));
        thanks->setStyleSheet(QStringLiteral("QToolButton{background:#FDECEC;color:#D84343;border:none;border-radius:12px;"
                                             "padding:3px 10px;}"));
        title->addWidget(thanks);
    }
    v->addLayout(title);

    auto* menu = new QVBoxLayout;
    menu->setSpacing(2);
    for (auto it = e->over_menu.begin(); it != e->over_menu.end(); ++it) {
        const QString dish = QString::fromStdString(it.key());
        const QString line = SchoolLifeViewState::dishLine(dish, *it);
        auto* l = new QLabel(frame);
        l->setObjectName(QStringLiteral("dishLine"));
        l->setFont(koreanFont(15));
        l->setTextFormat(Qt::RichText);
        // The line without markup, since text() of this label returns the HTML.
        l->setProperty("plainText", line);
        QString html = dish.toHtmlEscaped();
        // dishLine adds the numbers behind the dish name, so a longer line means that there are
        // some. For "국 (5, 6)" the part from index 1 on is set small and grey. Name and numbers
        // are escaped apart, so that the span itself remains markup.
        if (line.size() > dish.size())
            html += QStringLiteral("<span style=\"font-size:12px;color:#757575;\">") + line.mid(dish.size()).toHtmlEscaped() +
                    QStringLiteral("</span>");
        l->setText(html);
        menu->addWidget(l);
    }
    v->addLayout(menu);

    v->addWidget(label(QStringLiteral("알레르기 정보"), 16, true, frame, QStringLiteral("allergenHeading")));
    auto* chips = new FlowChips(frame);
    chips->setObjectName(QStringLiteral("allergenChips"));
    const QList<int> contained = SchoolLifeViewState::containedAllergens(e->over_menu);
    const QStringList& names = SchoolLifeViewState::allergenNames();
    // The allergens are numbered from 1 while the names start at index 0. Each one gets a chip,
    // and those found in the menu are red. An entry such as 9999 matches no chip unless the list
    // of names reaches that far.
    for (int n = 1; n <= names.size(); ++n) {
        auto* c = new QLabel(QString::number(n) + QLatin1Char('.') + names.at(n - 1), chips);
        c->setObjectName(QStringLiteral("allergenChip_%1").arg(n));
        c->setFont(koreanFont(12));
        const bool on = contained.contains(n);
        c->setProperty("contained", on);
        c->setStyleSheet(on ? QStringLiteral("QLabel{background:#FDE4E4;color:#E53935;border-radius:10px;padding:3px 8px;}")
                            : QStringLiteral("QLabel{background:#F2F2F2;color:#303030;border-radius:10px;padding:3px 8px;}"));
    }
    v->addWidget(chips);
    QLabel* note = label(QStringLiteral("● 식재료 수급 상황과 학교 사정에 따라 제공되는 메뉴가 다를 수 있어요."), 10, false, frame,
                         QStringLiteral("allergenNote"), QColor(0x75, 0x75, 0x75));
    note->setAlignment(Qt::AlignRight);
    note->setWordWrap(true);
    v->addWidget(note);
    Q_UNUSED(s);
    return frame;
}

// Existing photos come first; the box for adding one is for the meal administrator when there are
// none. Once a photo is there, the edit button on its tile replaces it.
QWidget* SchoolLifeView::buildPhotoArea(const SchoolLifeMealEntryPtr& entry, QWidget* parent) {
    if (!entry->over_images.empty()) {
        auto* area = new QWidget(parent);
        area->setObjectName(QStringLiteral("photoArea"));
        auto* v = new QVBoxLayout(area);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        for (const Json& photo : entry->over_images)
            v->addWidget(buildPhotoTile(entry, photo, area), 0, Qt::AlignHCenter);
        return area;
    }
    if (m_state->mealAdmin) {
        auto* area = new QWidget(parent);
        auto* v = new QVBoxLayout(area);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(build_addImageButtonWidget(entry, area), 0, Qt::AlignHCenter);
        return area;
    }
    return nullptr;
}

// One photo with its buttons: the picture fills the tile, an invisible button over it opens the
// viewer, and round buttons lie on top. Delete and edit are made for the meal administrator alone,
// the heart for everybody.
QWidget* SchoolLifeView::buildPhotoTile(const SchoolLifeMealEntryPtr& entry, const Json& photo, QWidget* parent) {
    auto* tile = new AspectBox(4.0 / 3.0, cardContentWidth(), parent);
    tile->setObjectName(QStringLiteral("photoTile"));
    auto* image = new VopaNetworkImage(m_state->photoUrl(photo), VopaDefault::profile_default(),
                                       VopaNetworkImage::Fit::cover, 14, tile);
    image->setObjectName(QStringLiteral("photoImage"));
    image->setCursor(Qt::PointingHandCursor);
    // Transparent and as large as the picture, it takes the taps that miss the round buttons.
    auto* open = new QToolButton(tile);
    open->setObjectName(QStringLiteral("photoOpen"));
    open->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"));
    // Put together now and copied into the click, so the viewer gets the photo as it was when the
    // tile was built, with the address of the full picture.
    const Json map = m_state->viewerMap(*entry, photo);
    QPointer<SchoolLifeView> self(this);
    connect(open, &QToolButton::clicked, this, [self, map] {
        if (!self)
            return;
        zorvDebugPrint(QStringLiteral("openMediaViewer() ") + QString::fromStdString(map.dump(-1, ' ', false)));
        // A list of one photo, hence index 0.
        openMediaViewer(self.data(), QList<Json>{map}, 0, QString::fromStdString(map.value("msgcode", std::string())));
    });
    auto roundButton = [tile](const QString& icon, const QString& name, QColor color) {
        auto* b = new QToolButton(tile);
        b->setObjectName(name);
        b->setIcon(QIcon(vopaTintedSvg(icon, color, QSize(22, 22), 2.0)));
        b->setIconSize(QSize(22, 22));
        // Placer reckons with this 38 when it sets the buttons, and the radius of 19 in the style
        // is half of it. Change the three together.
        b->setFixedSize(38, 38);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,210);border:none;border-radius:19px;}"));
        return b;
    };
    // Stay null for other users; Placer and the raising below test for that.
    QToolButton* del = nullptr;
    QToolButton* edit = nullptr;
    if (m_state->mealAdmin) {
        del = roundButton(QStringLiteral(":/icons/delete.svg"), QStringLiteral("deletePhoto"), QColor(0x42, 0x42, 0x42));
        edit = roundButton(QStringLiteral(":/icons/edit.svg"), QStringLiteral("replacePhoto"), QColor(0x42, 0x42, 0x42));
        // The lambda holds its own shared pointer, so the entry lives on even if processMealCodes
        // replaces it before the tap.
        connect(del, &QToolButton::clicked, this, [self, entry] {
            if (self)
                vopaSignalDetachUi(self->m_state->deletePhotos(entry));
        });
        connect(edit, &QToolButton::clicked, this, [self, entry] {
            if (self)
                vopaSignalDetachUi(self->sendImageFunction(entry, false));
        });
    }
    // Filled or outlined by the user's own heart. The icon is not changed on a tap: toggleHeart
    // leads to a redraw, which builds a new tile.
    QToolButton* heart = roundButton(entry->user_emotion ? QStringLiteral(":/icons/heart.svg")
                                                         : QStringLiteral(":/icons/heart_outline.svg"),
                                     QStringLiteral("heartButton"), QColor(0xE5, 0x39, 0x35));
    heart->setProperty("filled", entry->user_emotion);
    connect(heart, &QToolButton::clicked, this, [self, entry] {
        if (self)
            vopaSignalDetachUi(self->m_state->toggleHeart(entry));
    });
    // Children placed by hand: the picture fills the tile, the buttons sit in its corners.
    class Placer : public QObject {
    public:
        // A child of the tile, so it goes with it. It watches the tile's events and needs no
        // subclass for that.
        Placer(QWidget* t, QWidget* img, QWidget* o, QWidget* d, QWidget* e, QWidget* h)
            : QObject(t), m_t(t), m_img(img), m_o(o), m_d(d), m_e(e), m_h(h) {
            t->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* ev) override {
            // Show is handled too: the tile got its fixed size in its constructor, before the
            // filter was in place, so a resize may not follow.
            if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show) {
                const QRect r = m_t->rect();
                m_img->setGeometry(r);
                m_o->setGeometry(r);
                // 8 from the edge plus the button's 38. On a tile 314 wide right() is 313, which
                // puts edit at 267; the step of 46 then puts delete at 221.
                int x = r.right() - 8 - 38;
                if (m_e) {
                    m_e->move(x, 8);
                    x -= 46;
                }
                if (m_d)
                    m_d->move(x, 8);
                m_h->move(r.right() - 8 - 38, r.bottom() - 8 - 38);
            }
            // false lets the event go on to the tile as usual.
            return false;
        }

    private:
        QWidget *m_t, *m_img, *m_o, *m_d, *m_e, *m_h;
    };
    new Placer(tile, image, open, del, edit, heart);
    // The order matters: the opening button goes above the picture, the round ones above it, or it
    // would take their taps.
    open->raise();
    if (del)
        del->raise();
    if (edit)
        edit->raise();
    heart->raise();
    return tile;
}

// The 16:9 box in place of a missing photo. Its icon starts the same picking and sending as the
// edit button on a photo tile.
QWidget* SchoolLifeView::build_addImageButtonWidget(const SchoolLifeMealEntryPtr& entry, QWidget* parent) {
    auto* box = new AspectBox(16.0 / 9.0, cardContentWidth(), parent);
    box->setObjectName(QStringLiteral("addPhotoBox"));
    // Without it a plain QWidget does not paint the background and radius of its style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#addPhotoBox{background:#DCE3EC;border-radius:14px;}"));
    auto* h = new QHBoxLayout(box);
    // On the desktop there is no camera: one image icon.
    auto* pick = new QToolButton(box);
    pick->setObjectName(QStringLiteral("addPhotoImage"));
    pick->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/image.svg"), Qt::white, QSize(56, 56), 2.0)));
    pick->setIconSize(QSize(56, 56));
    pick->setCursor(Qt::PointingHandCursor);
    pick->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"));
    QPointer<SchoolLifeView> self(this);
    connect(pick, &QToolButton::clicked, this, [self, entry] {
        if (self)
            vopaSignalDetachUi(self->sendImageFunction(entry, false));
    });
    h->addWidget(pick, 0, Qt::AlignCenter);
    return box;
}

// Lets the user pick one image, sends it through the state and redraws. useCam changes nothing
// here, and both callers pass false.
QCoro::Task<void> SchoolLifeView::sendImageFunction(SchoolLifeMealEntryPtr entry, bool useCam) {
    Q_UNUSED(useCam);
    QPointer<SchoolLifeView> self(this);
    const std::optional<VopaPickedFile> picked = co_await desktop_imagePicker(QPointer<QWidget>(this));
    // The view may have closed while the picker was open, and a cancelled picker gives no file.
    // m_state is touched after this test and not before.
    if (!self || !picked)
        co_return;
    const QStringList files{picked->path};
    co_await m_state->sendImages(entry, files);
    // Tested again, as the upload is a second wait. The rebuild is asked for even if nothing was
    // stored.
    if (self)
        self->scheduleRebuild();
}
