#pragma once

#include "views/desktop_main/box/models/model_box_main.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

// Opens the hand-drawing panels over a box from the pools, as the box views will once they exist:
// the sketch painter over one page of a response (the page rendered as its background), and the
// signature panel for the box's first signature item (the signed value goes into that item's record
// in the box store). The start-up options --sketch-box and --sign-box call these. False, with one
// debug line, when the box, response or page cannot be had.
namespace box_hand_drawing {

// The box from the own pool, else from the server; nullptr when neither has it.
QCoro::Task<BoxMainPtr> findBox(QString boxcode);
// One page (from 1) of the box's PDF, 1280 pixels wide on white; a null image when it cannot be had.
QCoro::Task<QImage> renderPage(BoxMainPtr box, int page);

QCoro::Task<bool> openSketchPainter(QPointer<QWidget> window, QString boxcode, QString rescode, int page);
QCoro::Task<bool> openSignaturePanel(QPointer<QWidget> window, QString boxcode);

} // namespace box_hand_drawing
