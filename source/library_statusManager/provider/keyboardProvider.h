#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QKeyEvent;

// A key as the keyboard layer names it: the Qt key plus which side of the keyboard it sits on, so
// that the left and the right shift (control, alt, meta) are two keys.
struct VopaLogicalKey {
    enum Side { Either = 0, Left = 1, Right = 2 };
    int key = 0;
    Side side = Either;
    bool operator==(const VopaLogicalKey&) const = default;
};

struct VopaKeyEvent {
    enum Kind { Down, Up, Repeat };
    Kind kind = Down;
    VopaLogicalKey key;
    QString label; // "Escape", "P", "1", "Shift Left", ...

    // std::nullopt for events that are not key presses or releases.
    static std::optional<VopaKeyEvent> fromQt(const QKeyEvent& event);
};

// The platform's name of a key ("Escape", "P", "Control Left").
QString vopaKeyLabel(const VopaLogicalKey& key, const QString& text = {});

// Which keys of the desktop keyboard are held down; the box screens feed it their key events and
// read it for their shortcuts.
class KEY_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    explicit KEY_INTERFACE_PROVIDER(QObject* parent = nullptr) : QObject(parent) {}

    // The keys held down, in the order they were first pressed.
    QList<VopaLogicalKey> pressedKeys;
    bool isCtrl = false;
    bool isShift = false;
    bool isAlt = false;
    bool isMeta = false;
    std::optional<QString> lastKeyLabel;

    void updateKey(const VopaKeyEvent& event);
    // Forgets every held key, so that no key stays held after the pointer leaves the document area.
    void pop();

    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    QList<QString> m_labels; // label of each entry of pressedKeys
    bool holds(int key) const;
};
