#pragma once

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

// The application's bottom sheet: shows `content` over the window of `context` and completes when
// it is closed (its close control, `vopaCloseCurrentPage` on a widget inside it, Escape or a quick
// pull down). Tests may install their own presenter.
using VopaBottomSheetPresenter = std::function<QCoro::Task<void>(QPointer<QWidget> context, QWidget* content)>;
void setVopaBottomSheetPresenter(VopaBottomSheetPresenter presenter);
QCoro::Task<void> showVopaBottomSheet(QPointer<QWidget> context, QWidget* content);

// The full-screen media viewer over attachment maps, starting at the map of `msgcode`. Until the
// media screens install theirs, the request is written to the log.
using VopaMediaViewerOpener = std::function<void(QPointer<QWidget> context, QList<nlohmann::ordered_json> items,
                                                 int index, QString msgcode)>;
void setVopaMediaViewerOpener(VopaMediaViewerOpener opener);
void openMediaViewer(QPointer<QWidget> context, QList<nlohmann::ordered_json> items, int index = 0,
                     QString msgcode = QStringLiteral("undefined"));

// The same over the caller's own list: sorted in place and given the keys the viewer writes (its GIF
// cache, repaired information) while `context` lives. Without a viewer for that, a copy is shown.
using VopaMediaViewerSharedOpener =
    std::function<void(QPointer<QWidget> context, QList<nlohmann::ordered_json>* callerItems, int index, QString msgcode)>;
void setVopaMediaViewerSharedOpener(VopaMediaViewerSharedOpener opener);
void openMediaViewer(QPointer<QWidget> context, QList<nlohmann::ordered_json>* callerItems, int index,
                     QString msgcode);
