#pragma once

#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// Every document view the box lists open, one function per kind. Each gives the view (its object
// name is the view's class name); `onClose` runs when the view closes.
namespace box_list_openers {

// The response-check view of a sent box or of a filled form received for approval.
QWidget* openResponseCheckView(std::function<void()> onClose, BoxMainPtr box, QStringList treeTabs,
                               QWidget* parent = nullptr);
// The response view of a received box message.
QWidget* openResponseView(std::function<void()> onClose, BoxUserResponsePtr response, QWidget* parent = nullptr);
// The form editor on a box, or on a new document when `box` is none.
QWidget* openEditView(std::function<void()> onClose, BoxMainPtr box, QWidget* parent = nullptr);
// The form-writing view on a form.
QWidget* openFormView(std::function<void()> onClose, BoxMainPtr box, QWidget* parent = nullptr);

} // namespace box_list_openers
