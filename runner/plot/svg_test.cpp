// The plot writer's traces and texts, on signals made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runner/plot/svg.h"

namespace {

// A trace keeps of each pixel column of the time axis its first and last
// point and those of its least and greatest value, so that it draws as the
// whole series would.
TEST(PlotTrace, KeepsOfEachPixelItsEndsAndExtremes) {
    constexpr int perPixel = 1000;
    Trace trace("level", false, false, 0.0, 1.0);
    // In each pixel column a tooth up to 9 and down to -9, then 1.
    for (int i = 0; i < plotWidth * perPixel; ++i) {
        const int k = i % perPixel;
        trace.add((i + 0.5) / (plotWidth * perPixel), k == 300 ? 9.0 : k == 600 ? -9.0 : 1.0);
    }
    const auto points = trace.points();
    ASSERT_EQ(points.size(), 4u * plotWidth);
    for (int pixel = 0; pixel < plotWidth; ++pixel) {
        const auto* kept = &points[4 * static_cast<size_t>(pixel)];
        const double first = (pixel * perPixel + 0.5) / (plotWidth * perPixel);
        EXPECT_EQ(kept[0], std::pair(first, 1.0));
        EXPECT_EQ(kept[1].second, 9.0);
        EXPECT_EQ(kept[2].second, -9.0);
        EXPECT_EQ(kept[3].second, 1.0);
        EXPECT_LT(kept[0].first, kept[1].first);
        EXPECT_LT(kept[2].first, kept[3].first);
    }
    EXPECT_EQ(trace.low(), -9.0);
    EXPECT_EQ(trace.high(), 9.0);
}

TEST(PlotTrace, KeepsAFewPointsAsTheyAreAndGapsAsGaps) {
    Trace trace("level", false, true, 0.0, 10.0);
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [time, value] : std::vector<std::pair<double, double>>{
             {0.0, 1.0}, {2.5, 2.0}, {2.5, 3.0}, {5.0, gap}, {7.5, 4.0}, {10.0, 4.0}})
        trace.add(time, value);
    const auto points = trace.points();
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[2], std::pair(2.5, 3.0));
    EXPECT_TRUE(std::isnan(points[3].second));
    EXPECT_EQ(points[5], std::pair(10.0, 4.0));
}

// Every text of the plot from outside (the title, a legend's name, a lane's
// name) holds only characters XML 1.0 allows: a character it forbids becomes
// one U+FFFD, a byte that is not well-formed UTF-8 one each, and the
// characters next to those XML forbids are kept.
TEST(PlotSvg, WritesOnlyCharactersXmlAllowsInEveryText) {
    const auto bad = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += "\xEF\xBF\xBD";
        return text;
    };
    const struct {
        const char* kind;
        std::string text;
        std::string written;
    } cases[] = {
        {"markup", "a&b<c>d\"e'", "a&amp;b&lt;c&gt;d&quot;e'"},
        {"tab and line ends", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"NUL", std::string("a\0b", 3), "a" + bad(1) + "b"},
        {"C0 controls", "\x01\x08\x0b\x0c\x0e\x1f", bad(6)},
        {"DEL", "a\x7f", "a" + bad(1)},
        {"U+FFFF", "a\xEF\xBF\xBF", "a" + bad(1)},
        {"U+FFFE", "\xEF\xBF\xBEz", bad(1) + "z"},
        {"neighbours of U+FFFE and of the surrogates", "\xEF\xBF\xBD\xEF\xBF\xBC\xEE\x80\x80\xED\x9F\xBF",
         "\xEF\xBF\xBD\xEF\xBF\xBC\xEE\x80\x80\xED\x9F\xBF"},
        {"two to four bytes", "\xC2\x80\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"lone continuation bytes", "\x80\xBF", bad(2)},
        {"bytes never in UTF-8", "\xC0\xC1\xF5\xFF", bad(4)},
        {"overlong", "\xC0\xAF\xE0\x9F\xBF\xF0\x8F\xBF\xBF", bad(9)},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", bad(6)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", bad(4)},
        {"truncated at the end", "a\xE2\x82", "a" + bad(2)},
        {"truncated before a character", "\xF0\x9F\x98z", bad(3) + "z"},
    };
    for (const auto& c : cases) {
        std::vector<Trace> traces;
        traces.emplace_back(c.text, false, false, 0.0, 1.0);
        traces.emplace_back(c.text, true, true, 0.0, 1.0);
        const std::string svg = plotSvg(c.text, 0.0, 1.0, traces);
        const std::string element = ">" + c.written + "</text>";
        size_t count = 0;
        for (size_t at = svg.find(element); at != std::string::npos; at = svg.find(element, at + 1))
            ++count;
        EXPECT_EQ(count, 3u) << c.kind << " in\n" << svg;
    }
}

}  // namespace
