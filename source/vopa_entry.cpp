/*
 * Turns the command line into start arguments and supplies the fixed launch values: the
 * announcement record, the locale list and the sub-window title. The functions keep no state, and
 * parsing reports bad input through its return value and the optional error text.
 */
#include "vopa_entry.h"

std::optional<VopaStartArguments> vopaParseStartArguments(const QStringList& args, QString* error) {
    VopaStartArguments out;
    if (args.isEmpty() || args.first() != QLatin1String("multi_window"))
        return out;
    out.subWindow = true;

    bool ok = false;
    // value(1) is an empty string when the id is absent, so "multi_window" alone fails here just
    // as "multi_window abc" does, while " 7 " is trimmed and read as 7.
    out.windowId = args.value(1).trimmed().toLongLong(&ok, 10);
    if (!ok) {
        if (error)
            *error = QStringLiteral("multi_window: the window id \"%1\" is not an integer").arg(args.value(1));
        return std::nullopt;
    }

    const QString third = args.value(2);
    if (third.isEmpty())
        return out;
    const std::string text = third.toStdString();
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error)
            *error = QStringLiteral("multi_window: the window argument is not a JSON object");
        return std::nullopt;
    }
    // A missing or non-object "args3" is tolerated: out.args3 keeps its empty object and parsing
    // still succeeds.
    auto it = doc.find("args3");
    if (it != doc.end() && it->is_object())
        out.args3 = *it;
    return out;
}

nlohmann::ordered_json vopaLaunchRecord(int buildNumber, const std::optional<QString>& deviceUuid,
                                        const QString& usercode, const QString& username) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["connectionCode"] = "vsc";
    r["buildnumber"] = buildNumber;
    r["description"] = "APP_LAUNCHED";
    if (deviceUuid && !deviceUuid->isEmpty())
        r["uuid"] = deviceUuid->toStdString();
    else
        r["uuid"] = nullptr;
    r["usercode"] = usercode.toStdString();
    r["username"] = username.toStdString();
    r["groupcode"] = "grouplist";
    r["roomcode"] = "";
    r["msgcode"] = "";
    r["state"] = "online";
    return r;
}

QStringList vopaSupportedLocales() {
    return {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"), QStringLiteral("vi")};
}

QString vopaSubWindowTitle() {
    return QStringLiteral("메신저 플랫폼 '보파'");
}
