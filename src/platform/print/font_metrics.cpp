/*
 * Measures a font's line height through Pango and caches it by name, size and weight, so each
 * combination is usually measured only once.
 */
#include "platform/print/font_metrics.h"

#include <pango/pangocairo.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/print/text_fonts.h"

namespace zan_pos::platform {

namespace {

constexpr double kTwipsPerPoint = 20.0;

double measure(std::string_view fontName, double sizePoints, bool bold) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_font_options(context, fonts::options());
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, fonts::description(fontName, sizePoints, bold), nullptr);
    int height = pango_font_metrics_get_height(metrics);
    // When Pango gives no height, ascent plus descent stands in for it.
    if (height <= 0)
        height = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    // The height in Pango units divided by PANGO_SCALE is taken as points and then multiplied by
    // 20, so a height of 11.5 points gives 230 twips.
    return static_cast<double>(height) / PANGO_SCALE * kTwipsPerPoint;
}

}  // namespace

double lineHeightTwips(std::string_view fontName, double sizePoints, bool bold) {
    using Key = std::tuple<std::string, double, bool>;
    static std::mutex mutex;
    static std::map<Key, double> cache;
    Key key{std::string(fontName), sizePoints, bold};
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(key); found != cache.end()) return found->second;
    }
    const double height = measure(fontName, sizePoints, bold);
    std::lock_guard lock(mutex);
    cache.emplace(std::move(key), height);
    return height;
}

}  // namespace zan_pos::platform
