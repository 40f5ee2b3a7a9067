/*
 * Reduces a run's samples to a few points per pixel column and draws them as one SVG page.
 * Trace::add gathers samples in an open column and, when the time moves to another pixel, appends
 * that column's points to kept_, so with times in order their number is bounded by the plot's
 * width. plotSvg first measures the page into a Layout, then lets the draw functions append
 * elements to a Writer from back to front. The traces and the page both take their time scale from
 * timeAxis, so they must be given the same start and stop times.
 */
#include "runner/plot/svg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

const char* const palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                               "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

constexpr double minimumLeft = 64;
constexpr double axisLabelX = 18;  // the baseline of the value axis's label, turned upright
constexpr double top = 44;
constexpr double panelHeight = 280;
constexpr double panelGap = 16;
constexpr double laneHeight = 32;
constexpr double laneGap = 10;
constexpr double bottom = 48;
constexpr double charWidth = 7;  // of the 12-pixel font, roughly

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t utf8Length(std::string_view text) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                          : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) >= 0xa0) ||
        (lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) >= 0x90))
        return 0;
    return length;
}

// Whether XML 1.0 allows `character`, a well-formed UTF-8 sequence or a
// single byte that begins none: no C0 control but tab and the line ends, no
// U+FFFE or U+FFFF, no lone byte past ASCII; nor DEL, which would not show.
bool xmlAllows(std::string_view character) {
    if (character.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(character[0]);
        return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
    }
    return character != "\xEF\xBF\xBE" && character != "\xEF\xBF\xBF";
}

// Text as XML character data: markup escaped, and what XML cannot hold shown
// as U+FFFD (a character once, a byte that is not UTF-8 byte by byte), so
// that the file stays well-formed whatever a name holds. Every text the plot
// writes goes through here.
std::string escaped(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        // At least one byte is taken even when no character begins here, so the loop ends; a lone
        // bad byte then fails xmlAllows and becomes one U+FFFD.
        const std::string_view character = text.substr(0, std::max<size_t>(utf8Length(text), 1));
        text.remove_prefix(character.size());
        if (!xmlAllows(character))
            result += "\xEF\xBF\xBD";
        else if (character == "&")
            result += "&amp;";
        else if (character == "<")
            result += "&lt;";
        else if (character == ">")
            result += "&gt;";
        else if (character == "\"")
            result += "&quot;";
        else
            result += character;
    }
    return result;
}

// A tenth of a pixel is the finest step drawn. Writer::trace compares these texts rather than
// doubles, so points that would land on the same spot count as equal.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Gathers the markup in out_ and holds the mapping from time to page. text and upright escape
// their content; raw appends its argument as it stands, so its callers must escape names and
// titles first.
class Writer {
public:
    Writer(const AxisRange& time, double left) : time_(time), left_(left) {}

    double x(double time) const { return left_ + shareOf(time_, time) * plotWidth; }
    double plotRight() const { return left_ + plotWidth; }

    // One path; y(value) maps a finite value to the page and a value that is
    // not finite breaks it.
    template <typename Map>
    void trace(const Trace& trace, const char* color, Map y) {
        std::string d;
        bool open = false;
        // lastX and lastY are where the latest point lies, drawnX how far the path reaches. They
        // differ in a step trace, where points that repeat a value add nothing until the value
        // changes: points at (10,5), (20,5) and (30,8) give M10.0,5.0H30.0V8.0.
        std::string lastX, lastY, drawnX;
        for (const auto& [time, value] : trace.points()) {
            const std::string px = number(x(time));
            if (!std::isfinite(value)) {
                // The held value is drawn up to the time of the break before the path is lifted;
                // otherwise the last flat stretch would be missing.
                if (open && trace.steps() && px != drawnX)
                    d += 'H' + px;
                open = false;
                continue;
            }
            const std::string py = number(y(value));
            if (!open) {
                if (!d.empty())
                    d += ' ';
                d += 'M' + px + ',' + py;
                drawnX = px;
            } else if (trace.steps()) {
                if (py != lastY) {
                    if (px != drawnX)
                        d += 'H' + px;
                    d += 'V' + py;
                    drawnX = px;
                }
            } else if (px != lastX || py != lastY) {
                d += 'L' + px + ',' + py;
                drawnX = px;
            }
            open = true;
            lastX = px;
            lastY = py;
        }
        if (open && trace.steps() && lastX != drawnX)
            d += 'H' + lastX;
        if (!d.empty())
            out_ += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + color +
                    "\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>\n";
    }

