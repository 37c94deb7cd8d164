#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

// Opens web addresses with the system's handler for them.
class VopaUrlOpener {
public:
    virtual ~VopaUrlOpener() = default;
    virtual bool openWebAddress(const QUrl& url) = 0;

    static VopaUrlOpener& instance();
    // nullptr restores the desktop opener.
    static void install(std::unique_ptr<VopaUrlOpener> opener);
};

// Records what it was asked to open (tests).
class VopaFakeUrlOpener : public VopaUrlOpener {
public:
    bool openWebAddress(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// Completes the address of a notice link and opens it only when it is an http or https address
// with a host; anything else (file:, javascript:, custom schemes) is refused and logged.
bool vopaOpenWebLink(const QString& address);
