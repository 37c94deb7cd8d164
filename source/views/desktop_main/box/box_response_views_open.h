#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

// Interim hosts until the response-check screen and the attribute editor place these views: the
// start-up options --box-responses and --friend-picker call them.
namespace box_response_views {

// The box's responses in the two tabs of the check screen ("응답 목록", "데이터 시트"), with the
// chosen responses and the opened ones shown below. False, with one debug line, without the box.
QCoro::Task<bool> openResponseViews(QPointer<QWidget> window, QString boxcode);
// The friend picker: "panel" embedded in a 331-px receiver panel, "sheet" in the app-wide sheet as
// the attribute editor opens it; the last report is shown under it.
void openFriendPicker(QPointer<QWidget> window, const QString& mode);

} // namespace box_response_views
