/*
 * Fetches the TURN credential over HTTPS and turns each outcome handled here into a TurnReply.
 * getTurnCredential builds the request from the settings, waits for the reply and passes the body
 * to parseTurnReply, which needs no network. A failure leaves the credential empty and puts the
 * reason in error.
 */
#include "lib_talk/src/utils/turn.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

TurnReply parseTurnReply(const QByteArray& body) {
    // Stateless decoding counts a character cut off at the end of the body as an error instead of
    // holding it back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return {std::nullopt, QStringLiteral("the TURN reply is not UTF-8")};
    const std::string bytes = text.toStdString();
    nlohmann::ordered_json json = vopaParseOutsideJson(bytes, "TURN reply");
    if (json.is_discarded())
        return {std::nullopt, QStringLiteral("the TURN reply is not JSON")};
    if (!json.is_object())
        return {std::nullopt, QStringLiteral("the TURN reply is no JSON object")};
    return {std::move(json), {}};
}

QCoro::Task<TurnReply> getTurnCredential() {
    const VopaSettings& settings = VopaSettings::instance();
    if (!settings.hasServiceHost())
        co_return TurnReply{std::nullopt, QStringLiteral("no service host is set")};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(settings.apiHost);
    url.setPort(settings.callPort);
    url.setPath(QStringLiteral("/api/turn"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("service"), QStringLiteral("turn"));
    query.addQueryItem(QStringLiteral("username"), settings.turnUser);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setSslConfiguration(VopaTls::configuration(settings.caFile));
    request.setTransferTimeout(VopaTiming::ms("turn.timeout", 30000));
    // Lives in the coroutine frame, so it outlasts the wait below.
    QNetworkAccessManager nam;
    QNetworkReply* reply = co_await nam.get(request);
    // Body, error and text are copied out before the reply is scheduled for deletion.
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    // Qt reports HTTP statuses such as 404 as errors too, so their bodies are not parsed.
    if (error != QNetworkReply::NoError)
        co_return TurnReply{std::nullopt, errorText};
    co_return parseTurnReply(body);
}
