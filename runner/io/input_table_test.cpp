// The input file's reader on texts made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/io/input_table.h"

namespace {

// Each cell as strtod reads it, in a row of plain numbers as in one with a
// form only strtod reads (a sign, hex, out of range, inf and nan), with any
// blanks around it.
TEST(InputTable, ReadsEveryCellAsStrtodDoes) {
    const std::vector<std::vector<std::string>> rows = {
        {"0", "0.1", "-2.5e-3"},
        {" 1\t", "\t+1 ", "0x1p-3"},
        {"2", "1e400", "-1e-400"},
        {"3", "4.9e-324", "-0"},
        {"3", "123456789012345678901234567890", "inf"},
        {"4.", ".5", "NaN"},
        {"5E+0", "2.2250738585072011e-308", " 1e-5 "},
    };
    std::string text = "time,a,b\n";
    for (const auto& row : rows)
        text += row[0] + "," + row[1] + "," + row[2] + "\n";
    const InputTable table = parseInputTable(text, "in.csv");
    ASSERT_EQ(table.times.size(), rows.size());
    ASSERT_EQ(table.values.size(), 2 * rows.size());
    const auto bits = [](double value) {
        std::uint64_t b;
        std::memcpy(&b, &value, sizeof b);
        return b;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(table.lines[i], i + 2);
        for (size_t j = 0; j < 3; ++j) {
            const double read = j == 0 ? table.times[i] : table.value(i, j - 1);
            EXPECT_EQ(bits(read), bits(std::strtod(rows[i][j].c_str(), nullptr))) << "'" << rows[i][j] << "'";
        }
    }
}

}  // namespace
