/*
 * Builds the shop's pages: a home page with chips, a recommended card and banners, category pages
 * with picture cards, a picture detail page and a buy page. Taps go through open or replaceWith,
 * which find the application's navigator and put the new page on it. Each page they push carries a
 * property naming the page from which the shop was entered, and vopaShopEntryPage reads it back.
 * The buy button and the buy page's Home entry use it to return to that point without clearing
 * what lies below. Cards, chips and texts are mostly wrapped in FadeAnimation, so their size
 * limits must be set before the wrapping.
 */
#include "views/shopping/shopping_pages.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/shopping/shop_fade_animation.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <iterator>

namespace {

// Dynamic property on a pushed shop page. It holds a QPointer, so an entry page that has since
// been destroyed reads as null and not as a dangling address.
const char* kEntryProperty = "vopaShopEntry";

// Turns an asset path into a Qt resource path: "shopping/a.png" becomes ":/shopping/a.png".
QString res(const QString& assetPath) {
    return QStringLiteral(":/") + assetPath;
}

// The application's navigator that holds `w`, and its page holding `w`; the main window's
// navigator when `w` is on none.
VopaNavigator* navigatorOf(const QWidget* w, QWidget** page = nullptr) {
    // Cleared first, so that the fallback to the main window's navigator leaves it null.
    // replaceWith relies on this to tell that `from` lies on no page it could replace.
    if (page)
        *page = nullptr;
    if (VopaNavigator* nav = VopaNavigator::of(const_cast<QWidget*>(w), page))
        return nav;
    return navigatorKey.data();
}

// Stores the entry page on `page` and hands `page` back, so the call fits inside a push. A null
// entry is stored too: the property then exists but yields null.
QWidget* withEntry(QWidget* page, QWidget* entry) {
    page->setProperty(kEntryProperty, QVariant::fromValue(QPointer<QWidget>(entry)));
    return page;
}

// Takes over `page`: it goes to the navigator, or is deleted when there is none, so callers may
// pass a fresh object and forget it. The entry is looked up from `from` and copied to the new
// page, which is how it travels from home to category to detail page.
void open(const QWidget* from, QWidget* page) {
    if (VopaNavigator* nav = navigatorOf(from)) {
        nav->push(withEntry(page, vopaShopEntryPage(from)));
        return;
    }
    zorvDebugPrint(QStringLiteral("shop open(): no navigator"));
    delete page;
}

// The new page takes the place of the page that holds `from`.
void replaceWith(const QWidget* from, QWidget* page) {
    // Both are needed: the navigator to push on, and the page to close. With either one missing
    // nothing changes on the stack and the new page is deleted.
    QWidget* current = nullptr;
    VopaNavigator* nav = navigatorOf(from, &current);
    if (!nav || !current) {
        zorvDebugPrint(QStringLiteral("shop replace(): no navigator"));
        delete page;
        return;
    }
    // Must be read before closePage, because the lookup starts at `from`, which sits inside the
    // page about to be closed.
    QWidget* entry = vopaShopEntryPage(from);
    nav->closePage(current);
    nav->push(withEntry(page, entry));
}

// Closes the pages above `page`; false when `page` is not on the stack.
bool closeAbove(VopaNavigator* nav, QWidget* page) {
    // A null page counts as not on the stack.
    const int at = page ? nav->indexOf(page) : -1;
    if (at < 0)
        return false;
    // With `page` at index 1 of 4 pages, closePage gets the page at index 2. When `page` is
    // already on top there is nothing to close, and the result is still true.
    if (at + 1 < nav->count())
        nav->closePage(nav->widget(at + 1));
    return true;
}

// The colour and the transparent background are set by a style sheet on the label itself. A caller
// that sets another sheet replaces this one whole and has to name the colour again.
QLabel* text(const QString& t, int size, bool bold, const QColor& color, QWidget* parent = nullptr) {
    auto* l = new QLabel(t, parent);
    l->setFont(vopaFont(size, bold ? 700 : 400));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A clickable area; `onTap` empty: it never reacts.
class Tappable : public QWidget {
public:
    explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {}
    std::function<void()> m_onTap;

protected:
    // The tap fires on release and only when the pointer is still inside, so sliding off the area
    // before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_onTap && rect().contains(e->position().toPoint()))
            m_onTap();
    }
};

// A category chip. The selected one has a light grey background with corners of radius 20, held
// to half the height as the round ends of a pill.
class Chip : public Tappable {
public:
    Chip(bool selected, std::function<void()> onTap) : Tappable(std::move(onTap)), m_selected(selected) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // An unselected chip paints nothing of its own and shows just its label.
        if (!m_selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        // A chip 36 high gets radius 18, and one 40 high gets the full 20.
        const qreal radius = std::min<qreal>(20, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    bool m_selected;
};

// Returns the FadeAnimation around the chip, not the chip. The object name and the "selected"
// property are on the inner widget, so look for them with a child search.
QWidget* chip(const QString& label, int height, double widthFactor, int textSize, bool selected, double delay,
              std::function<void()> onTap, QWidget* parent) {
    auto* c = new Chip(selected, std::move(onTap));
    c->setObjectName(QStringLiteral("shopChip_") + label);
    c->setProperty("selected", selected);
    // The width follows from the height: 36 × 2.0 gives 72, 40 × 2.2 gives 88. It has to be fixed
    // before the wrapping below, since FadeAnimation copies the child's size limits once, in its
    // constructor.
    c->setFixedSize(int(std::lround(height * widthFactor)), height);
    auto* lay = new QHBoxLayout(c);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* l = text(label, textSize, false, Qt::black, c);
    l->setAlignment(Qt::AlignCenter);
    // The label covers the whole chip, so it lets the mouse through and the release arrives at the
    // chip.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(l);
    return new FadeAnimation(delay, c, parent);
}

// A white disc with a heart in it, red when filled and black when outlined. The corner radius of
// 17 is just under half of the 35 pixel side, which makes the square label look round.
QWidget* heartCircle(bool filled, QWidget* parent) {
    auto* circle = new QLabel(parent);
    circle->setFixedSize(35, 35);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("background:white;border-radius:17px;"));
    circle->setPixmap(vopaTintedSvg(filled ? QStringLiteral(":/icons/heart.svg")
                                           : QStringLiteral(":/icons/heart_outline.svg"),
                                    filled ? QColor(Qt::red) : QColor(Qt::black), QSize(20, 20), 2.0));
    return circle;
}

// A picture card: the picture covering it (or fitted inside), rounded corners and a grey shadow
// below. The shadow is painted in the card's own lower `shadowRoom` pixels: a graphics effect here
// would sit inside the entry animation's effect, and nested effects do not render.
class PictureCard : public Tappable {
public:
    // `shadowRoom` is the strip at the bottom of the widget that belongs to the shadow and not to
    // the card. It must be at least shadowY + blur / 2, or the shadow is cut off at the widget's
    // edge: 5 + 4 = 9 fits in 10, and 10 + 5 = 15 fits in 20. With 0 no shadow is painted at all.
    PictureCard(const QString& picture, bool cover, int shadowY, int blur, int shadowRoom,
                std::function<void()> onTap, QWidget* parent = nullptr, qreal radius = 20)
        : Tappable(std::move(onTap), parent), m_picture(picture), m_cover(cover), m_shadowY(shadowY),
          m_blur(blur), m_shadowRoom(shadowRoom), m_radius(radius) {
        setObjectName(QStringLiteral("shopCard"));
        m_pixmap.load(picture);
        setCursor(Qt::PointingHandCursor);
    }
    QString picture() const { return m_picture; }
    // The card itself, without the room of its shadow.
    QRect cardRect() const { return rect().adjusted(0, 0, 0, -m_shadowRoom); }
    // Takes the height of the visible card and adds the shadow's room, so 250 with a room of 10
    // makes a widget 260 high. Calling setFixedHeight directly gives the same result only for a
    // card without a shadow.
    void setCardHeight(int h) { setFixedHeight(h + m_shadowRoom); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(cardRect());
        if (m_shadowRoom > 0 && m_blur > 0) {
            // A soft #BDBDBD shade: rings of falling strength around the card moved down.
            p.setPen(Qt::NoPen);
            // One ring for every 2 pixels of blur, and at least one. A blur of 8 gives 4 rings
            // that grow the card by 4, 3, 2 and 1 pixels with alpha 40, 50, 60 and 70. They are
            // drawn from the largest inwards, so the layers add up and the shade is strongest next
            // to the card.
            const int rings = std::max(1, m_blur / 2);
            for (int i = rings; i >= 1; --i) {
                const QColor c(0xBD, 0xBD, 0xBD, 40 + 10 * (rings - i));
                p.setBrush(c);
                const qreal grow = i * (m_blur / 2.0) / rings;
                p.drawRoundedRect(card.translated(0, m_shadowY).adjusted(-grow, -grow, grow, grow),
                                  m_radius + grow, m_radius + grow);
            }
        }
        QPainterPath clip;
        clip.addRoundedRect(card, m_radius, m_radius);
        // White goes under the picture because a fitted picture can leave parts of the card bare,
        // and the shadow rings would show through there.
        p.fillPath(clip, Qt::white);
        p.setClipPath(clip);
        if (m_cover)
            vopaDrawCover(p, card, m_pixmap);
        else
            vopaDrawContain(p, card, m_pixmap);
    }

private:
    QString m_picture;
    bool m_cover;
    int m_shadowY;
    int m_blur;
    int m_shadowRoom;
    qreal m_radius;
    QPixmap m_pixmap;
};

// The scroll area takes ownership of `body`. As the area is resizable, `body` follows its width,
// and a page grows downwards and scrolls vertically.
QScrollArea* scrolling(QWidget* owner, QWidget* body) {
    auto* area = new QScrollArea(owner);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(body);
    return area;
}

// A row of chips that scrolls sideways when it is wider than the page.
QHBoxLayout* chipRow(QVBoxLayout* into) {
    // Five home chips of 72 pixels with four gaps of 10 already take 400 pixels, so the strip gets
    // a scroll area of its own. The layout returned belongs to the strip, and callers add the
    // chips to it and then a stretch that keeps them to the left.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(strip);
    // Both bars are hidden, so the height only has to hold the chips, which are 36 or 40 pixels
    // high.
    area->setFixedHeight(44);
    into->addWidget(area);
    return row;
}

// The app bar and the drawer of the category and buy pages.
struct AppFrame {
    // The layout inside the scrolling part, where a page adds its own content.
    QVBoxLayout* body = nullptr;
};

// The side panel with a header picture and three entries. Only Home is given the handler; the
// other two get an empty function and do not react. The same happens to Home when `onHome` is
// empty, as on the category pages.
class Drawer : public QWidget {
public:
    Drawer(std::function<void()> onHome, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("shopDrawer"));
        setAttribute(Qt::WA_StyledBackground);
        // The selector names the panel itself, so the white background does not spread to the
        // widgets inside it.
        setStyleSheet(QStringLiteral("#shopDrawer{background:white;}"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* header = new QLabel(this);
        header->setObjectName(QStringLiteral("shopDrawerHeader"));
        header->setFixedHeight(160);
        header->setScaledContents(true);
        header->setPixmap(QPixmap(QStringLiteral(":/shopping/images/header.jpg")));
        lay->addWidget(header);
        const std::pair<QString, QString> entries[] = {
            {QStringLiteral("Home"), QStringLiteral(":/icons/home.svg")},
            {QStringLiteral("Setting"), QStringLiteral(":/icons/settings.svg")},
            {QStringLiteral("Products"), QStringLiteral(":/icons/pages.svg")}};
        for (const auto& [title, icon] : entries) {
            auto* entry =
                new Tappable(title == QLatin1String("Home") ? onHome : std::function<void()>(), this);
            entry->setObjectName(QStringLiteral("shopDrawer_") + title);
            auto* el = new QHBoxLayout(entry);
            el->setContentsMargins(16, 12, 16, 12);
            auto* i = new QLabel(entry);
            i->setPixmap(vopaTintedSvg(icon, Qt::black, QSize(24, 24), 2.0));
            el->addWidget(i);
            el->addSpacing(24);
            el->addWidget(text(title, 15, true, Qt::black, entry));
            el->addStretch();
            lay->addWidget(entry);
        }
        lay->addStretch();
    }
};

// Installs the page's outer layout, so the page must not have one yet. The bar stays fixed at the
// top and only the body below it scrolls.
AppFrame appFrame(QWidget* page, const QString& title, std::function<void()> onHome, bool withBack) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("shopAppBar"));
    bar->setFixedHeight(56);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 0, 8, 0);
    // The drawer is a child of the page but in no layout, so it floats over the content. It is
    // hidden explicitly, because otherwise showing the page would show it as well.
    auto* drawer = new Drawer(std::move(onHome), page);
    drawer->hide();
    if (withBack) {
        auto* back = new QPushButton(bar);
        back->setObjectName(QStringLiteral("shopBack"));
        back->setFlat(true);
        back->setIcon(
            QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_back.svg"), Qt::black, QSize(24, 24), 2.0)));
        QObject::connect(back, &QPushButton::clicked, page, [page] { vopaCloseCurrentPage(page); });
        bl->addWidget(back);
    }
    auto* menu = new QPushButton(bar);
    menu->setObjectName(QStringLiteral("shopDrawerButton"));
    menu->setFlat(true);
    menu->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/menu.svg"), Qt::black, QSize(24, 24), 2.0)));
    QObject::connect(menu, &QPushButton::clicked, page, [page, drawer] {
        // No layout sizes the drawer, so its geometry is worked out at each click from the page's
        // present size. A page 360 wide gives 288, and from 380 on the width stays at 304.
        drawer->setGeometry(0, 0, std::min(304, page->width() * 4 / 5), page->height());
        drawer->setVisible(!drawer->isVisible());
        // The bar and the body were created after the drawer and would otherwise lie over it.
        drawer->raise();
    });
    bl->addWidget(menu);
    bl->addSpacing(8);
    bl->addWidget(text(title, 25, false, Qt::black, bar));
    bl->addStretch();
    for (const QString& icon :
         {QStringLiteral(":/icons/bell.svg"), QStringLiteral(":/icons/shopping_cart.svg")}) {
        auto* i = new QLabel(bar);
        i->setPixmap(vopaTintedSvg(icon, Qt::black, QSize(24, 24), 2.0));
        bl->addWidget(i);
        bl->addSpacing(8);
    }
    outer->addWidget(bar);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("shopBody"));
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(20, 20, 20, 20);
    lay->setSpacing(0);
    outer->addWidget(scrolling(page, body));
    return {lay};
}

