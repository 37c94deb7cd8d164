#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

// Opens the receiver trees of a box from the pools (by room kind and by person, with the rings of
// the responses) beside the share trees that choose receivers, as the response-check and send
// screens will place them once they exist. The start-up option --receiver-tree calls this. False,
// with one debug line, when the box cannot be had.
namespace box_receiver_trees {

QCoro::Task<bool> openReceiverTrees(QPointer<QWidget> window, QString boxcode);

} // namespace box_receiver_trees