    void line(double x1, double y1, double x2, double y2, const char* stroke) {
        out_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
                "\" y2=\"" + number(y2) + "\" stroke=\"" + stroke + "\"/>\n";
    }
    void frame(double y1, double y2) {
        out_ += "<rect x=\"" + number(left_) + "\" y=\"" + number(y1) + "\" width=\"" + number(plotWidth) +
                "\" height=\"" + number(y2 - y1) + "\" fill=\"none\" stroke=\"#888888\"/>\n";
    }
    void text(double px, double py, const std::string& content, const char* anchor,
              const char* color = "#333333") {
        out_ += "<text x=\"" + number(px) + "\" y=\"" + number(py) + "\" text-anchor=\"" + anchor +
                "\" fill=\"" + color + "\">" + escaped(content) + "</text>\n";
    }
    // Text read from bottom to top, centred on (px, py).
    void upright(double px, double py, const std::string& content) {
        out_ += "<text x=\"" + number(px) + "\" y=\"" + number(py) + "\" transform=\"rotate(-90 " + number(px) +
                " " + number(py) + ")\" text-anchor=\"middle\" fill=\"#333333\">" + escaped(content) + "</text>\n";
    }
    void verticalGrid(const Ticks& marks, double y1, double y2) {
        for (double value : marks.values)
            line(x(value), y1, x(value), y2, "#e4e4e4");
    }
    void raw(const std::string& element) { out_ += element; }
    std::string& output() { return out_; }

private:
    AxisRange time_;
    double left_;
    std::string out_;
};

// The label of the numbers' axis: "value", with the unit when every number
// plotted declares the same one.
std::string valueLabel(const std::vector<Trace>& traces) {
    // Points at the unit of the number seen last; one that differs ends the search. Two traces in
    // "m" give "value [m]", while "m" beside "s", or beside a number without a unit, gives plain
    // "value".
    const std::string* unit = nullptr;
    for (const Trace& trace : traces)
        if (!trace.boolean()) {
            if (unit && *unit != trace.unit())
                return "value";
            unit = &trace.unit();
        }
    return unit && !unit->empty() ? "value [" + *unit + "]" : "value";
}

// Room on the left for the value axis's label (its glyphs reach some 3 pixels
// past its baseline), a gap, and the longest tick label.
double leftMargin(const Ticks& ticks) {
    size_t longest = 0;
    for (const std::string& label : ticks.labels)
        longest = std::max(longest, label.size());
    // Tick labels of four characters need 18 + 12 + 28 + 6 = 64, just the minimum; a fifth widens
    // the margin to 71.
    return std::max(minimumLeft, axisLabelX + 12 + charWidth * static_cast<double>(longest) + 6);
}

}  // namespace

// The limits start crossed, low_ above high_, so that the first finite value sets both and layOut
// can merge a trace without any.
Trace::Trace(std::string name, bool boolean, bool steps, double startTime, double stopTime, std::string unit)
    : name_(std::move(name)),
      unit_(std::move(unit)),
      boolean_(boolean),
      steps_(steps),
      axis_(timeAxis(startTime, stopTime)),
      low_(std::numeric_limits<double>::infinity()),
      high_(-std::numeric_limits<double>::infinity()) {}

void Trace::add(double time, double value) {
    const double pixel = std::floor(shareOf(axis_, time) * plotWidth);
    // The stop time has share 1 and would fall one column past the last, so it is put into the
    // last; a NaN time goes to column 0, since converting it to long would be undefined.
    const long index = std::isnan(pixel) ? 0 : static_cast<long>(std::min(pixel, plotWidth - 1.0));
    if (index != open_.index) {
        emit(open_, kept_);
        open_ = Column{};
        open_.index = index;
    }
    // A value that is not finite leaves only a break: the first one ahead of the column's finite
    // values and the first one after a finite value are kept, so a column's size stays fixed.
    if (!std::isfinite(value)) {
        if (!open_.any && !open_.gapBefore) {
            open_.gapBefore = true;
            open_.gapBeforeTime = time;
        } else if (open_.any && !open_.gapAfter) {
            open_.gapAfter = true;
            open_.gapAfterTime = time;
        }
        return;
    }
    low_ = std::min(low_, value);
    high_ = std::max(high_, value);
    // The running number tells points apart even when their times are equal, as at an event; emit
    // sorts by it and drops repeats by it.
    const Point point{count_++, time, value};
    // The first finite value fills all the roles at once. After that a strict comparison keeps the
    // earliest of equal extremes, and last is replaced each time.
    if (!open_.any) {
        open_.any = true;
        open_.first = open_.least = open_.greatest = point;
    } else if (value < open_.least.value) {
        open_.least = point;
    } else if (value > open_.greatest.value) {
        open_.greatest = point;
    }
    open_.last = point;
}

