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
inline QString text(const QString& v) { return v.isNull() ? QStringLiteral("null") : v; }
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
inline QString text(const QVariant& v) { return v.isNull() ? QStringLiteral("null") : v.toString(); }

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

inline void report(const char* prefix, const QString& body) { debugReport(QLatin1String(prefix) + body); }

} // namespace vopa_debug_detail

#define VOPA_DEBUG_TOPIC(NAME, PREFIX)                                                                        \
    template <typename V> inline void NAME(const V& value) {                                                  \
        if (!DEBUGFLAG)                                                                                       \
            return;                                                                                           \
        vopa_debug_detail::report(PREFIX, vopa_debug_detail::text(value));                                    \
    }                                                                                                         \
    template <typename V, typename D> inline void NAME(const V& value, const D& description) {                \
        if (!DEBUGFLAG)                                                                                       \
            return;                                                                                           \
        if constexpr (std::is_same_v<D, std::nullptr_t>)                                                      \
            vopa_debug_detail::report(PREFIX, vopa_debug_detail::text(value));                                \
        else                                                                                                  \
            vopa_debug_detail::report(PREFIX, vopa_debug_detail::text(description) + QLatin1Char(' ') +       \
                                                  vopa_debug_detail::text(value));                            \
    }

VOPA_DEBUG_TOPIC(zorvDebugPrint, "[DEBUG] ")
VOPA_DEBUG_TOPIC(zorvDebugSOCKET, "[DEBUGFLAG_SOCKET] ")
VOPA_DEBUG_TOPIC(zorvDebugLOCAL_DB, "[DEBUG_LOCAL_DB] ")
VOPA_DEBUG_TOPIC(zorvDebugSCHEDULE, "[DEBUG_SCHEDULE] ")
VOPA_DEBUG_TOPIC(zorvDebugCIF, "[DEBUG_CIF] ")
VOPA_DEBUG_TOPIC(zorvDebugDIO, "[DEBUG_DIO] ")
VOPA_DEBUG_TOPIC(zorvDebugSOCIAL_LOGIN, "[DEBUGFLAG_SOCIAL_LOGIN] ")
VOPA_DEBUG_TOPIC(zorvDebugCHATMSG, "[DEBUG_MESSAGE] ")
VOPA_DEBUG_TOPIC(zorvDebugEMOTION, "[DEBUG_EMOTION] ")

#undef VOPA_DEBUG_TOPIC
