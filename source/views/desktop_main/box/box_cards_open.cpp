/*
 * Shows a group's boxes as cards in two grids, the upper for the user's own and PUBLIC boxes, the
 * lower for responses addressed to the user. rebuild() filters both pools of the process-wide
 * store, reuses the cards held in m_own and m_rcv by code, deletes those left over and lays the
 * rest out through place(). It runs once at construction, on notices of the store, and after a
 * tap, which goes through select() to record the chosen code. openBoxCards() creates and shows the
 * window.
 */
#include "views/desktop_main/box/box_cards_open.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace box_cards {
namespace {

constexpr int kColumns = 4;

// Gives an empty string as soon as a link of the chain is missing: no box, no canvas or no
// thumbnail set.
QString thumbnailOf(const BoxMainPtr& box) {
    return box && box->canvas && box->canvas->thumbnailUrl ? *box->canvas->thumbnailUrl : QString();
}

class BoxCardsWindow : public QWidget {
public:
    BoxCardsWindow(QString groupcode, QWidget* parent) : QWidget(parent, Qt::Window), m_group(std::move(groupcode)) {
        setObjectName(QStringLiteral("boxCardsWindow"));
        setWindowTitle(QStringLiteral("박스 카드 (%1)").arg(m_group));
        // Closing destroys the window, its cards and its store connection, so a caller that holds
        // on to the returned pointer needs a QPointer.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        auto* body = new QWidget(scroll);
        scroll->setWidget(body);
        auto* lay = new QVBoxLayout(body);
        lay->setContentsMargins(16, 12, 16, 16);
        lay->setSpacing(8);
        auto heading = [&](const QString& text) {
            auto* l = new QLabel(text, body);
            l->setFont(vopaFont(15, 700));
            lay->addWidget(l);
        };
        heading(QStringLiteral("보낸 박스와 문서"));
        m_ownGrid = new QGridLayout();
        m_ownGrid->setSpacing(10);
        lay->addLayout(m_ownGrid);
        heading(QStringLiteral("받은 박스"));
        m_rcvGrid = new QGridLayout();
        m_rcvGrid->setSpacing(10);
        lay->addLayout(m_rcvGrid);
        lay->addStretch(1);
        // The 4 stands for kColumns and has to change with it: 4 * 262 + 60 gives a width of 1108.
        resize(4 * 262 + 60, 820);
        connect(&BOX_INTERFACE_INSTANCE, &BOX_INTERFACE_PROVIDER::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    template <typename W> static void place(QGridLayout* grid, const QList<W*>& cards) {
        while (grid->count() > 0)
            grid->takeAt(0);
        // Row by row: with four columns, card 5 (the sixth) lands in row 1, column 1. addWidget()
        // also moves a card under the scrolled body, though it was created with the window as
        // parent.
        for (qsizetype i = 0; i < cards.size(); ++i)
            grid->addWidget(cards[i], int(i / kColumns), int(i % kColumns), Qt::AlignLeft | Qt::AlignTop);
        // The empty column after the last card column takes the spare width, so the cards stay
        // together at the left.
        grid->setColumnStretch(kColumns, 1);
    }

    // The pools are filtered anew on every build; the cards keep their states by code.
    void rebuild() {
        BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
        QHash<QString, BoxCardWidget*> keptOwn;
        QList<BoxCardWidget*> own;
        for (const BoxMainPtr& box : store.getSorteduserBoxPool()) {
            if (!box || box->groupcode != m_group || box->del_yn == QLatin1String("Y"))
                continue;
            // Others' message boxes show through the received responses.
            if (!isMyCode(box->usercode) && !box->type.contains(QLatin1String("PUBLIC")))
                continue;
            BoxCardInputs in;
            in.thumbnail = thumbnailOf(box);
            in.box = box;
            in.isSelected = box->boxcode == m_selected;
            // Taking the card out of m_own marks it as still wanted; what is left there after the
            // loop has lost its box and is deleted.
            BoxCardWidget* card = m_own.take(box->boxcode);
            if (card) {
                card->rebuild(in);
            } else {
                // The callbacks are set once, at creation, and hold a copy of the code rather than
                // the box, so they stay valid when a later rebuild gives the card a new record.
                const QString code = box->boxcode;
                BoxCardWidget::Callbacks cb;
                cb.onTap = [this, code] { select(code); };
                cb.onDoubleTap = [code] { zorvDebugPrint(QStringLiteral("box card opened: ") + code); };
                card = new BoxCardWidget(in, cb, this);
            }
            keptOwn.insert(box->boxcode, card);
            own << card;
        }
        qDeleteAll(m_own);
        m_own = keptOwn;
        place(m_ownGrid, own);

        const QString me = VOPA_INTERFACE_INSTANCE.signedInUser().userCode;
        QHash<QString, BoxRCVCardWidget*> keptRcv;
        QList<BoxRCVCardWidget*> rcv;
        for (const BoxUserResponsePtr& r : store.getSorteduserRCVBoxPool()) {
            if (!r || r->usercode != me || r->groupcode != m_group || r->del_yn == QLatin1String("Y"))
                continue;
            const BoxMainPtr parent = r->getParent();
            // A response shows only with its box.
            if (!parent || parent->del_yn == QLatin1String("Y") || isMyCode(parent->usercode))
                continue;
            BoxRCVCardInputs in;
            in.thumbnail = thumbnailOf(parent);
            in.response = r;
            BoxRCVCardWidget* card = m_rcv.take(r->rescode);
            if (card) {
                card->rebuild(in);
            } else {
                const QString code = r->rescode;
                BoxRCVCardWidget::Callbacks cb;
                cb.onDoubleTap = [code] { zorvDebugPrint(QStringLiteral("received box card opened: ") + code); };
                card = new BoxRCVCardWidget(in, cb, this);
            }
            keptRcv.insert(r->rescode, card);
            rcv << card;
        }
        qDeleteAll(m_rcv);
        m_rcv = keptRcv;
        place(m_rcvGrid, rcv);
    }

    // The choice is kept as a code and turned into isSelected during the rebuild, so it moves from
    // one card to another without either being made again. Tapping the chosen card again leaves it
    // chosen.
    void select(const QString& code) {
        m_selected = code;
        rebuild();
    }

    QString m_group;
    QString m_selected;
    QGridLayout* m_ownGrid = nullptr;
    QGridLayout* m_rcvGrid = nullptr;
    QHash<QString, BoxCardWidget*> m_own;
    QHash<QString, BoxRCVCardWidget*> m_rcv;
};

} // namespace

// If the parent window is already gone, the QPointer yields null and the cards open as a window
// without a parent; otherwise the parent owns them and takes them down with it.
QWidget* openBoxCards(QPointer<QWidget> window, QString groupcode) {
    if (groupcode.isEmpty()) {
        zorvDebugPrint(QStringLiteral("box cards: no group given"));
        return nullptr;
    }
    auto* w = new BoxCardsWindow(std::move(groupcode), window.data());
    w->show();
    return w;
}

} // namespace box_cards
