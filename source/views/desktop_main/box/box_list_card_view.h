#pragma once

#include "library_widgets/lib_vopa_box_card_paint.h"
#include "views/desktop_main/box/box_list_sections.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>

// The sections of a box list in one scrolling view: a foldable header per section and its cards in a
// wrapping flow, painted with the card paint routine for the visible cards only. The cards' states
// are kept by their key across builds, so a card's start-up runs once and a card never shows another
// box's data after the list shifts.
class BoxCardListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Section {
        QString title;
        bool expanded = true;
        // The cards, while expanded.
        QList<BoxListEntry> entries;
        std::function<void(bool)> onToggle;
    };
    struct Build {
        double cardScale = 1.0;
        double cardWidth = 250;
        // The section titles' font size.
        double titleSize = 13;
        QString selectedCode;
        // Phone gestures: a tap opens, a long press offers menu B; no hover.
        bool phone = false;
        // Rows centred (the phone list), else from the left.
        bool centred = false;
        // The header of the section under the top edge stays there while its cards scroll.
        bool pinnedHeaders = false;
    };
    struct Actions {
        std::function<void(const BoxListEntry&)> onTap;
        std::function<void(const BoxListEntry&)> onDoubleTap;
        // A left press outside the cards and headers.
        std::function<void()> onBackgroundPress;
        // A right press outside the cards, at a global position.
        std::function<void(QPoint)> onBackgroundMenu;
    };

    explicit BoxCardListView(QWidget* parent = nullptr);
    ~BoxCardListView() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Shows these sections; the states of cards not in them are dropped.
    void setSections(QList<Section> sections, const Build& build);

    // For tests and pictures: where a card or a header is, in viewport coordinates (empty when not
    // listed), and the kept states.
    QRect cardRect(const QString& key) const;
    QRect headerRect(int section) const;
    void scrollToCard(const QString& key);
    qsizetype cardCount() const { return m_slots.size(); }
    int sectionCount() const { return int(m_sections.size()); }
    const QString& sectionTitle(int section) const { return m_sections.at(section).title; }
    bool sectionExpanded(int section) const { return m_sections.at(section).expanded; }
    BoxCardState* boxCardState(const QString& key) const;
    BoxRCVCardState* rcvCardState(const QString& key) const;
    // The key of the card under a viewport position, or "".
    QString cardAt(QPoint viewportPosition) const;
    QString hoveredKey() const { return m_hovered; }
    // The content height at the current width.
    int contentHeight() const { return m_contentHeight; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    struct Slot;
    struct Placed {
        Slot* slot;
        QRect rect; // content coordinates
    };
    struct Laid {
        QRect frame;  // the section's bordered tile
        QRect header; // its header row
        QList<Placed> cards;
    };

    void relayout();
    int headerHeight() const;
    int outerMargin() const;
    int flowMargin() const;
    // The header as painted (pinned or in place), in content coordinates.
    QRect shownHeader(int section) const;
    int headerAt(QPoint content) const;
    const Placed* placedAt(QPoint content) const;
    const Placed* placedFor(const QString& key) const;
    QPoint toContent(QPoint viewportPosition) const;
    void refreshModel(Slot& slot);
    void loadPictures(Slot& slot);
    void paintHeader(QPainter& p, const QRect& r, int section) const;
    void setHovered(const QString& key);
    void showCardMenu(Slot& slot, QPoint globalPosition, bool longPress);
    void repaintCard(const QString& key);

    QList<Section> m_sections;
    QList<Laid> m_laid;
    Build m_build;
    Actions m_actions;
    QHash<QString, std::shared_ptr<Slot>> m_slots;
    QSize m_cardSize;
    int m_contentHeight = 0;
    QString m_hovered;
    // The press being followed: its card, whether it became a long press.
    QString m_pressKey;
    int m_pressHeader = -1;
    QPoint m_pressGlobal;
    bool m_longPressed = false;
    QTimer m_longPress;
};
