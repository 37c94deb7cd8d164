#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QProgressBar;

// One entry of the licence registry: the packages it covers and its paragraphs.
struct LicenceEntry {
    QStringList packages;
    QStringList paragraphs;
};

// Reads the registry text that the build collected; nullopt when it cannot be read to its end.
std::optional<QList<LicenceEntry>> parseLicenceRegistry(const QString& text);
std::optional<QList<LicenceEntry>> readBuiltLicenceRegistry();

// The decisions of the licence page, apart from pixels.
class OpenSourceUsageState {
public:
    bool loading() const { return m_loading; }
    // Package name and licence text, in the order the packages were first added.
    const QList<QPair<QString, QString>>& licences() const { return m_licences; }

    void loadLicenses(const QList<LicenceEntry>& entries);

    static const QStringList& knownLicenceNames();
    static bool isRelevantToPlatform(const QString& lowerCasedName);
    static bool shouldDisplayLicense(const QString& text);

private:
    bool m_loading = true;
    QList<QPair<QString, QString>> m_licences;
};

// The list of the open-source licences of the packages this build links.
class OpenSourceUsagePage : public QWidget {
    Q_OBJECT
public:
    using Reader = std::optional<QList<LicenceEntry>> (*)();
    explicit OpenSourceUsagePage(QWidget* parent = nullptr, Reader reader = &readBuiltLicenceRegistry);

    const OpenSourceUsageState& state() const { return m_state; }

private:
    void rebuild();

    OpenSourceUsageState m_state;
    QWidget* m_listHolder = nullptr;
    QVBoxLayout* m_list = nullptr;
    QProgressBar* m_spinner = nullptr;
};
