#pragma once

#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QList>
#include <QString>
#include <QStringList>

class BOX_INTERFACE_PROVIDER;

// What the box lists put on screen, worked out from the box store's pools on every build; no copy of
// the pools is kept between builds.

// The signed-in user as the lists filter by.
struct BoxListUser {
    QString groupcode;
    QString usercode;
    QString usertype;
    // The signed-in user of the central state.
    static BoxListUser signedIn();
};

// A query as the search field gives it: trimmed.
QString boxListQuery(const QString& typed);
// The title, else the owner's display name, holds the query (lower case, NFC) or its initial
// consonants. An empty query matches everything.
bool boxListMatches(const QString& query, const BoxMain& box);

// One card of a section: a box card for `box`, or a received-box card for `response`.
struct BoxListEntry {
    BoxMainPtr box;
    BoxUserResponsePtr response;
    // The code the card is kept by across rebuilds.
    QString key() const;
};

// "보낸 박스": own box messages and forms of the group, not deleted, one per code, pool order.
QList<BoxListEntry> boxListSent(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query);
// "받은 박스": my responses with a pooled, undeleted parent, the newest per box; a form that another
// member filled in and sent to me stands as a box card of a fresh copy of its box. `phone` takes
// the phone list's kinds of received boxes.
QList<BoxListEntry> boxListReceived(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query,
                                    bool phone = false);

// The received section's parent copies are made anew at the next build (a document view opened or
// closed, and may have changed a box's items in place).
void boxListRenewCopies();

// The document list's four sections, by the user's type.
struct BoxDocumentSections {
    QList<BoxListEntry> my;       // "PRIVATE"
    QList<BoxListEntry> ours;     // "PUBLIC", staff only
    QList<BoxListEntry> ourForms; // "PUBLIC_FORM"
    QList<BoxListEntry> myForms;  // "PRIVATE_FORM"
};
BoxDocumentSections boxDocumentSections(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& query);

// The phone list's own-pool section of one kind ("BOXMESSAGE", "PRIVATE", "PUBLIC", "PRIVATE_FORM",
// "PUBLIC_FORM"). "BOXMESSAGE" sets a pooled own "RCV_BOXMESSAGE" back to "BOXMESSAGE".
QList<BoxListEntry> boxPhoneSection(BOX_INTERFACE_PROVIDER& store, const BoxListUser& me, const QString& kind,
                                    const QString& query);

// Rebuilds the box's receiver room records from the rooms the central state knows and gives the
// receiver-tree tabs: "우리의 방" for a public room, "나만의 방" for a personal one, "친구" for
// receiver users; empty when none applies.
QStringList boxReceiverTabLabels(BoxMain& box);
QStringList boxDefaultTreeTabLabels();

// The desktop slider: 0.5 to 3 in 20 steps.
inline constexpr double kBoxScaleMin = 0.5;
inline constexpr double kBoxScaleMax = 3.0;
inline constexpr int kBoxScaleSteps = 20;
double boxSliderScale(int position);
int boxSliderPosition(double scale);
// The section title's font size at a card scale.
double boxSectionTitleSize(double cardScale);

// The phone list: card width = screen width − 32, 358 above 390; scale steps.
double boxPhoneCardWidth(double screenWidth);
const QList<double>& boxPhoneScaleSteps();
// The slider position of a scale: the first step equal to it, else the last.
int boxPhoneScalePosition(double scale);

// The empty screens' texts.
QString boxMessageEmptyText();
QString boxDocumentEmptyText(bool formTab);
