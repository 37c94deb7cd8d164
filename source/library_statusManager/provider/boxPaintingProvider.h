#pragma once

#include "platform/vopa_free_hand_canvas.h"

#include <QImage>
#include <QObject>
#include <QPen>

#include <memory>
#include <optional>

// The sketch state that outlives one sketch painter: the page picture to sketch on, a canvas
// controller whose stroke width the response screens' pickers set, and the paint of shapes. One
// object for the process; every window's provider tree holds it.
class BOX_PAINTING_PROVIDER : public QObject {
    Q_OBJECT
public:
    // The holder, re-initialised: every window's tree builds it so at start-up.
    static BOX_PAINTING_PROVIDER& create();
    // The holder as it is.
    static BOX_PAINTING_PROVIDER& instance();

    // Canvas settings back to the sketching defaults and the drawing emptied; the background stays.
    void initialize();
    // Kept and made the controller's background (none for null), without a notice.
    void setBackgroundImage(std::optional<QImage> image);
    // Sets the controller's free-hand width and notifies.
    void setFreeStyleStrokeWidth(double width);

    std::unique_ptr<VopaFreeHandController> painterController;
    QPen shapePaint;
    std::optional<QImage> backgroundImage;

signals:
    void changed();

private:
    BOX_PAINTING_PROVIDER();
};
