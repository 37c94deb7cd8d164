#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// What the command line asks the program to start: the main window, or a desktop sub-window
// ("multi_window <windowId> <json>") whose JSON names the group and user it works for.
struct VopaStartArguments {
    bool subWindow = false;
    qint64 windowId = 0;
    // The sub-window's argument map {"groupinfo", "userinfo"}; an empty object when not given.
    nlohmann::ordered_json args3 = nlohmann::ordered_json::object();
};

// `args` are the arguments after the program name, with the program's own options (such as
// `--screenshot FILE`) already taken out. std::nullopt, with `error` set, when a sub-window's id is
// not an integer or its third argument is not a JSON object: that sub-window must not start.
std::optional<VopaStartArguments> vopaParseStartArguments(const QStringList& args, QString* error = nullptr);

// The record that announces the launch to the signal server; it also becomes the signal
// service's base client-state record. `deviceUuid` empty/null gives JSON null.
nlohmann::ordered_json vopaLaunchRecord(int buildNumber, const std::optional<QString>& deviceUuid,
                                        const QString& usercode, const QString& username);

// The locales the windows support, in their order.
QStringList vopaSupportedLocales();

// The title of a sub-window's application object.
QString vopaSubWindowTitle();
