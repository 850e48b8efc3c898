/*
 * Hands out the font settings that text measurement and drawing share. Each family, size and
 * weight gets one description, built on first request and kept in a mutex-guarded map for the life
 * of the process, so callers never free the pointers. The Cairo options are a single object
 * created on first use.
 */
#include "platform/print/text_fonts.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace zan_pos::platform::fonts {

namespace {

struct DescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

}  // namespace

const PangoFontDescription* description(std::string_view family, double sizePoints, bool bold) {
    using Key = std::tuple<std::string, double, bool>;
    static std::mutex mutex;
    // Entries are never erased and map nodes do not move, so a pointer handed out earlier stays
    // valid as later keys are added.
    static std::map<Key, std::unique_ptr<PangoFontDescription, DescriptionFree>> cache;
    std::lock_guard lock(mutex);
    Key key{std::string(family), sizePoints, bold};
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, std::get<0>(key).c_str());
    pango_font_description_set_absolute_size(d, sizePoints * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return cache.emplace(std::move(key), d).first->second.get();
}

const cairo_font_options_t* options() {
    static cairo_font_options_t* const shared = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return shared;
}

}  // namespace zan_pos::platform::fonts
