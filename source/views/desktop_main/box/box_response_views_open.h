#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

// Hosts for the start-up options --box-responses and --friend-picker, until the box lists open the
// check screen and the attribute editor places the picker.
namespace box_response_views {

// The box's check screen in a window of 1280 × 960; its close action closes the window. False, with
// one debug line, without the box.
QCoro::Task<bool> openResponseViews(QPointer<QWidget> window, QString boxcode);
// The friend picker: "panel" embedded in a 331-px receiver panel, "sheet" in the app-wide sheet as
// the attribute editor opens it; the last report is shown under it.
void openFriendPicker(QPointer<QWidget> window, const QString& mode);

} // namespace box_response_views
