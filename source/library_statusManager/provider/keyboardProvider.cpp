/*
 * Turns Qt key events into sided keys with readable labels and tracks which keys are held.
 * VopaKeyEvent::fromQt() normalises the key, finds its side and names it; updateKey() then adds or
 * removes it and derives the modifier flags from the list. pressedKeys and m_labels are parallel
 * lists and have to change together.
 */
#include "library_statusManager/provider/keyboardProvider.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

constexpr char16_t kWonSign = u'\u20A9';

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// Which side a modifier sits on, from the native scan code (X11 key codes or Windows scan codes).
VopaLogicalKey::Side modifierSide(const QKeyEvent& e) {
    const quint32 sc = e.nativeScanCode();
    const QString platform = QGuiApplication::platformName();
    // The platform picks the table because the same number means different keys: 62 is a
    // right-hand key under xcb, but on Windows it is not listed and falls through to the test
    // below.
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
        switch (sc) {
        case 50: case 37: case 64: case 133: return VopaLogicalKey::Left;
        case 62: case 105: case 108: case 134: return VopaLogicalKey::Right;
        default: break;
        }
    } else if (platform == QLatin1String("windows")) {
        switch (sc) {
        case 0x2A: case 0x1D: case 0x38: case 0x15B: return VopaLogicalKey::Left;
        case 0x36: case 0x11D: case 0x138: case 0x15C: return VopaLogicalKey::Right;
        default: break;
        }
    }
    // Without a known scan code, only these two key values reveal the right side; other modifiers
    // count as left.
    if (e.key() == Qt::Key_Super_R || e.key() == Qt::Key_AltGr)
        return VopaLogicalKey::Right;
    return VopaLogicalKey::Left;
}

int normalisedKey(int key) {
    // The side is kept apart from the key, so one test for Meta or Alt covers both sides, and
    // AltGr counts as Alt.
    if (key == Qt::Key_Super_L || key == Qt::Key_Super_R)
        return Qt::Key_Meta;
    if (key == Qt::Key_AltGr)
        return Qt::Key_Alt;
    return key;
}

} // namespace

QString vopaKeyLabel(const VopaLogicalKey& key, const QString& text) {
    // A modifier with side Either is labelled as left.
    const QString side = key.side == VopaLogicalKey::Right ? QStringLiteral(" Right") : QStringLiteral(" Left");
    switch (key.key) {
    case Qt::Key_Shift: return QStringLiteral("Shift") + side;
    case Qt::Key_Control: return QStringLiteral("Control") + side;
    case Qt::Key_Alt: return QStringLiteral("Alt") + side;
    case Qt::Key_Meta: return QStringLiteral("Meta") + side;
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Return: return QStringLiteral("Enter");
    case Qt::Key_Enter: return QStringLiteral("Numpad Enter");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Left: return QStringLiteral("Arrow Left");
    case Qt::Key_Right: return QStringLiteral("Arrow Right");
    case Qt::Key_Up: return QStringLiteral("Arrow Up");
    case Qt::Key_Down: return QStringLiteral("Arrow Down");
    case Qt::Key_PageUp: return QStringLiteral("Page Up");
    case Qt::Key_PageDown: return QStringLiteral("Page Down");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_CapsLock: return QStringLiteral("Caps Lock");
    default: break;
    }
    // These Qt key values equal the character codes of capitals and digits, so the P key reads "P"
    // whether or not Shift is held.
    if ((key.key >= Qt::Key_A && key.key <= Qt::Key_Z) || (key.key >= Qt::Key_0 && key.key <= Qt::Key_9))
        return QString(QChar(key.key));
    // The backslash key of a Korean layout types the won sign; the editor's select shortcut names it.
    if (key.key == kWonSign || text == QString(QChar(kWonSign)))
        return QString(QChar(kWonSign));
    // Remaining keys use Qt's portable name, which does not change with the user's language; the
    // typed text is the last resort.
    const QString seq = QKeySequence(key.key).toString(QKeySequence::PortableText);
    if (!seq.isEmpty())
        return seq;
    return text.toUpper();
}

std::optional<VopaKeyEvent> VopaKeyEvent::fromQt(const QKeyEvent& e) {
    VopaKeyEvent out;
    // Holding a key makes Qt send repeated releases as well as presses. Both become Repeat, which
    // updateKey() does not act on, so the key stays held until the real release.
    if (e.type() == QEvent::KeyPress)
        out.kind = e.isAutoRepeat() ? Repeat : Down;
    else if (e.type() == QEvent::KeyRelease)
        out.kind = e.isAutoRepeat() ? Repeat : Up;
    else
        return std::nullopt;
    out.key.key = normalisedKey(e.key());
    // The raw key is passed on, since normalisedKey() would already have erased the right-hand
    // variants.
    out.key.side = isModifier(e.key()) ? modifierSide(e) : VopaLogicalKey::Either;
    out.label = vopaKeyLabel(out.key, e.text());
    return out;
}

bool KEY_INTERFACE_PROVIDER::holds(int key) const {
    for (const VopaLogicalKey& k : pressedKeys)
        if (k.key == key)
            return true;
    return false;
}

void KEY_INTERFACE_PROVIDER::updateKey(const VopaKeyEvent& event) {
    // A second Down for a held key and an Up for an unknown one leave the lists alone.
    const qsizetype at = pressedKeys.indexOf(event.key);
    if (event.kind == VopaKeyEvent::Down && at < 0) {
        pressedKeys.append(event.key);
        m_labels.append(event.label);
    } else if (event.kind == VopaKeyEvent::Up && at >= 0) {
        pressedKeys.removeAt(at);
        m_labels.removeAt(at);
    }
    // Recomputed from the list, so releasing the left Shift while the right one is down keeps
    // isShift true.
    isCtrl = holds(Qt::Key_Control);
    isShift = holds(Qt::Key_Shift);
    isAlt = holds(Qt::Key_Alt);
    isMeta = holds(Qt::Key_Meta);
    // This is the newest key still held. With Shift Left down, pressing P gives "P" and releasing
    // it gives "Shift Left"; releasing Shift too leaves that label in place.
    if (!pressedKeys.isEmpty())
        lastKeyLabel = m_labels.last();
    notifyListeners();
}

void KEY_INTERFACE_PROVIDER::pop() {
    pressedKeys.clear();
    m_labels.clear();
    isCtrl = isShift = isAlt = isMeta = false;
    // Unlike a last release in updateKey(), this also forgets the label.
    lastKeyLabel.reset();
    notifyListeners();
}
