#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// One call signalling frame {"type", "data"}.
struct SignalingFrame {
    QString type;
    nlohmann::ordered_json data;
};

// Reads one received text: it must be a JSON object whose "type" is a text. nullopt (and the reason
// in *error) otherwise.
std::optional<SignalingFrame> readSignalingFrame(const QString& text, QString* error);

// Whether the frame's data has the members its handler reads, each of the right kind; empty when
// it does, else what is wrong. Types the client does not handle pass (they are ignored later).
QString checkSignalingFrame(const SignalingFrame& frame);

// The frame as sent: {"type", "data"}, compact, UTF-8 kept.
QString writeSignalingFrame(const QString& type, const nlohmann::ordered_json& data);