void Trace::emit(const Column& column, std::vector<std::pair<double, double>>& points) {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    if (column.gapBefore)
        points.emplace_back(column.gapBeforeTime, gap);
    if (column.any) {
        // Keeping the extremes lets a spike narrower than a pixel still show, and first and last
        // join the neighbouring columns at the right values. One point may fill several roles and
        // is written once: 2, 5, 3 has 2 as both first and least and gives three points.
        Point kept[] = {column.first, column.least, column.greatest, column.last};
        std::sort(std::begin(kept), std::end(kept), [](const Point& a, const Point& b) { return a.order < b.order; });
        for (size_t i = 0; i < std::size(kept); ++i)
            if (i == 0 || kept[i].order != kept[i - 1].order)
                points.emplace_back(kept[i].time, kept[i].value);
    }
    if (column.gapAfter)
        points.emplace_back(column.gapAfterTime, gap);
}

// The open column is added to a copy only, so drawing in the middle of a run disturbs nothing and
// add can go on.
std::vector<std::pair<double, double>> Trace::points() const {
    std::vector<std::pair<double, double>> points = kept_;
    emit(open_, points);
    return points;
}

// low must lie below high, or shareOf would divide by zero. Without a positive span the axis is 1
// wide; at 1e16 adding 1 rounds away, so the next double above is taken. The largest double has no
// finite one above it, so there the axis ends at it instead.
AxisRange timeAxis(double startTime, double stopTime) {
    if (stopTime > startTime)
        return {startTime, stopTime};
    if (startTime + 1 > startTime)
        return {startTime, startTime + 1};
    return startTime < DBL_MAX ? AxisRange{startTime, std::nextafter(startTime, DBL_MAX)}
                               : AxisRange{std::nextafter(startTime, 0.0), startTime};
}

namespace {

// Where the parts of a page go: the panel of numbers (when there are any,
// or no lanes), then a lane per boolean, then the time axis.
struct Layout {
    AxisRange values;
    Ticks valueTicks;
    bool anyNumber;
    size_t lanes;
    double left;
    double width;
    double numbersBottom;
    double lanesTop;
    double lanesBottom;
    double height;
};

Layout layOut(const std::vector<Trace>& traces) {
    size_t longestName = 0;
    Layout layout{};
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Trace& trace : traces) {
        longestName = std::max(longestName, trace.name().size());
        if (trace.boolean()) {
            ++layout.lanes;
            continue;
        }
        layout.anyNumber = true;
        low = std::min(low, trace.low());
        high = std::max(high, trace.high());
    }
    if (layout.lanes == 0)
        layout.anyNumber = true;  // an empty panel rather than no plot at all
    // Still crossed when no number had a finite value. Then 0 to 1 serves, which padding widens to
    // -0.05 to 1.05 and axisTicks marks at 0.0, 0.2 and so on to 1.0.
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    layout.values = paddedRange(low, high, 0.05);
    layout.valueTicks = axisTicks(layout.values, 6);
    layout.left = leftMargin(layout.valueTicks);

    const double right = std::max(150.0, 50 + charWidth * static_cast<double>(longestName));
    const double lanes = static_cast<double>(layout.lanes);
    layout.width = layout.left + plotWidth + right;
    // Without a panel this lies one gap above top, so that the gap added next brings the first
    // lane to top. With a panel it is 324; two lanes then run from 340 to 340 + 2 * 42 - 10 = 414,
    // and the page is 462 high.
    layout.numbersBottom = layout.anyNumber ? top + panelHeight : top - panelGap;
    layout.lanesTop = layout.numbersBottom + (layout.lanes ? panelGap : 0);
    layout.lanesBottom = layout.lanesTop + lanes * (laneHeight + laneGap) - (layout.lanes ? laneGap : 0);
    layout.height = layout.lanesBottom + bottom;
    return layout;
}