// One card of a category page. `picture` is a file name under ":/shopping/images/", and `delay`
// counts in the units of FadeAnimation, so 1.9 means 950 ms at 500 ms a unit. The texts are read
// as Latin-1.
struct CardSpec {
    const char* picture;
    double delay;
    const char* maker;
    const char* model;
    int price;
};

// The order here is the order on the page from top to bottom. A value outside the four kinds gives
// an empty list and so a page without cards.
QList<CardSpec> cardsOf(ShopCategoryPage::Kind kind) {
    using K = ShopCategoryPage::Kind;
    switch (kind) {
    case K::Air:
        return {{"eight.jpg", 1.9, "Vopa", "Air Cloud", 130},
                {"nine.jpg", 1.9, "Vopa", "Air Street", 130},
                {"eleven.jpg", 1.9, "Vopa", "Air Max Blue", 160},
                {"twelve.jpg", 2.0, "Vopa", "Air Forest", 130},
                {"thirteen.jpg", 2.1, "Vopa", "Air Red", 130}};
    case K::Sneakers:
        return {{"two.jpg", 1.1, "Vopa", "Sneakers", 100},
                {"three.jpg", 1.2, "Vopa", "Sneakers", 100},
                {"seven.jpg", 1.3, "Vopa", "Sneakers", 100},
                {"ten.jpg", 1.4, "Vopa", "Sneakers", 100}};
    case K::Running:
        return {{"one.jpg", 1.1, "Vopa", "Run", 60},
                {"six.jpg", 1.2, "Vopa", "Run", 60},
                {"running2.jpg", 1.3, "Vopa", "Run", 60}};
    case K::Football:
        return {{"football1.jpg", 1.1, "Vopa", "Football", 200}};
    }
    return {};
}

