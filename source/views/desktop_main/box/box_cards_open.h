#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// A window with the cards of one group's pooled boxes, as the box lists will show them: the own
// boxes and documents as box cards, the signed-in user's received responses as received-box cards.
// The cards rebuild on every notice of the box store. The start-up option --box-cards opens it.
namespace box_cards {

// The window, or nullptr (with one debug line) for an empty group code.
QWidget* openBoxCards(QPointer<QWidget> window, QString groupcode);

} // namespace box_cards