// Opens the svg element, which plotSvg closes, so this must be the first to write. The white
// rectangle is there because an SVG has no background of its own.
void drawHeader(Writer& page, const Layout& layout, const std::string& title) {
    page.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
             number(layout.width) + "\" height=\"" + number(layout.height) + "\" viewBox=\"0 0 " +
             number(layout.width) + " " + number(layout.height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n");
    page.raw("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    page.raw("<text x=\"" + number(layout.left + plotWidth / 2) +
             "\" y=\"26\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\">" + escaped(title) +
             "</text>\n");
}

// The numbers' panel: its grid, value axis and frame, every number's trace
// in the next colour, and the legend.
void drawNumbers(Writer& page, const Layout& layout, const Ticks& timeTicks, const std::vector<Trace>& traces,
                 size_t& colour) {
    const double left = layout.left;
    // Page y grows downward, hence 1 - share: the high end of the axis lies at top, the low end at
    // the panel's bottom.
    const auto y = [&](double value) { return top + (1 - shareOf(layout.values, value)) * panelHeight; };
    // Later elements cover earlier ones, so the grid goes first, then the frame and the traces.
    page.verticalGrid(timeTicks, top, layout.numbersBottom);
    const Ticks& valueTicks = layout.valueTicks;
    for (size_t i = 0; i < valueTicks.values.size(); ++i) {
        page.line(left, y(valueTicks.values[i]), page.plotRight(), y(valueTicks.values[i]), "#e4e4e4");
        page.text(left - 6, y(valueTicks.values[i]) + 4, valueTicks.labels[i], "end");
    }
    page.frame(top, layout.numbersBottom);
    page.upright(axisLabelX, (top + layout.numbersBottom) / 2, valueLabel(traces));
    double legendY = top + 14;
    for (const Trace& trace : traces) {
        if (trace.boolean())
            continue;
        // colour counts on from here into drawLanes, so no colour repeats before the ten are used
        // up; the eleventh trace gets the first again.
        const char* color = palette[colour++ % std::size(palette)];
        page.trace(trace, color, y);
        page.raw("<line x1=\"" + number(page.plotRight() + 10) + "\" y1=\"" + number(legendY - 4) + "\" x2=\"" +
                 number(page.plotRight() + 28) + "\" y2=\"" + number(legendY - 4) + "\" stroke=\"" + color +
                 "\" stroke-width=\"2\"/>\n");
        page.text(page.plotRight() + 34, legendY, trace.name(), "start");
        legendY += 18;
    }
}

// A lane per boolean, each in the next colour, with its name beside it.
void drawLanes(Writer& page, const Layout& layout, const Ticks& timeTicks, const std::vector<Trace>& traces,
               size_t& colour) {
    double laneTop = layout.lanesTop;
    for (const Trace& trace : traces) {
        if (!trace.boolean())
            continue;
        const char* color = palette[colour++ % std::size(palette)];
        // Both levels stay 4 pixels inside the frame, so that the trace does not run along its
        // edge; in a lane from 44 to 76 they are 48 and 72.
        const double high1 = laneTop + 4;
        const double low0 = laneTop + laneHeight - 4;
        page.verticalGrid(timeTicks, laneTop, laneTop + laneHeight);
        page.frame(laneTop, laneTop + laneHeight);
        page.text(layout.left - 6, high1 + 4, "true", "end");
        page.text(layout.left - 6, low0 + 4, "false", "end");
        page.trace(trace, color, [&](double value) { return value != 0.0 ? high1 : low0; });
        page.text(page.plotRight() + 10, laneTop + laneHeight / 2 + 4, trace.name(), "start", color);
        laneTop += laneHeight + laneGap;
    }
}

void drawTimeAxis(Writer& page, const Layout& layout, const Ticks& timeTicks) {
    const double axisY = layout.lanes ? layout.lanesBottom : layout.numbersBottom;
    for (size_t i = 0; i < timeTicks.values.size(); ++i) {
        page.line(page.x(timeTicks.values[i]), axisY, page.x(timeTicks.values[i]), axisY + 4, "#888888");
        // Labels 17 and the title 36 pixels below the axis fit in the 48 that bottom leaves.
        page.text(page.x(timeTicks.values[i]), axisY + 17, timeTicks.labels[i], "middle");
    }
    page.text(layout.left + plotWidth / 2, axisY + 36, "time", "middle");
}

}  // namespace

std::string plotSvg(const std::string& title, double startTime, double stopTime,
                    const std::vector<Trace>& traces) {
    const Layout layout = layOut(traces);
    const AxisRange time = timeAxis(startTime, stopTime);
    Writer page(time, layout.left);
    drawHeader(page, layout, title);
    const Ticks timeTicks = axisTicks(time, 8);
    size_t colour = 0;
    if (layout.anyNumber)
        drawNumbers(page, layout, timeTicks, traces, colour);
    drawLanes(page, layout, timeTicks, traces, colour);
    drawTimeAxis(page, layout, timeTicks);
    page.raw("</svg>\n");
    // output gives a reference, so without the move the whole text would be copied; page is not
    // used again.
    return std::move(page.output());
}
