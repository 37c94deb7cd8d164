#pragma once

#include <QObject>

#include <optional>
#include <utility>

// A value that tells its listeners when it changes, as the screens hand result slots to a dialog.
class VopaChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// A value or none; a new value equal to the held one tells nobody.
template <typename T> class VopaValueHolder : public VopaChangeNotifier {
public:
    using VopaChangeNotifier::VopaChangeNotifier;

    const std::optional<T>& value() const { return m_value; }
    void setValue(std::optional<T> value) {
        if (value == m_value)
            return;
        m_value = std::move(value);
        emit changed();
    }

private:
    std::optional<T> m_value;
};