const QString kHeadline = QStringLiteral("2024 어린이책 대상 수상 · 한빛 작가 그림책 세트");
const QString kDescription =
    QStringLiteral("숲속 음악회 · 달빛 기차 · 구름 빵집 · 바다 편지 · 별 세는 밤 · 눈사람 학교 | 한빛 "
                   "글·그림 | 보파출판, 새솔북스 | 2024년 3월 15일");

// Each picture with its height divided by its width. The position in this table is also the index
// into m_banners, so the two must keep the same order.
const std::pair<const char*, double> kBanners[] = {{"shopping/a.png", 1.834375},
                                                   {"shopping/b.png", 1.8182291666666666},
                                                   {"shopping/c.png", 1.7005208333333333}};

} // namespace

// Climbs from the given widget through its parents. A page that was pushed by open or replaceWith
// answers with its stored entry, even if that has become null. The home page carries no such
// property of its own by this code, so there the entry is the navigator page that holds it. A
// widget under neither gives null.
QWidget* vopaShopEntryPage(const QWidget* shopPage) {
    for (const QWidget* w = shopPage; w; w = w->parentWidget()) {
        const QVariant v = w->property(kEntryProperty);
        if (v.isValid())
            return v.value<QPointer<QWidget>>().data();
        if (qobject_cast<const ShoppingHomePage*>(w)) {
            QWidget* page = nullptr;
            VopaNavigator::of(const_cast<QWidget*>(w), &page);
            return page;
        }
    }
    return nullptr;
}

