/*
 * Reports the kinds of connection from Qt's network information, or from a source that was
 * installed in its place. Both of Qt's change signals lead back to current(), so a notice carries
 * a newly read answer and not the single value that changed. Without a backend the desktop source
 * connects nothing and answers with an empty list.
 */
#include "platform/vopa_connectivity.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {
VopaConnectivity* g_installed = nullptr;
}

VopaConnectivity& VopaConnectivity::instance() {
    if (g_installed)
        return *g_installed;
    // Built on the first call with no installed source, and parented to the application object,
    // which therefore has to exist by then.
    static VopaNetworkInformationConnectivity* desktop =
        new VopaNetworkInformationConnectivity(QCoreApplication::instance());
    return *desktop;
}

void VopaConnectivity::setInstance(VopaConnectivity* connectivity) { g_installed = connectivity; }

VopaNetworkInformationConnectivity::VopaNetworkInformationConnectivity(QObject* parent) : VopaConnectivity(parent) {
    m_available = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = m_available ? QNetworkInformation::instance() : nullptr;
    if (!info) {
        m_available = false;
        zorvDebugPrint(QStringLiteral("connectivity: no network information backend; changes are not reported"));
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(current()); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { emit changed(current()); });
}

// Reachability is judged before the medium: a disconnected machine gives `none` whatever medium is
// reported, and unknown reachability gives the empty list that means "cannot tell". The remaining
// states go on to the medium, where one that is not listed becomes `other`.
QList<VopaConnectivityKind> VopaNetworkInformationConnectivity::current() const {
    QNetworkInformation* info = m_available ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return {};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return {};
    case QNetworkInformation::Reachability::Disconnected:
        return {VopaConnectivityKind::none};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {VopaConnectivityKind::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {VopaConnectivityKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {VopaConnectivityKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {VopaConnectivityKind::bluetooth};
    default:
        return {VopaConnectivityKind::other};
    }
}
