#include "app/json_parse.h"

namespace orvane {

namespace {

using ordered_json = nlohmann::ordered_json;

// The library's document builder with its exceptions off, counting the depth
// and keeping where and what kind of error stopped it. The library's own
// message is not kept: it quotes the token read so far.
class TBoundedBuilder : public nlohmann::detail::json_sax_dom_parser<ordered_json> {
  public:
    TBoundedBuilder(ordered_json& root, int maxDepth)
        : json_sax_dom_parser(root, false), _max(maxDepth) {}

    bool start_object(std::size_t n) { return Enter() && json_sax_dom_parser::start_object(n); }
    bool start_array(std::size_t n) { return Enter() && json_sax_dom_parser::start_array(n); }
    bool end_object() {
        --_depth;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --_depth;
        return json_sax_dom_parser::end_array();
    }

    // The library's message names the kind of error and then quotes what it
    // read ("; last read: '...'"): only the part before the quote is kept.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        std::string what = ex.what();
        if (const auto quote = what.find("; last read:"); quote != std::string::npos)
            what.resize(quote);
        if (const auto colon = what.find(": ");
            colon != std::string::npos && what.rfind("[json.", 0) == 0)
            what.erase(0, colon + 2);
        error = "not JSON: " + what + " (at byte " + std::to_string(position) + ")";
        return json_sax_dom_parser::parse_error(position, token, ex);
    }

    std::string error;

  private:
    bool Enter() {
        if (++_depth <= _max)
            return true;
        error = "nested deeper than " + std::to_string(_max) + " levels";
        return false;
    }

    int _max;
    int _depth = 0;
};

}  // namespace

bool ParseJsonBounded(std::string_view text, ordered_json& out, std::string& error, int maxDepth) {
    ordered_json root;
    TBoundedBuilder builder(root, maxDepth);
    if (!ordered_json::sax_parse(text, &builder)) {
        error = builder.error.empty() ? std::string("not JSON") : builder.error;
        return false;
    }
    out = std::move(root);
    return true;
}

ordered_json ParseJsonOrDiscarded(std::string_view text, int maxDepth) {
    ordered_json out;
    std::string error;
    if (!ParseJsonBounded(text, out, error, maxDepth))
        return ordered_json(ordered_json::value_t::discarded);
    return out;
}

}  // namespace orvane
