#include "runner/io/results_writer.h"

#include <charconv>
#include <cstring>

#include "runner/io/csv.h"
#include "runner/system/files.h"

namespace {

constexpr size_t bufferSize = size_t{1} << 16;
constexpr size_t numberSize = 32;  // the longest shortest double is 24 characters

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
        switch (output->type) {
        case VariableType::Real: kinds_.push_back(Kind::Number); break;
        case VariableType::Integer:
        case VariableType::Enumeration: kinds_.push_back(Kind::Integer); break;
        case VariableType::Boolean: kinds_.push_back(Kind::Boolean); break;
        case VariableType::String: kinds_.push_back(Kind::Text); break;
        }
    }
    header += '\n';
    std::memcpy(room(header.size()), header.data(), header.size());
    used_ += header.size();
}

void CsvWriter::row(const ResultsRow& row) {
    char* p = room(numberSize * (kinds_.size() + 1));
    char* end = buffer_.data() + buffer_.size();
    p = std::to_chars(p, end, row.time).ptr;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        *p++ = ',';
        switch (kinds_[i]) {
        case Kind::Number: p = std::to_chars(p, end, row.numbers[i]).ptr; break;
        case Kind::Integer: p = std::to_chars(p, end, static_cast<int>(row.numbers[i])).ptr; break;
        case Kind::Boolean: *p++ = row.numbers[i] != 0.0 ? '1' : '0'; break;
        case Kind::Text: {
            used_ = static_cast<size_t>(p - buffer_.data());
            std::string text;
            appendQuoted(text, row.texts[i]);
            // The rest of the row after the text needs room of its own again.
            const size_t rest = numberSize * (kinds_.size() - i);
            std::memcpy(room(text.size() + rest), text.data(), text.size());
            used_ += text.size();
            p = buffer_.data() + used_;
            end = buffer_.data() + buffer_.size();
            break;
        }
        }
    }
    *p++ = '\n';
    used_ = static_cast<size_t>(p - buffer_.data());
}