ShoppingHomePage::ShoppingHomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShoppingHomePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(20, 20, 20, 20);
    lay->setSpacing(0);
    QHBoxLayout* chips = chipRow(lay);
    struct ChipSpec {
        QString label;
        int size;
        double delay;
        bool selected;
        std::optional<ShopCategoryPage::Kind> opens;
    };
    // The first chip stands for the page already showing: it is selected, opens nothing and so
    // gets an empty tap. The others each open one category kind.
    const ChipSpec list[] = {{QStringLiteral("전체"), 16, 0.25, true, std::nullopt},
                             {QStringLiteral("도서"), 14, 0.3, false, ShopCategoryPage::Kind::Sneakers},
                             {QStringLiteral("문구"), 14, 0.4, false, ShopCategoryPage::Kind::Football},
                             {QStringLiteral("강의"), 14, 0.5, false, ShopCategoryPage::Kind::Running},
                             {QStringLiteral("기타"), 14, 0.6, false, ShopCategoryPage::Kind::Air}};
    for (const ChipSpec& c : list) {
        std::function<void()> tap;
        if (c.opens) {
            // Copied by value, since the tap runs long after this local table is gone.
            const ShopCategoryPage::Kind kind = *c.opens;
            tap = [this, kind] { open(this, ShopCategoryPage::make(kind)); };
        }
        chips->addWidget(
            chip(c.label, 36, 2.0, c.size, c.selected, c.delay, tap, body));
    }
    chips->addSpacing(20);
    chips->addStretch();
    lay->addSpacing(15);

    const QString bookset = QStringLiteral(":/shopping/books/bookset.jpg");
    // The 10 pixels of margin below the card hold its shadow.
    auto* card = new PictureCard(bookset, false, 5, 8, 10, [this, bookset] { open(this, new Shoes(bookset)); });
    card->setObjectName(QStringLiteral("shopRecommended"));
    card->setCardHeight(250);
    auto* cl = new QVBoxLayout(card);
    // The extra 10 at the bottom is the shadow's room, which keeps the content inside the visible
    // card.
    cl->setContentsMargins(20, 20, 20, 20 + 10);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new FadeAnimation(0.1, text(QStringLiteral("도서 추천"), 24, true, Qt::black)));
    left->addSpacing(85);
    auto* headline = text(kHeadline, 20, false, Qt::white);
    headline->setWordWrap(true);
    // Replaces the sheet set by text(), so the white has to be named again. The half-transparent
    // box keeps the headline readable over the picture.
    headline->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,80);padding:8px;"));
    left->addWidget(new FadeAnimation(0.1, headline));
    left->addStretch();
    top->addLayout(left, 1);
    top->addWidget(new FadeAnimation(0.2, heartCircle(true, nullptr)), 0, Qt::AlignTop);
    cl->addLayout(top);
    // Must come after addLayout: only then do the labels built without a parent become children of
    // the card, where this search finds them. They let the mouse through, so a tap on a text opens
    // the detail page as well.
    for (QLabel* l : card->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(new FadeAnimation(0, card));

    for (const auto& [path, factor] : kBanners) {
        // A plain picture: no shadow, no room for one, square corners and no tap. The arrow cursor
        // set below undoes the pointing hand that PictureCard sets for itself.
        auto* banner = new PictureCard(res(QString::fromLatin1(path)), false, 0, 0, 0, {}, nullptr, 0);
        banner->setObjectName(QStringLiteral("shopBanner"));
        banner->setCursor(Qt::ArrowCursor);
        m_banners.append(banner);
        lay->addWidget(banner);
    }
    outer->addWidget(scrolling(this, body));
    // A first guess, because the page may not be in its final window yet. resizeEvent repeats it
    // with the real width.
    sizeBanners();
}

void ShoppingHomePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    sizeBanners();
}

// The banners are as high as the window's width times their factor.
void ShoppingHomePage::sizeBanners() {
    // The width of the whole window counts, not that of the page or the banner. At 400 pixels the
    // first banner gets 400 × 1.834375 = 733.75, rounded to 734.
    const int windowWidth = window()->width();
    for (qsizetype i = 0; i < m_banners.size() && i < qsizetype(std::size(kBanners)); ++i)
        m_banners.at(i)->setFixedHeight(int(std::lround(windowWidth * kBanners[i].second)));
}

// Creates a page without a parent. The caller has to hand it on, and open and replaceWith either
// push it or delete it.
QWidget* ShopCategoryPage::make(Kind kind) {
    switch (kind) {
    case Kind::Air:
        return new Air;
    case Kind::Sneakers:
        return new Sneakers;
    case Kind::Running:
        return new Running;
    case Kind::Football:
        return new Football;
    }
    return nullptr;
}

ShopCategoryPage::ShopCategoryPage(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("ShopCategoryPage"));
    setAutoFillBackground(true);
    // No Home handler and no back button here. The page is left through whatever the navigator
    // offers, or replaced by way of the chips.
    AppFrame frame = appFrame(this, QStringLiteral("Shoes"), {}, false);
    QHBoxLayout* chips = chipRow(frame.body);
    const std::tuple<QString, int, double, std::optional<Kind>> list[] = {
        {QStringLiteral("All"), 20, 1.0, std::nullopt},
        {QStringLiteral("Sneakers"), 17, 1.1, Kind::Sneakers},
        {QStringLiteral("Football"), 17, 1.2, Kind::Football},
        {QStringLiteral("Running"), 17, 1.3, Kind::Running},
        {QStringLiteral("Air"), 17, 1.4, Kind::Air}};
    for (const auto& [label, size, delay, target] : list) {
        std::function<void()> tap;
        // The page's own chip: a fresh copy, except on Sneakers where it does nothing.
        if (target && !(*target == kind && kind == Kind::Sneakers)) {
            // A plain copy for the tap, which outlives the table. The page is replaced and not
            // pushed, so going through several categories leaves one category page on the stack.
            const Kind t = *target;
            tap = [this, t] { replaceWith(this, make(t)); };
        }
        // "All" has no target and is therefore never the selected one.
        chips->addWidget(chip(label, 40, 2.2, size, target && *target == kind, delay, tap, nullptr));
    }
    chips->addSpacing(20);
    chips->addStretch();
    frame.body->addSpacing(20);
    for (const CardSpec& c : cardsOf(kind)) {
        const QString picture = QStringLiteral(":/shopping/images/") + QString::fromLatin1(c.picture);
        auto* card =
            new PictureCard(picture, true, 10, 10, 20, [this, picture] { open(this, new Shoes(picture)); });
        // The 20 pixels of margin below the card hold its shadow.
        card->setCardHeight(250);
        // The layout sits on the card itself, over the painted picture. The bottom margin adds the
        // shadow's 20 pixels to the usual 20, so the price stays inside the card.
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(20, 20, 20, 20 + 20);
        auto* top = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(new FadeAnimation(1.0, text(QString::fromLatin1(c.maker), 30, true, Qt::white)));
        left->addSpacing(10);
        left->addWidget(new FadeAnimation(1.1, text(QString::fromLatin1(c.model), 20, false, Qt::white)));
        top->addLayout(left, 1);
        top->addWidget(new FadeAnimation(1.2, heartCircle(false, nullptr)), 0, Qt::AlignTop);
        cl->addLayout(top);
        cl->addStretch();
        auto* price = text(QString::number(c.price) + QStringLiteral("$"), 30, true, Qt::white);
        price->setObjectName(QStringLiteral("shopPrice"));
        cl->addWidget(new FadeAnimation(1.2, price), 0, Qt::AlignLeft);
        // Runs after the price is added, so that this label too lets taps through to the card.
        for (QLabel* l : card->findChildren<QLabel*>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame.body->addWidget(new FadeAnimation(c.delay, card));
    }
    frame.body->addStretch();
}

