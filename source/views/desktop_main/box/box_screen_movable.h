#pragma once

#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BOX_INTERFACE_PROVIDER;
class BoxInputItem_static;
class KEY_INTERFACE_PROVIDER;
class VopaNetworkImage;

// The options of a page layer; a member left empty is the null the views may pass.
struct MovableBoxScreenOptions {
    bool isApprovalFlag = false;
    std::optional<bool> isEditable = true;
    std::optional<bool> isFormWritingMode = false;
    std::optional<bool> isResponseEditMode = false;
    bool isReviewMode = false;
    std::optional<QString> sketchUrl = QString();
    // The approval order whose slot the approval layer enables; none: the store's document's own.
    std::optional<int> approvalOrder;
};

// The layer over one displayed page of a box document: the page's top-level items as editor frames,
// or as fill-in controls in preview mode (only the approval items in approval mode), the name tags of
// radio and approval items, the selection shape, and the sketch image on top. It follows every notice
// of the box store; frames and controls of items that stay are updated in place, so a field keeps its
// focus and a drag its grab.
class MovableBoxScreen : public QWidget {
    Q_OBJECT
public:
    using Options = MovableBoxScreenOptions;

    // `store`/`keys`: none means those of the window's provider tree.
    MovableBoxScreen(QPointF pdfOffset, int pageNumber, double pageHeight, double pageWidth, double scaleRatio,
                     Options options = {}, QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr,
                     KEY_INTERFACE_PROVIDER* keys = nullptr);
    ~MovableBoxScreen() override;

    // The view's new page geometry (a resize or another page).
    void setPageGeometry(QPointF pdfOffset, int pageNumber, double pageHeight, double pageWidth, double scaleRatio);
    // The page as the view shows it, for the frames that blur what lies behind them.
    void setBackdrop(const QImage& page);
    // The same with its blur made beforehand (BoxPageBackdrop::blurPage at the page's shown size);
    // one of another size is made anew.
    void setBackdrop(const QImage& page, const QImage& blurred);
    // Brings the layer in line with the store now (notices do it on the next turn of the event loop).
    void rebuild();
    // Makes the frames' pictures for their next paint now, while the layer is not painted.
    void prepareFrames();
    // The frames' pictures over a new page behind them, started side by side on the pool; each frame
    // takes its own when it paints, after the page under them is drawn.
    void composeFrames();

    bool isEditable() const { return m_options.isEditable.value_or(true); }
    bool isFormWritingMode() const { return m_options.isFormWritingMode.value_or(false); }
    bool isResponseEditMode() const { return m_options.isResponseEditMode.value_or(false); }
    QString sketchUrl() const { return m_options.sketchUrl.value_or(QString()); }
    int pageNumber() const { return m_pageNumber; }
    double scaleRatio() const { return m_scaleRatio; }

    // What is placed now, in stacking order.
    QList<BoxInputItem_movable*> frames() const;
    QList<BoxInputItem_static*> controls() const;
    QList<QWidget*> nameTags() const;
    SelectionShape* selectionShape() const { return m_shape; }
    // The sketch image while it shows; nullptr otherwise.
    VopaNetworkImage* sketchImage() const;
    // The item records placed, in order.
    QList<MovableBoxDataPtr> placedItems() const;
    // The approval order the approval controls were given (-1: none).
    int approvalOrder() const { return m_approvalOrder; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Slot {
        MovableBoxDataPtr record;
        QWidget* tag = nullptr;
        BoxInputItem_movable* frame = nullptr;
        BoxInputItem_static* control = nullptr;
        bool editable = false;
        int approvalOrder = -1;
    };

    BOX_INTERFACE_PROVIDER& store() const;
    void scheduleRebuild();
    QList<MovableBoxDataPtr> pageItems() const;
    int currentApprovalOrder() const;
    void dropSlot(Slot& slot);
    void placeTag(Slot& slot);
    void placeSketch();
    void restack();

    QPointF m_pdfOffset;
    int m_pageNumber;
    double m_pageHeight;
    double m_pageWidth;
    double m_scaleRatio;
    Options m_options;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    QPointer<KEY_INTERFACE_PROVIDER> m_keys;

    QList<Slot> m_slots;
    SelectionShape* m_shape = nullptr;
    QPointer<VopaNetworkImage> m_sketch;
    QString m_sketchShownUrl;
    QImage m_page;
    BoxPageBackdrop m_backdrop;
    qint64 m_backdropSource = 0;
    bool m_rebuildQueued = false;
    int m_approvalOrder = -1;
    QList<QWidget*> m_stack;
};
