/*
 * Builds ready-made item JSON and fakes keyboard input for the tests that include it. itemMap()
 * makes a complete item with defaults, js() turns such JSON into text, and typeText() drives a
 * live widget through Qt's event system.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <string>

// Item maps and typing shared by the fill-in tests.
namespace box_item_maps {

using Json = nlohmann::ordered_json;

inline QString js(const Json& v) { return QString::fromStdString(v.dump()); }

// Types each character as a key press with its text, which also carries Korean.
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // The key code says nothing about the character, so a widget has to take it from the
        // event's text. sendEvent() delivers at once: a press is handled before its release goes
        // out.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Keys keep the order in which they are set, as Json is the ordered type. Item 3 without a parent
// gets index 3, parentindex -1 and a name ending in 3.
inline Json itemMap(int index, const char* type, double px, double py, double w, double h, int parent = -1) {
    Json m = Json::object();
    m["px"] = px;
    m["py"] = py;
    m["width"] = w;
    m["height"] = h;
    m["fontscale"] = 1.0;
    m["pageindex"] = 1;
    m["index"] = index;
    m["parentindex"] = parent;
    m["color"] = "#6EA9E6";
    m["visible"] = false;
    m["focus"] = false;
    m["isselected"] = false;
    m["type"] = type;
    m["name"] = std::string("항목") + std::to_string(index);
    m["value"] = nullptr;
    m["bnecessity"] = false;
    m["isalterflag"] = false;
    m["limitcount"] = -1;
    m["targetgroupid"] = 0;
    m["targetuserid"] = "0";
    m["targetusercodes"] = Json::array();
    m["forwardsusercodes"] = Json::array();
    m["listitems"] = Json::array();
    m["radioitems"] = Json::array();
    m["formatitems"] = Json::array();
    m["formatcode"] = "";
    m["align"] = "CENTER";
    return m;
}

} // namespace box_item_maps
