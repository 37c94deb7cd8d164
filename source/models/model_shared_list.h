#pragma once

#include <QList>

#include <memory>

namespace model_json {

// Records read by value, handed on as the shared pointers the pools keep.
template <typename T>
QList<std::shared_ptr<T>> sharedList(QList<T> items) {
    QList<std::shared_ptr<T>> out;
    out.reserve(items.size());
    for (T& item : items)
        out.append(std::make_shared<T>(std::move(item)));
    return out;
}

} // namespace model_json
