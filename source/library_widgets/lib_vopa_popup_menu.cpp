/*
 * Builds a frameless QMenu from a list of entries, one widget action per entry, and suspends the
 * caller's coroutine until the menu hides. An entry supplies its own widget or gets a default row
 * that paints title and icon and runs the entry's callback on release. The row itself never closes
 * the menu, so show() resumes only when the callback or something else hides it.
 */
#include "library_widgets/lib_vopa_popup_menu.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <QCoroSignal>

namespace {

// The row of an entry: 144 wide title (two lines, elided) with the icon at its right end.
class MenuRow : public QWidget {
public:
    MenuRow(ZorvPopupMenuItem item, QWidget* parent) : QWidget(parent), m_item(std::move(item)) {
        setObjectName(QStringLiteral("ZorvPopupMenuItem"));
        setAccessibleName(m_item.title);
        setFixedHeight(48);
        // A one-line title of 100 px with an icon needs 16 + 100 + 44 + 16 = 176 px. The other
        // kind has a fixed minimum, 168 px or 192 with an icon, since its title wraps at 144.
        if (m_item.oneLine)
            setMinimumWidth(16 + QFontMetrics(vopaFont(15)).horizontalAdvance(m_item.title) +
                            (m_item.icon.isEmpty() ? 0 : 20 + 24) + 16);
        else
            setMinimumWidth(144 + (m_item.icon.isEmpty() ? 0 : 24) + 24);
        setMouseTracking(true);
    }
    const ZorvPopupMenuItem& item() const { return m_item; }
    // Two lines at most, the second elided.
    static QStringList lines(const QString& title, const QFontMetrics& fm, int width) {
        QStringList out;
        QString rest = title;
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (fm.horizontalAdvance(rest) <= width)
            return {rest};
        // At least one character goes to the first line, even if it is wider than the limit. The
        // break falls between characters, not words.
        int n = 1;
        while (n < rest.size() && fm.horizontalAdvance(rest.left(n + 1)) <= width)
            ++n;
        out << rest.left(n) << fm.elidedText(rest.mid(n), Qt::ElideRight, width);
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover)
            p.fillRect(rect(), vopaArgb(0x0A000000));
        if (m_item.oneLine) {
            p.setFont(vopaFont(15));
            p.setPen(vopaArgb(0xFF5B5B5B));
            const int iconSpace = m_item.icon.isEmpty() ? 0 : 20 + 24;
            p.drawText(QRect(16, 0, width() - 32 - iconSpace, height()), Qt::AlignLeft | Qt::AlignVCenter, m_item.title);
            if (!m_item.icon.isEmpty())
                p.drawPixmap(width() - 16 - 24, (height() - 24) / 2,
                             vopaTintedSvg(m_item.icon, vopaArgb(0xFF5B5B5B), QSize(24, 24), devicePixelRatioF()));
            return;
        }
        const QFont f = vopaFont(14);
        p.setFont(f);
        p.setPen(vopaArgb(0xFF5B5B5B));
        const QFontMetrics fm(f);
        const QStringList ls = lines(m_item.title, fm, 144);
        // Centres the block of one or two lines: with a line spacing of 17, two lines start at (48
        // - 34) / 2 = 7.
        int y = (height() - fm.lineSpacing() * int(ls.size())) / 2;
        for (const QString& l : ls) {
            p.drawText(QRect(12, y, 144, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += fm.lineSpacing();
        }
        if (!m_item.icon.isEmpty())
            p.drawPixmap(width() - 12 - 20, (height() - 20) / 2,
                         vopaTintedSvg(m_item.icon, vopaArgb(0xFF5B5B5B), QSize(20, 20), devicePixelRatioF()));
    }
    void enterEvent(QEnterEvent*) override {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Accepted so that the release does not travel on to the menu, which has its own handling
        // of releases.
        e->accept();
        if (m_item.onTap)
            m_item.onTap();
    }

private:
    ZorvPopupMenuItem m_item;
    bool m_hover = false;
};

} // namespace

VopaContextMenu& vopaContextMenu() {
    static VopaContextMenu menu;
    return menu;
}

QCoro::Task<void> VopaContextMenu::show(QPointer<QWidget> context, QPoint position, QList<ZorvPopupMenuItem> items) {
    if (m_open || items.isEmpty())
        co_return;
    m_open = true;
    auto* menu = new QMenu(context ? context->window() : nullptr);
    menu->setObjectName(QStringLiteral("vopaContextMenu"));
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    menu->setStyleSheet(QStringLiteral("QMenu#vopaContextMenu{background:#FCFCFE;border:1px solid rgba(0,0,0,24);"
                                       "border-radius:20px;padding:10px 0px;}"
                                       "QMenu#vopaContextMenu::separator{height:1px;background:#E6E6E6;margin:0px 12px;}"));
    for (const ZorvPopupMenuItem& item : items) {
        auto* action = new QWidgetAction(menu);
        // A factory that returns null falls back to the default row.
        QWidget* row = item.widget ? item.widget(menu) : nullptr;
        action->setDefaultWidget(row ? row : new MenuRow(item, menu));
        menu->addAction(action);
        if (item.dividerBelow)
            menu->addSeparator();
    }
    m_menu = menu;
    // The menu deletes itself on close and its parent window may destroy it too, so after the wait
    // it may be touched only through this guard.
    QPointer<QMenu> guard = menu;
    menu->popup(position);
    // popup() returns at once. If the menu is not visible by now, aboutToHide may never come, and
    // waiting for it would leave m_open set for good.
    if (guard && guard->isVisible())
        co_await qCoro(menu, &QMenu::aboutToHide);
    // Reset before the coroutine completes, so a caller that awaited show() can open the next menu
    // at once.
    m_open = false;
    m_menu = nullptr;
    if (guard)
        guard->deleteLater();
}

void VopaContextMenu::close() {
    if (m_menu)
        m_menu->close();
}