namespace {

// The bottom shade of the detail page: black at 90 % at the bottom to transparent at half height.
class BottomShade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient runs upwards, from the bottom edge to half height. For a height of 500 it
    // starts at y = 500 with alpha 230 of 255 and is gone at y = 250; the upper half is left
    // unpainted.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, height(), 0, height() / 2.0);
        g.setColorAt(0, QColor(0, 0, 0, 230));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, height() / 2.0, width(), height() / 2.0), g);
    }
};

// The first screen of the detail page: the picture fills it; the top controls and the bottom shade
// lie over it, the shade on its lower 500 pixels.
class DetailCanvas : public QWidget {
public:
    static constexpr int kShadeHeight = 500;
    // Set by the detail page after the canvas is created. All three are children of the canvas and
    // are placed by hand, because they overlap.
    QWidget* picture = nullptr;
    QWidget* topRow = nullptr;
    QWidget* shade = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // A resize that arrives before all three are set is skipped.
        if (!picture || !topRow || !shade)
            return;
        picture->setGeometry(rect());
        // Inset by 20 pixels on both sides: a width of 400 gives a row 360 wide. The bound keeps
        // the width from going negative below 40.
        topRow->setGeometry(20, 50, std::max(0, width() - 40), topRow->sizeHint().height());
        // The shade hangs from the bottom edge: at a height of 900 it starts at 400, and at the
        // least height of 640 it starts at 140, below the controls.
        shade->setGeometry(0, std::max(0, height() - kShadeHeight), width(),
                           std::min(height(), kShadeHeight));
        // Both must stay above the picture. The shade is raised last and would cover the controls
        // if the two met.
        topRow->raise();
        shade->raise();
    }
};

} // namespace

