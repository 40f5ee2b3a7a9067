// The plot writer on arbitrary series: any start and stop time, traces of
// any doubles (NaN, infinities, values a few units in the last place apart,
// values near the largest double) and names of any bytes. It must finish in
// bounded time (libFuzzer's -timeout) and write well-formed SVG in which no
// coordinate is NaN or infinite.
//
// Input: a start and a stop time, then traces while bytes last: a flag byte
// (boolean, steps, values stepping by units in the last place), a name, a
// point count, and the values. A number is a byte: below 16, a special value
// from the table; otherwise eight bytes of a double follow.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "reader_check.h"
#include "runner/plot/svg.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double number() {
        static const double special[] = {0.0, -0.0, 1.0, -1.0, DBL_MAX, -DBL_MAX, DBL_MIN,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(), 1e15, 1e18, 0.125, 1e-300,
                                         DBL_EPSILON};
        const uint8_t selector = byte();
        if (selector < 16)
            return special[selector];
        double value = 0.0;
        uint8_t raw[sizeof value] = {};
        for (uint8_t& b : raw)
            b = byte();
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

bool numberLike(const char* name) {
    static const char* const names[] = {"x", "y", "x1", "y1", "x2", "y2", "width", "height", "d", "viewBox"};
    for (const char* candidate : names)
        if (std::strcmp(name, candidate) == 0)
            return true;
    return false;
}

void checkCoordinates(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            if (!numberLike(reinterpret_cast<const char*>(attribute->name)))
                continue;
            xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
            const std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            READER_CHECK(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos);
        }
        checkCoordinates(node->children);
    }
}

void quiet(void*, xmlErrorPtr) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    double start = finiteOrZero(in.number());
    double stop = finiteOrZero(in.number());
    if (stop < start)
        std::swap(start, stop);
    std::vector<Trace> traces;
    while (!in.empty() && traces.size() < 4) {
        const uint8_t flags = in.byte();
        std::string name;
        for (uint8_t length = in.byte() % 16; length > 0; --length)
            name += static_cast<char>(in.byte());
        Trace& trace = traces.emplace_back(name, flags & 1, flags & 2, start, stop);
        const size_t count = in.byte() * 4u;
        double value = in.number();
        for (size_t i = 0; i < count; ++i) {
            // Times from start to stop, never decreasing, some exactly equal.
            const double share = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
            const double time = std::min(stop, start + (stop - start) * share);
            if (flags & 4)
                value = std::nextafter(value, (i / 3) % 2 ? -DBL_MAX : DBL_MAX);
            else if (i % 8 == 0)
                value = in.number();
            trace.add(std::isfinite(time) ? std::max(time, start) : start, value);
        }
    }
    const std::string svg = plotSvg("plot", start, stop, traces);

    xmlSetStructuredErrorFunc(nullptr, quiet);
    xmlDoc* document = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "plot.svg", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    READER_CHECK(document != nullptr);
    checkCoordinates(xmlDocGetRootElement(document));
    xmlFreeDoc(document);
    return 0;
}
