#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>

// The process-wide debug log: newest line first, kept only while DEBUGFLAG is on.
inline bool DEBUGFLAG = false;
inline QStringList debug_reports;

void debugReport(const QString& text);

// The ordinary text form of a value; a missing value reads "null".
namespace vopa_debug_detail {

inline QString text(std::nullptr_t) { return QStringLiteral("null"); }
// A QString is always a text (a null QString reads as the empty text); none is nullptr or nullopt.
inline QString text(const QString& v) { return v; }
inline QString text(const char* v) { return v ? QString::fromUtf8(v) : QStringLiteral("null"); }
inline QString text(const std::string& v) { return QString::fromStdString(v); }
inline QString text(const QByteArray& v) { return QString::fromUtf8(v); }
inline QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString text(const nlohmann::ordered_json& v) {
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
inline QString text(const nlohmann::json& v) {
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
inline QString text(const QStringList& v) { return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']'); }
inline QString text(const QVariant& v) { return v.isValid() ? v.toString() : QStringLiteral("null"); }

template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
QString text(T v) {
    return QString::number(v);
}

template <typename T> QString text(const std::optional<T>& v) {
    return v ? text(*v) : QStringLiteral("null");
}

template <typename T>
concept HasToString = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};

template <typename T>
    requires(HasToString<T> && !std::is_same_v<T, QString> && !std::is_same_v<T, QVariant>)
QString text(const T& v) {
    return v.toString();
}

template <typename T>
concept HasDebugStream = requires(QDebug d, const T& v) { d << v; };

template <typename T>
    requires(!HasToString<T> && HasDebugStream<T> && !std::is_arithmetic_v<T> && !std::is_pointer_v<T> &&
             !std::is_convertible_v<T, QString> && !std::is_convertible_v<T, std::string>)
QString text(const T& v) {
    QString out;
    QDebug(&out).noquote().nospace() << v;
    return out;
}

inline void report(const char* prefix, const QString& body) { debugReport(QString::fromUtf8(prefix) + body); }

// A description of none (nullptr, an empty optional, an invalid QVariant) counts as no description.
template <typename D> bool isNone(const D& d) {
    if constexpr (std::is_same_v<D, std::nullptr_t>)
        return true;
    else if constexpr (std::is_same_v<D, QVariant>)
        return !d.isValid();
    else if constexpr (requires { d.has_value(); })
        return !d.has_value();
    else
        return false;
}

} // namespace vopa_debug_detail

// One topic of the log. A function object, so a wrapper can be handed around as a value
// (std::function<void(QString)> f = zorvDebugSOCKET) and still take any value.
struct VopaDebugTopic {
    const char* prefix;

    template <typename V> void operator()(const V& value) const {
        if (!DEBUGFLAG)
            return;
        vopa_debug_detail::report(prefix, vopa_debug_detail::text(value));
    }
    template <typename V, typename D> void operator()(const V& value, const D& description) const {
        if (!DEBUGFLAG)
            return;
        if (vopa_debug_detail::isNone(description))
            vopa_debug_detail::report(prefix, vopa_debug_detail::text(value));
        else
            vopa_debug_detail::report(prefix, vopa_debug_detail::text(description) + QLatin1Char(' ') +
                                                  vopa_debug_detail::text(value));
    }
};

inline constexpr VopaDebugTopic zorvDebugPrint{"[DEBUG] "};
inline constexpr VopaDebugTopic zorvDebugSOCKET{"[DEBUGFLAG_SOCKET] "};
inline constexpr VopaDebugTopic zorvDebugLOCAL_DB{"[DEBUG_LOCAL_DB] "};
inline constexpr VopaDebugTopic zorvDebugSCHEDULE{"[DEBUG_SCHEDULE] "};
inline constexpr VopaDebugTopic zorvDebugCIF{"[DEBUG_CIF] "};
inline constexpr VopaDebugTopic zorvDebugDIO{"[DEBUG_DIO] "};
inline constexpr VopaDebugTopic zorvDebugSOCIAL_LOGIN{"[DEBUGFLAG_SOCIAL_LOGIN] "};
inline constexpr VopaDebugTopic zorvDebugCHATMSG{"[DEBUG_MESSAGE] "};
inline constexpr VopaDebugTopic zorvDebugEMOTION{"[DEBUG_EMOTION] "};
