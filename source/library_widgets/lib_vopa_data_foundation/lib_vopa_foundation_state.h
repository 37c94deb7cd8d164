#pragma once

#include <QString>

#include <functional>
#include <memory>

// What the foundation helpers read of the central state. The central state installs its own view
// at start-up; until then nobody is signed in ("0") and no device data is known.
class VopaFoundationState {
public:
    virtual ~VopaFoundationState() = default;
    virtual QString signedInUserCode() const = 0;
    // The device data's "systemName" ("iPadOS", "Linux", ...).
    virtual QString deviceSystemName() const = 0;
};

void setVopaFoundationState(std::shared_ptr<VopaFoundationState> state);
QString vopaSignedInUserCode();
QString vopaDeviceSystemName();

// Shows one modal alert over the root screen: the title in bold and the text, both at 14 points,
// and one action; onClosed runs when the action closes it. Installed by the UI layer.
using VopaAlertPresenter =
    std::function<void(const QString& title, const QString& text, const QString& actionLabel, std::function<void()> onClosed)>;
void setVopaAlertPresenter(VopaAlertPresenter presenter);
const VopaAlertPresenter& vopaAlertPresenter();
