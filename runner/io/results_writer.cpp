/*
 * Turns result rows into CSV text held in one buffer and hands it to the descriptor in large
 * pieces. begin must come before row, since it records the kinds by which row picks a number or a
 * text for each column. Both ask room for space before they write, and room may flush; what is
 * still held at the end goes out with finish.
 */
#include "runner/io/results_writer.h"

#include <cstring>

#include "runner/fmu/model_description.h"
#include "runner/io/csv.h"
#include "runner/io/numbers.h"
#include "runner/system/files.h"

namespace {

constexpr size_t bufferSize = size_t{1} << 16;

}  // namespace

CsvWriter::CsvWriter(int fd, std::string destination)
    : fd_(fd), destination_(std::move(destination)), buffer_(bufferSize) {}

char* CsvWriter::room(size_t size) {
    if (used_ + size > buffer_.size()) {
        flush();
        if (size > buffer_.size())
            buffer_.resize(size);
    }
    return buffer_.data() + used_;
}

void CsvWriter::flush() {
    writeAll(fd_, std::string_view(buffer_.data(), used_), destination_);
    used_ = 0;
}

void CsvWriter::begin(std::span<const ScalarVariable* const> outputs) {
    std::string header;
    appendQuoted(header, "time");
    kinds_.clear();
    for (const ScalarVariable* output : outputs) {
        header += ',';
        appendQuoted(header, output->name);
        kinds_.push_back(output->kind());
    }
    header += '\n';
    std::memcpy(room(header.size()), header.data(), header.size());
    used_ += header.size();
}

void CsvWriter::row(const ResultsRow& row) {
    char* p = room(valueSize * (kinds_.size() + 1));
    p = writeValue(p, ValueKind::Real, realNumber(row.time));
    for (size_t i = 0; i < kinds_.size(); ++i) {
        *p++ = ',';
        if (kinds_[i] != ValueKind::Text) [[likely]] {
            p = writeValue(p, kinds_[i], row.numbers[i]);
            continue;
        }
        // The pen p runs ahead of used_ while numbers are written, so used_ must catch up before
        // room, which may flush up to it and may move the buffer; p is taken afresh afterwards.
        used_ = static_cast<size_t>(p - buffer_.data());
        std::string text;
        appendQuoted(text, row.texts[i]);
        // The rest of the row after the text needs room of its own again.
        const size_t rest = valueSize * (kinds_.size() - i);
        std::memcpy(room(text.size() + rest), text.data(), text.size());
        used_ += text.size();
        p = buffer_.data() + used_;
    }
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.data());
}
