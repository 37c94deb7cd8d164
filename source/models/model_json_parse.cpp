#include "models/model_json_parse.h"

#include <vector>

namespace model_json {

namespace {

using Json = nlohmann::ordered_json;

// Members a record's top-level map is given room for before its first member: the records kept
// in the local tables have about twenty.
constexpr size_t kRecordMembers = 24;

class ReservingDom {
public:
    explicit ReservingDom(Json& root) : m_root(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t elements) {
        Json* object = put(Json::object());
        const bool top = m_stack.empty();
        if (elements != std::size_t(-1))
            object->get_ref<Json::object_t&>().reserve(elements);
        else if (top)
            object->get_ref<Json::object_t&>().reserve(kRecordMembers);
        m_stack.push_back(object);
        return true;
    }
    bool key(Json::string_t& k) {
        // A repeated key keeps its first place and takes the last value, as nlohmann's parse does.
        m_member = &(*m_stack.back())[std::move(k)];
        return true;
    }
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t elements) {
        Json* array = put(Json::array());
        if (elements != std::size_t(-1))
            array->get_ref<Json::array_t&>().reserve(elements);
        m_stack.push_back(array);
        return true;
    }
    bool end_array() {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Where a value goes: the root, the next element of the open list, or the member just named.
    // Pointers into a container stay valid because a container grows only while it is the one
    // being filled.
    template <typename V>
    Json* put(V&& v) {
        if (m_stack.empty()) {
            m_root = Json(std::forward<V>(v));
            return &m_root;
        }
        Json& open = *m_stack.back();
        if (open.is_array()) {
            auto& items = open.get_ref<Json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *m_member = Json(std::forward<V>(v));
        return m_member;
    }

    Json& m_root;
    std::vector<Json*> m_stack;
    Json* m_member = nullptr;
};

} // namespace

std::optional<Json> parseRecordText(std::string_view text) {
    Json root;
    ReservingDom dom(root);
    if (!Json::sax_parse(text.begin(), text.end(), &dom, nlohmann::detail::input_format_t::json, true, false))
        return std::nullopt;
    return root;
}

} // namespace model_json