// The detail page: one screen-high canvas in a scroll area, with the picture at the back, the back
// button and heart at the top, and the texts and the pay button in the shade at the bottom.
Shoes::Shoes(const QString& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {
    setObjectName(QStringLiteral("Shoes"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new DetailCanvas;
    canvas->setObjectName(QStringLiteral("shopDetailScreen"));
    // Below this height the back arrow and the shade would meet: the page scrolls instead.
    canvas->setMinimumHeight(640);

    // The picture fills the first screen, so its shadow would fall below it, out of sight: none is
    // painted. The controls and the shade are its siblings, laid over it.
    auto* cover = new PictureCard(picture, true, 10, 10, 0, {}, canvas, 0);
    cover->setObjectName(QStringLiteral("shopDetailPicture"));
    cover->setCursor(Qt::ArrowCursor);
    canvas->picture = cover;

    auto* topRow = new QWidget(canvas);
    auto* top = new QHBoxLayout(topRow);
    top->setContentsMargins(0, 0, 0, 0);
    auto* back = new QPushButton(topRow);
    back->setObjectName(QStringLiteral("shopBack"));
    back->setFlat(true);
    back->setIcon(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_back.svg"), Qt::white, QSize(24, 24), 2.0)));
    connect(back, &QPushButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    top->addWidget(back);
    top->addStretch();
    top->addWidget(heartCircle(true, topRow));
    canvas->topRow = topRow;

    auto* shade = new BottomShade;
    shade->setObjectName(QStringLiteral("shopDetailShade"));
    // Fixed before the shade is wrapped, as FadeAnimation takes its own size limits from the
    // child.
    shade->setFixedHeight(DetailCanvas::kShadeHeight);
    auto* sl = new QVBoxLayout(shade);
    sl->setContentsMargins(16, 16, 16, 16);
    sl->setSpacing(0);
    // Pushes the texts and the button down to where the shade is dark.
    sl->addStretch();
    sl->addSpacing(15);
    // The box with the headline and the description; the price sits over its lower right corner,
    // 10 pixels from the right, reaching 5 pixels below it.
    auto* boxArea = new QWidget;
    // The box and the price go into the same grid cell, which is what lets them overlap. The price
    // is added second and so lies on top.
    auto* boxAreaLay = new QGridLayout(boxArea);
    boxAreaLay->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("shopDetailBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#shopDetailBox{background:rgba(0,0,0,80);}"));
    auto* boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(5, 5, 5, 5);
    boxLay->setSpacing(0);
    auto* headline = text(kHeadline, 25, true, Qt::white);
    headline->setWordWrap(true);
    boxLay->addWidget(new FadeAnimation(1.4, headline));
    boxLay->addSpacing(16);
    auto* desc = text(kDescription, 14, true, Qt::white);
    desc->setWordWrap(true);
    boxLay->addWidget(new FadeAnimation(1.4, desc));
    // Room for the price's upper part inside the box.
    boxLay->addSpacing(QFontMetrics(vopaFont(20, 700)).height() - 5);
    auto* boxHolder = new QWidget;
    auto* boxHolderLay = new QVBoxLayout(boxHolder);
    // The box ends 5 pixels above the bottom of the cell while the price is aligned to the bottom
    // itself, so the price hangs out by those 5 pixels.
    boxHolderLay->setContentsMargins(0, 0, 0, 5);
    boxHolderLay->addWidget(box);
    boxAreaLay->addWidget(boxHolder, 0, 0);
    auto* price = text(QStringLiteral("77,670원"), 20, true, Qt::white);
    price->setObjectName(QStringLiteral("shopPrice"));
    auto* priceHolder = new QWidget;
    auto* priceLay = new QHBoxLayout(priceHolder);
    priceLay->setContentsMargins(0, 0, 10, 0);
    priceLay->addStretch();
    priceLay->addWidget(new FadeAnimation(1.5, price));
    // Aligned only vertically, so the holder keeps the full width and the stretch inside it can
    // push the price to the right.
    boxAreaLay->addWidget(priceHolder, 0, 0, Qt::AlignBottom);
    sl->addWidget(boxArea);
    sl->addSpacing(30);
    auto* buy = new QPushButton(QStringLiteral("결재 하기"));
    buy->setObjectName(QStringLiteral("shopPay"));
    buy->setFixedHeight(50);
    buy->setFont(vopaFont(16, 700));
    buy->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:black;border:none;border-radius:15px;}"));
    connect(buy, &QPushButton::clicked, this, [this] {
        // The navigator and the entry are fetched into locals first, because closing the pages
        // above the entry can take this page along. Nothing after that touches `this`.
        VopaNavigator* nav = navigatorOf(this);
        if (!nav)
            return;
        // Back to where the user came from, with the buy page on top: clearing the whole stack
        // would leave the user stranded in the shop.
        QWidget* entry = vopaShopEntryPage(this);
        // From entry, category, detail the stack becomes entry, buy page. The buy page gets the
        // entry passed on, so its Home can find it. If the entry is null or has left the stack,
        // the buy page replaces everything and carries no entry.
        if (closeAbove(nav, entry))
            nav->push(withEntry(new BuyPage, entry));
        else
            nav->replaceAll(new BuyPage);
    });
    sl->addWidget(new FadeAnimation(1.5, buy));
    sl->addSpacing(30);
    // The canvas places the wrapper, and the wrapper moves the shade inside itself during the
    // animation, so the two do not fight over one geometry.
    canvas->shade = new FadeAnimation(1.0, shade, canvas);

    // Comes last, so the resize that the scroll area gives the canvas finds all three parts in
    // place.
    outer->addWidget(scrolling(this, canvas));
}

BuyPage::BuyPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BuyPage"));
    setAutoFillBackground(true);
    AppFrame frame = appFrame(
        this, QStringLiteral("BuyPage"),
        [this] {
            // Home: the Sneakers page in the buy page's place (the pages below stay).
            QWidget* entry = vopaShopEntryPage(this);
            // Checked before any page is created: without a navigator the tap does nothing. With
            // the entry still on the stack, replaceWith swaps only this page and hands the entry
            // on to the Sneakers page; otherwise the Sneakers page becomes the only one.
            VopaNavigator* nav = navigatorOf(this);
            if (nav && entry && nav->indexOf(entry) >= 0)
                replaceWith(this, new Sneakers);
            else if (nav)
                nav->replaceAll(new Sneakers);
        },
        true);
    // This stretch and the one after the text share the free height equally, which centres the
    // text.
    frame.body->addStretch();
    auto* l = text(QStringLiteral("Buy Page"), 16, false, Qt::black);
    l->setObjectName(QStringLiteral("shopBuyText"));
    l->setAlignment(Qt::AlignCenter);
    frame.body->addWidget(l);
    frame.body->addStretch();
}
