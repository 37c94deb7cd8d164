#pragma once

#include "views/desktop_main/box/models/movable_box_model.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class BOX_INTERFACE_PROVIDER;
class BoxInputItem_static;

// The pages of an open box with a fill-in control over every top-level item, until the page layer
// exists: each page picture `pageWidth` wide, the controls at scale pageWidth / 1280. It follows the
// store's notices by handing every control its record again.
class BoxFillInPages : public QWidget {
    Q_OBJECT
public:
    BoxFillInPages(BOX_INTERFACE_PROVIDER& store, QList<QImage> pages, int pageWidth, bool isEditable,
                   bool isReviewMode, QWidget* parent = nullptr);

    QList<BoxInputItem_static*> controls() const { return m_controls; }
    // The store's records again for every control (the refresh after a notice).
    void refresh();

private:
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    QList<BoxInputItem_static*> m_controls;
    bool m_refreshQueued = false;
};

// Opens the fill-in pages of a box from the pools (or the server) in a window of its own over the
// main one: the start-up option --fill-box calls it. False, with one debug line, when the box or its
// pages cannot be had.
namespace box_fill_in {

QCoro::Task<bool> openFillIn(QPointer<QWidget> window, QString boxcode);

} // namespace box_fill_in
