#pragma once

#include "library_widgets/lib_vopa_box_card_state.h"

#include <QColor>
#include <QMarginsF>
#include <QPair>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Everything one card paints, taken from its state once per build. The box lists paint many cards
// from these without a widget each.
struct BoxCardPaintModel {
    BoxCardForm form = BoxCardForm::list;
    double scale = 1.0;
    double baseWidth = 250;
    // The picture's height per card width in list form (chat form: 9/16; review form: what is left).
    double pictureRatio = 86.0 / 250.0;
    QMarginsF outer;
    bool bordered = true;
    bool hovered = false;
    bool selected = false;
    double shadowOpacity = 0.18;
    QPair<QColor, QColor> header;
    QString headerIcon;
    QString title;
    QString date;
    bool showDescription = false;
    int descriptionLines = 10;
    QString description;
    QString ownerName;
    BoxStatusArea status;
    bool statusInFooter = false;
    bool statusOverlay = false;
    QPointF overlayFromBottomRight; // (from the right, from the bottom)
    BoxBadge badge;
};

BoxCardPaintModel boxCardPaintModel(BoxCardState& state);
BoxCardPaintModel boxCardPaintModel(BoxRCVCardState& state);

// The card's own height at its width (review form: the footer and header only; the picture takes
// the rest of the height it is given).
double boxCardHeight(const BoxCardPaintModel& model);
double boxCardWidth(const BoxCardPaintModel& model);
// The size of a list-form card of either kind at that scale and width, before any state: the box
// lists lay out many cards from it.
QSizeF boxCardListSize(double scale, double width);

struct BoxCardPictures {
    QPixmap thumbnail; // null while loading or failed
    bool thumbnailLoading = false;
    QPixmap ownerPicture;
};

// Paints one card into `rect` (its width and, outside review form, its height from the model).
void paintBoxCard(QPainter& p, const QRectF& rect, const BoxCardPaintModel& model, const BoxCardPictures& pictures);

// The title in at most two lines, the second elided when it does not fit.
QStringList vopaTwoLineTitle(const QString& text, const QFont& font, double width);
